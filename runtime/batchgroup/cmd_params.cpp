#include "batchgroup/cmd_params.h"

#include <unistd.h>

#include <algorithm>

#include "core/logging.h"

namespace {

using Key = dravix_cmd_param_type;

constexpr rt_uint64 kDefaultPriority = 20;
constexpr rt_uint64 kDefaultPowerOffLatency = 2000;

// A group's power policy 2 is accepted, and stands for policy 1.
constexpr rt_uint64 kAliasPowerPolicy = 2;
constexpr rt_uint64 kAliasedPowerPolicy = 1;

bool smallerWins(Key key) { return key == Key::kPriority || key == Key::kPowerSave || key == Key::kPowerPolicy; }

}  // namespace

rtCmdParamTable mergeCmdProperty(const rtCmdParams& own, const rtBatchInstances& instances) {
  rtCmdParamTable params;
  for (const auto& instance : instances) {
    for (const auto& [key, value] : instance->cmdParams()) {
      const rt_uint64 merged = params.get(key).value_or(value);
      params.set(key, smallerWins(key) ? std::min(merged, value) : std::max(merged, value));
    }
  }
  for (const auto& [key, value] : own) {
    params.set(key, key == Key::kPowerPolicy && value == kAliasPowerPolicy ? kAliasedPowerPolicy : value);
  }
  if (!params.contains(Key::kPriority)) params.set(Key::kPriority, kDefaultPriority);
  if (!params.contains(Key::kPowerOffLatency)) params.set(Key::kPowerOffLatency, kDefaultPowerOffLatency);
  params.set(Key::kHasPowerOffLatency, own.contains(Key::kPowerOffLatency));
  return params;
}

void sendCmdParams(DeviceCmd& cmd, const rtCmdParamTable& params, bool powerSave) {
  cmd.setCmdParam(Key::kUserId, getuid());
  params.forEach([&](Key key, rt_uint64 value) {
    if (powerSave && key == Key::kPowerOffLatency) {
      RT_INFO("[NxuCmd] nxucmd %p disable power off latency\n", &cmd);
      return;
    }
    RT_INFO("[Nxucmd] Cmd %p: property_%u = %lu\n", &cmd, static_cast<rt_uint>(key), value);
    cmd.setCmdParam(key, value);
  });
}
