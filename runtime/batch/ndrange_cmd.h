#pragma once

#include "batch/batch_cmd.h"
#include "batch/ndrange.h"
#include "program/kernel.h"

struct rtEnqueueArgs;
struct RtOptKernelCmd;

// A recorded launch: a kernel, its work-items, and the arguments that the kernel had at the time.
class rtBatchNDRangeCmd final : public rtBatchCmd {
 public:
  // A plain launch: it goes to the queue as the one command of an implicit batch. Failures are thrown.
  static void enqueue(cl_command_queue queue, cl_kernel kernel, const rtNDRange& range, const rtEnqueueArgs& args,
                      const char* suffix);

  // The command is named by the kernel, a colon and `suffix`, which may be null. After a failure it can only be
  // destroyed.
  rtBatchNDRangeCmd(rtBatch& batch, std::shared_ptr<rtKernel> kernel, const rtNDRange& range, const char* suffix,
                    cl_int& err);

  const rtKernel& kernel() const { return *mKernel; }
  bool isKernelLanguage() const { return mKernel->info().kind() == KernelInfoBase::Kind::kKernelLanguage; }
  const ArgumentList& arguments() const { return mArguments; }

  // A step of recording that the constructor cannot take, since a semaphore must refer to the finished command.
  cl_int linkSemaphoreArguments();

  void addResourcesTo(rtBatch& batch) const override;
  cl_int setGoptInfo(gopt::GOPT& optimiser) const override;
  ZV_HW_ENGINE setupEngine(rtBatch&) override { return ZV_NXU_BHX_ZVEC; }
  // The record points to the command's work sizes.
  std::shared_ptr<zvec_sys::Zvec_CmdInfo> getBatchInfo(const rtBatch& batch, const RtOptCmd& optCmd) const override;
  cl_int fillHseInfo() override;

 private:
  cl_int init(rtBatch& batch, const rtNDRange& range, const char* suffix);
  cl_int checkFastGlobalMemory(const char* signature, const rtBatch& batch) const;

  gopt::KernelMemSize memSizes() const;
  void describeMemories(const RtOptKernelCmd& optCmd, zvec_sys::Zvec_KernelInfo& record) const;
  void describeWorkSizes(zvec_sys::Zvec_KernelInfo& record) const;
  void tellDebugTools(const rtBatch& batch, const zvec_sys::Zvec_KernelInfo& record) const;

  const std::shared_ptr<rtKernel> mKernel;
  rtWorkSizes mSizes;
  ArgumentList mArguments;
};
