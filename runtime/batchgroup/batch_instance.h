#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_base.h"
#include "batch/pattern.h"

class rtBatch;

// One use of a batch in a batch group, with all that may differ between two uses: arguments, parameters, TCM placement,
// and the subcommand that is made of them. Its group owns it, and the group's lock guards it unless a comment says
// otherwise.
class rtBatchInstance {
 public:
  using List = std::vector<const rtBatchInstance*>;

  // Whether a group can take the batch, whose mutex the caller holds.
  static cl_int checkBatch(const rtBatchBase& batch);

  // Starts from the batch's arguments and parameters; the caller holds its mutex. `waits` are earlier instances.
  rtBatchInstance(std::shared_ptr<rtBatchBase> batch, List waits);

  // These never change.
  rt_uint id() const { return mId; }
  rtBatchBase& batch() const { return *mBatch; }
  // Null for a batch from a binary.
  rtBatch* recordedBatch() const;
  bool isCreateFromBatch() const { return mBatch->objectType() == HDL_BATCH; }
  const rtCmdParams& cmdParams() const { return mCmdParams; }
  // Each once, by ascending id.
  const List& waits() const { return mWaits; }
  void printWaitDependency() const;

  // Which engine drives the batch; at most one holds. They need no lock.
  bool isCpuTrigger() const { return mBatch->trigger() == ZV_NXU_BHX_CPU; }
  bool isEdmaTrigger() const { return mBatch->trigger() == ZV_NXU_BHX_EDMA; }
  bool isZvecTrigger() const { return mBatch->trigger() == ZV_NXU_BHX_ZVEC; }

  // Takes the batch's mutex.
  rt_uint64 getHseLocalKey() const;

  // Needs no lock, so it does not wait for a run; it affects the next one.
  cl_int setProperty(cl_batch_group_event_property_type type, cl_ulong value);

  const rtBatchArgValues& arguments() const { return mArguments; }
  cl_int setArg(cl_uint index, size_t size, const void* value);
  // For an implicit group, whose instance follows its batch. Each replaces all that was there.
  void updateArgDataList(const rtBatchArgValues& values);
  void updateSubCmdProperty(const rtSubcmdParamTable& params);
  // Lets go of the argument buffers until the next updateArgDataList.
  void clearArgDataList() { mArguments.clear(); }

  // For the TCM placement, which replaces only what has moved.
  const rtTcmMemories& tcmMemories() const { return mTcmMemories; }
  void updateTcmList(rt_size position, const ZvecMem& memory);
  void setTcmWindows(rtTcmWindows windows);
  void setVlmContextID(rt_uint64 id) { setSubcmdParam(dravix_subcmd_param_type::kVlmContextId, id); }
  void setVlmUsedSize(rt_uint64 size) { setSubcmdParam(dravix_subcmd_param_type::kVlmUsedSize, size); }

  // Brings the subcommand up to date with the arguments and the TCM. After a failure the next call tries again.
  cl_int prepareSubcmd(const std::string& groupName);
  // Adds the prepared subcommand to a device command. Null, after an error line, when the engine refuses.
  DeviceSubCmd* createNxuSubCmd(DeviceCmd& cmd);
  // Sends the parameters to the subcommand of the last createNxuSubCmd, whose command must still exist.
  void sendSubcmdParams() const;

 private:
  void setSubcmdParam(dravix_subcmd_param_type key, rt_uint64 value);
  cl_int prepareBatchSubcmd(rtBatch& batch, const std::string& groupName);
  cl_int preparePatternSubcmd(const std::string& groupName);
  dravix_device_type deviceType() const;
  void logSubcmdBuffers(const ZvecMem& driverInfo, const ZvecMem& program) const;

  const std::shared_ptr<rtBatchBase> mBatch;
  const rt_uint mId;
  const List mWaits;
  const rtCmdParams mCmdParams;

  mutable std::mutex mParamMutex;    // no lock is taken under it
  rtSubcmdParamTable mSubcmdParams;  // guarded by mParamMutex

  rtBatchArgValues mArguments;
  rtTcmMemories mTcmMemories;
  rtTcmWindows mTcmWindows;
  bool mStale = true;  // one of these three has changed since the subcommand was prepared

  std::optional<SubCmd> mSubCmd;        // none for a batch that the CPU drives
  std::unique_ptr<rtPattern> mPattern;  // for a batch from a binary
  DeviceSubCmd* mDeviceSubCmd = nullptr;
};

// The instances of a group, in the order they were added. Each waits only for earlier ones.
using rtBatchInstances = std::vector<std::unique_ptr<rtBatchInstance>>;
