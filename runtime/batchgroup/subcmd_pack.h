#pragma once

#include <vector>

#include "batchgroup/batch_instance.h"

class rtDevice;

// Collects the subcommands that semaphores link, which must run at the same time, each on a unit of its own. A
// finalised group has at most one such pack.
class rtSubcmdPack {
 public:
  // `group` is only named in log lines.
  explicit rtSubcmdPack(const void* group) : mGroup(group) {}

  // Takes the subcommand if its instance has semaphore links.
  cl_int offer(const rtBatchInstance& instance, DeviceSubCmd* subCmd);
  bool empty() const { return mSubCmds.empty(); }

  // Tells the command of the pack. CL_OUT_OF_DEVICE_UNITS_QBX when the device cannot run it.
  cl_int tie(DeviceCmd& cmd, const rtDevice& device) const;

 private:
  cl_int checkUnits(const rtDevice& device) const;

  const void* const mGroup;
  rt_uint64 mLocalKey = 0;
  rt_uint mZvecCount = 0;
  rt_uint mEdmaCount = 0;
  std::vector<DeviceSubCmd*> mSubCmds;
};
