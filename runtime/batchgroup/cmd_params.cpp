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

rtCmdParams mergeCmdProperty(const rtCmdParams& own, const rtBatchInstances& instances) {
  rtCmdParams params;
  for (const auto& instance : instances) {
    for (const auto& [key, value] : instance->cmdParams()) {
      rt_uint64& merged = params.try_emplace(key, value).first->second;
      merged = smallerWins(key) ? std::min(merged, value) : std::max(merged, value);
    }
  }
  for (const auto& [key, value] : own) {
    params[key] = key == Key::kPowerPolicy && value == kAliasPowerPolicy ? kAliasedPowerPolicy : value;
  }
  params.try_emplace(Key::kPriority, kDefaultPriority);
  params.try_emplace(Key::kPowerOffLatency, kDefaultPowerOffLatency);
  params[Key::kHasPowerOffLatency] = own.contains(Key::kPowerOffLatency);
  return params;
}

void sendCmdParams(DeviceCmd& cmd, const rtCmdParams& params, bool powerSave) {
  cmd.setCmdParam(Key::kUserId, getuid());
  for (const auto& [key, value] : params) {
    if (powerSave && key == Key::kPowerOffLatency) {
      RT_INFO("[NxuCmd] nxucmd %p disable power off latency\n", &cmd);
      continue;
    }
    RT_INFO("[Nxucmd] Cmd %p: property_%u = %lu\n", &cmd, static_cast<rt_uint>(key), value);
    cmd.setCmdParam(key, value);
  }
}
