#pragma once

#include "batch/batch_cmd.h"
#include "ops/factory.h"

struct rtEnqueueArgs;

// A recorded copy, fill or image operation.
class rtBatchCopyCmd final : public rtBatchCmd {
 public:
  // A plain copy: it goes to the queue as the one command of an implicit batch. Failures are thrown.
  static void enqueue(cl_command_queue queue, const void* desc, cl_command_type type, const rtEnqueueArgs& args);

  // `pair` has an operation, and `name` may be null. After a failure the command can only be destroyed.
  rtBatchCopyCmd(rtBatch& batch, RtOpPair pair, const char* name, cl_int& err);

  void addResourcesTo(rtBatch& batch) const override;
  cl_int setGoptInfo(gopt::GOPT& optimiser) const override;
  ZV_HW_ENGINE setupEngine(rtBatch& batch) override;
  std::shared_ptr<zvec_sys::Zvec_CmdInfo> getBatchInfo(const rtBatch& batch, const RtOptCmd& optCmd) const override;
  cl_int fillHseInfo() override;

 private:
  cl_int init(rtBatch& batch, const char* name);
  cl_int checkBuffers(const rtBatch& batch) const;
  static cl_int checkBuffer(const rtBatch& batch, const rtDescBufferInfo& view);

  ERtDeviceType deviceType() const { return mPair.device->type(); }

  const RtOpPair mPair;
};
