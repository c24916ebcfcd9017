#pragma once

#include <array>
#include <atomic>
#include <set>
#include <vector>

#include "core/types.h"
#include "zvec_sys/qos.h"

// A context's quality-of-service options. They are recorded when set and take effect just before the next device run.
// The context's lock guards the whole object. Failures are thrown as CL_INVALID_VALUE.
class rtContextQos {
 public:
  static constexpr context_option_type kOptionCount = CL_CONTEXT_OPTION_DDR_BOOST_QBX + 1;

  // The calling thread counts as the context's own.
  rtContextQos();
  ~rtContextQos();

  // Nothing else may be called when this fails.
  bool initialize() { return mQos.initialize(); }

  // `type` is below kOptionCount. A value that the system refuses is recorded all the same, and counts as a change.
  void setOption(context_option_type type, cl_int value);

  // Whether any option was ever changed. Until then there is nothing to activate. Once true it stays true, so it may be
  // read without the context's lock.
  bool isRequested() const { return mRequested.load(std::memory_order_acquire); }

  // Makes the options cover the context's own thread and `workers`. After a failure the next call tries again.
  void activate(std::set<rt_int> workers);

 private:
  int applyOption(context_option_type type, cl_int value);
  void registerThreads(std::vector<rt_int> threads);

  ZvecQos mQos;
  const rt_int mContextThread;
  std::vector<rt_int> mRegisteredThreads;  // ascending
  std::array<cl_int, kOptionCount> mValues{};
  std::atomic<bool> mRequested = false;
  bool mPending = false;
};
