// The parameters of a group's device command.
#pragma once

#include <array>
#include <optional>

#include "batchgroup/batch_instance.h"

// The parameters that one run sends with its device command, visited in the order of their keys.
class rtCmdParamTable {
 public:
  std::optional<rt_uint64>& operator[](dravix_cmd_param_type key) { return mValues.at(static_cast<rt_size>(key)); }

  template <typename Visit>
  void forEach(Visit visit) const {
    for (rt_size key = 0; key < mValues.size(); ++key) {
      if (mValues[key]) visit(static_cast<dravix_cmd_param_type>(key), *mValues[key]);
    }
  }

 private:
  static constexpr rt_size kKeyCount = static_cast<rt_size>(dravix_cmd_param_type::kDeadline) + 1;

  std::array<std::optional<rt_uint64>, kKeyCount> mValues{};
};

// A parameter is the group's own if it has one; otherwise the most demanding value of its instances, or the default.
rtCmdParamTable mergeCmdProperty(const rtCmdParams& own, const rtBatchInstances& instances);

// On a queue that saves power, no power-off latency is sent.
void sendCmdParams(DeviceCmd& cmd, const rtCmdParamTable& params, bool powerSave);
