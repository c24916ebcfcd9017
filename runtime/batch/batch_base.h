#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "batch/batch_args.h"
#include "batch/device_params.h"
#include "batch/sub_cmd.h"
#include "core/api_object.h"
#include "core/query.h"

class rtContext;

// What a recorded batch and a batch from a binary have in common: work that batch groups can run, each time with other
// arguments and TCM placements.
//
// The object lock is the batch mutex. It is taken after a group's and an event's, and before a semaphore's.
class rtBatchBase : public rtApiObject<rtBatchBase, cl_batch_qbx, CL_INVALID_BATCH_OBJECT_QBX> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_BATCH, HDL_PATTERN};

  // These never change.
  const std::shared_ptr<rtContext>& context() const { return mContext; }
  rt_uint id() const { return mId; }
  // Tells the batch from the others of a semaphore pack.
  virtual rt_uint64 getHseInstanceKey() const = 0;

  // These take the batch mutex.

  virtual cl_int getInfo(cl_batch_info_qbx param, QueryReply reply) = 0;
  virtual cl_int setProperty(cl_batch_property_type type, cl_ulong value) = 0;

  // Checks an argument against its declaration and stores it among the batch's own values, or those of an instance. A
  // failure changes nothing.
  cl_int setArg(cl_uint index, size_t size, const void* value) { return setArgOf(mArgValues, index, size, value); }
  virtual cl_int setArgOf(rtBatchArgValues& target, cl_uint index, size_t size, const void* value) = 0;

  // These need the batch mutex.

  [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mMutex); }

  const rtBatchArgValues& argValues() const { return mArgValues; }
  const rtSubcmdParamTable& subcmdParams() const { return mSubcmdParams; }
  const rtCmdParams& cmdParams() const { return mCmdParams; }
  // Names the batch's semaphore pack; 0 when it is in none.
  rt_uint64 hseLocalKey() const { return mHseLocalKey; }

  // These no longer change once the batch can be added to a group, and need no lock from then on.

  const rtBatchArgInfos& argInfos() const { return mArgInfos; }
  const std::vector<rtTcmInfo>& tcmInfos() const { return mTcmInfos; }
  const rtEngineSet& engines() const { return mEngines; }

  // The engine that drives the batch: the CPU, the EDMA or the ZVEC, or ZV_NXU_ENGINE_UNKNOWN when none can. It may
  // depend on the settings.
  virtual ZV_HW_ENGINE trigger() const = 0;

  // CL_BATCH_ARG_NOT_SET_QBX when one of the values still has to be given.
  cl_int checkArgIsSet(const rtBatchArgValues& values) const;

  // Before and after a run with these arguments: bring the CL_MEM_USE_HOST_PTR buffers that it uses up to date.
  void syncMemFromHost(const rtBatchArgValues& values) const;
  void syncMemToHost(const rtBatchArgValues& values) const;

 protected:
  using Buffers = std::vector<rtBufferBase*>;

  // How the two kinds of batch differ in setting an argument.
  struct ArgRules {
    const char* signature;
    bool acceptsBinaryTcm;
  };

  rtBatchBase(rt_object_type type, std::shared_ptr<rtContext> context, std::string name);

  // The common parts of the three virtual operations, for a caller that holds the batch mutex.
  cl_int getCommonInfo(const char* signature, cl_batch_info_qbx param, QueryReply reply) const;
  cl_int setDeviceProperty(cl_batch_property_type type, cl_ulong value);
  cl_int storeArg(ArgRules rules, rtBatchArgValues& target, cl_uint index, size_t size, const void* value) const;

  // The batch's own CL_MEM_USE_HOST_PTR buffers that `values` does not replace.
  virtual Buffers ownHostBackedBuffers(const rtBatchArgValues& /*values*/) const { return {}; }

  // Guarded by mMutex, and filled in by the kind of batch.
  rtSubcmdParamTable mSubcmdParams;
  rtCmdParams mCmdParams;
  rtBatchArgInfos mArgInfos;
  rtBatchArgValues mArgValues;
  std::vector<rtTcmInfo> mTcmInfos;
  rtEngineSet mEngines;
  rt_uint64 mHseLocalKey = 0;

 private:
  Buffers hostBackedBuffers(const rtBatchArgValues& values) const;
  cl_int setSubcmdProperty(dravix_subcmd_param_type key, cl_ulong value);
  cl_int setCmdProperty(dravix_cmd_param_type key, cl_ulong value);

  const std::shared_ptr<rtContext> mContext;
  const rt_uint mId;
};
