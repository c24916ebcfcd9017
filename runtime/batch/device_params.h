// The properties of batches and groups that are handed on to the driver.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <optional>

#include "core/types.h"
#include "zvec_sys/device_cmd.h"

using rtCmdParams = std::map<dravix_cmd_param_type, rt_uint64>;

// The parameters of a device command or subcommand, visited in the order of their keys. It allocates nothing, so a
// batch keeps its subcommand's in one, and whoever sends them builds one on the stack; `kLastKey` is the largest key.
// A key beyond it throws std::out_of_range.
template <typename Key, Key kLastKey>
class rtParamTable {
 public:
  bool contains(Key key) const { return mSet.test(indexOf(key)); }
  std::optional<rt_uint64> get(Key key) const {
    return contains(key) ? std::optional(mValues[indexOf(key)]) : std::nullopt;
  }
  void set(Key key, rt_uint64 value) {
    mSet.set(indexOf(key));
    mValues[indexOf(key)] = value;
  }

  template <typename Visit>
  void forEach(Visit visit) const {
    for (rt_size key = 0; key < kKeyCount; ++key) {
      if (mSet.test(key)) visit(static_cast<Key>(key), mValues[key]);
    }
  }

 private:
  static constexpr rt_size kKeyCount = static_cast<rt_size>(kLastKey) + 1;
  static constexpr rt_size indexOf(Key key) { return static_cast<rt_size>(key); }

  std::array<rt_uint64, kKeyCount> mValues{};
  std::bitset<kKeyCount> mSet;
};

using rtSubcmdParamTable = rtParamTable<dravix_subcmd_param_type, dravix_subcmd_param_type::kBandwidth>;
using rtCmdParamTable = rtParamTable<dravix_cmd_param_type, dravix_cmd_param_type::kDeadline>;

inline constexpr rt_uint64 kMaxBoost = 100;
inline constexpr rt_uint64 kMaxPriority = 31;
inline constexpr rt_uint64 kMaxPowerPolicy = 3;

// The parameter that a property sets, if it is of that kind. Groups and their events use the ids of batches.

constexpr std::optional<dravix_subcmd_param_type> subcmdParamOf(cl_batch_property_type type) {
  switch (type) {
    case CL_BATCH_BOOST_VALUE_QBX: return dravix_subcmd_param_type::kBoost;
    case CL_BATCH_EXPECTED_TIME_QBX: return dravix_subcmd_param_type::kExpectedTime;
    case CL_BATCH_SUGGESTED_TIME_QBX: return dravix_subcmd_param_type::kSuggestedTime;
    case CL_BATCH_AFFINITY_QBX: return dravix_subcmd_param_type::kAffinity;
    case CL_BATCH_BANDWIDTH_QBX: return dravix_subcmd_param_type::kBandwidth;
    default: return std::nullopt;
  }
}

constexpr std::optional<dravix_cmd_param_type> cmdParamOf(cl_batch_property_type type) {
  switch (type) {
    case CL_BATCH_PRIORITY_QBX: return dravix_cmd_param_type::kPriority;
    case CL_BATCH_HARD_LIMIT_QBX: return dravix_cmd_param_type::kHardLimit;
    case CL_BATCH_SOFT_LIMIT_QBX: return dravix_cmd_param_type::kSoftLimit;
    case CL_BATCH_POWER_SAVE_QBX: return dravix_cmd_param_type::kPowerSave;
    case CL_BATCH_POWER_OFF_LATENCY_QBX: return dravix_cmd_param_type::kPowerOffLatency;
    case CL_BATCH_POWERPOLICY_QBX: return dravix_cmd_param_type::kPowerPolicy;
    case CL_BATCH_INFERENCE_TIME_QBX: return dravix_cmd_param_type::kInferenceTime;
    case CL_BATCH_TOLERANCE_TIME_QBX: return dravix_cmd_param_type::kToleranceTime;
    case CL_BATCH_DEADLINE_QBX: return dravix_cmd_param_type::kDeadline;
    default: return std::nullopt;
  }
}
