// A workstation has nothing to boost, so the calls are only noted.
#include "zvec_sys/qos.h"

#include <cerrno>

#include "engine/host/hook_points.h"

namespace {

// The call is noted before the step is passed, so one that a test makes fail is recorded as well.
// It then returns -EIO.
int noteCall(const char* name, std::initializer_list<int64_t> arguments = {}) {
  zvec_host::recordCall(name, arguments);
  return zvec_host::passStep(zvec_host::kQosStep) ? 0 : -EIO;
}

}  // namespace

bool ZvecQos::initialize() { return noteCall("initialize") == 0; }

// Only the length is passed on, so the ids are not looked at. ssize is signed, as the braced list
// of int64_t would reject the unsigned size() as narrowing.
int ZvecQos::setThreads(const std::vector<int32_t>& threadIds) { return noteCall("setThreads", {ssize(threadIds)}); }

int ZvecQos::unsetThreads(const std::vector<int32_t>& threadIds) {
  return noteCall("unsetThreads", {ssize(threadIds)});
}

int ZvecQos::setScenarioHint(int scenario) { return noteCall("setScenarioHint", {scenario}); }

int ZvecQos::setCPUBoost(short boost) { return noteCall("setCPUBoost", {boost}); }

int ZvecQos::setDDRBoost(short boost) { return noteCall("setDDRBoost", {boost}); }

int ZvecQos::activate() { return noteCall("activate"); }
