#include "core/context_qos.h"

#include <unistd.h>

#include "core/error.h"
#include "core/logging.h"

rtContextQos::rtContextQos() : mContextThread(gettid()) {}

rtContextQos::~rtContextQos() {
  constexpr auto kSignature = "virtual rtContext::~rtContext()";
  if (!mRegisteredThreads.empty() && mQos.unsetThreads(mRegisteredThreads) != 0) {
    RT_ERROR("%s: Failed to unset QoS threads\n", kSignature);
  }
}

void rtContextQos::setOption(context_option_type type, cl_int value) {
  if (value == mValues[type]) return;
  // A refused value is kept too, so that asking for it again does not trouble the system a second time.
  mValues[type] = value;
  const int result = applyOption(type, value);
  mRequested = true;
  mPending = true;
  if (result != 0) {
    throw rtException(CL_INVALID_VALUE, concat("Failed to set context option: ", type, " (", result, ")"));
  }
}

int rtContextQos::applyOption(context_option_type type, cl_int value) {
  switch (type) {
    case CL_CONTEXT_OPTION_CPU_BOOST_QBX: return mQos.setCPUBoost(static_cast<short>(value));
    case CL_CONTEXT_OPTION_DDR_BOOST_QBX: return mQos.setDDRBoost(static_cast<short>(value));
    default: return mQos.setScenarioHint(value);
  }
}

void rtContextQos::activate(std::set<rt_int> workers) {
  workers.insert(mContextThread);
  registerThreads({workers.begin(), workers.end()});
  if (!mPending) return;
  if (const int result = mQos.activate()) {
    throw rtException(CL_INVALID_VALUE, concat("Failed to activate QoS(", result, ")"));
  }
  mPending = false;
}

void rtContextQos::registerThreads(std::vector<rt_int> threads) {
  if (threads == mRegisteredThreads) return;
  if (!mRegisteredThreads.empty() && mQos.unsetThreads(mRegisteredThreads) != 0) {
    throw rtException(CL_INVALID_VALUE, "Failed to unset QoS threads\n");
  }
  mRegisteredThreads.clear();
  if (mQos.setThreads(threads) != 0) throw rtException(CL_INVALID_VALUE, "Failed to set QoS threads\n");
  mRegisteredThreads = std::move(threads);
  mPending = true;
}
