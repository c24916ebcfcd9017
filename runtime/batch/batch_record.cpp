// Recording commands into a batch.
#include "batch/batch.h"
#include "batch/batch_event.h"
#include "batch/copy_cmd.h"
#include "batch/ndrange_cmd.h"
#include "core/error.h"
#include "core/logging.h"
#include "memory/buffer_base.h"

// The batch mutex is held from the look at the state to the end, so that threads which record into one batch take turns
// and none of them can slip past a finalisation.
template <typename MakeCmd>
cl_int rtBatch::record(const rtRecordArgs& args, MakeCmd makeCmd) {
  cl_int err = CL_SUCCESS;
  const rtBatchEvent::List waited = rtBatchEvent::getWaitList(*this, args.numEvents, args.waitList, err);
  if (err != CL_SUCCESS) return err;

  std::scoped_lock lock(mMutex);
  if (mState != State::kRecording) return CL_INVALID_SCHEDULER_QBX;
  std::shared_ptr<rtBatchCmd> command = makeCmd(err);
  if (err == CL_SUCCESS) err = rtBatchEvent::setupWaitEventList(*this, command, waited);
  if (err == CL_SUCCESS && args.event != nullptr) err = rtBatchEvent::handOut(shared(), command, *args.event);
  if (err == CL_SUCCESS) addCmd(std::move(command));
  return err;
}

cl_int rtBatch::addNDRangeKernelCommand(cl_kernel kernel, const rtNDRange& range, const rtRecordArgs& args) {
  std::shared_ptr<rtKernel> launched = rtKernel::get(kernel);
  if (!launched) return CL_INVALID_KERNEL;
  return record(args, [&](cl_int& err) {
    auto command = std::make_shared<rtBatchNDRangeCmd>(*this, std::move(launched), range, args.name, err);
    if (err == CL_SUCCESS) err = command->linkSemaphoreArguments();
    return command;
  });
}

cl_int rtBatch::addCopyCommand(const std::shared_ptr<rtBatch>& batch, cl_command_type type, const void* desc,
                               const rtRecordArgs& args) {
  constexpr auto kSignature =
      "static cl_int rtBatch::addCopyCommand(cl_batch_qbx, cl_command_type, const void *, cl_uint, const "
      "cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)";
  if (desc == nullptr) return refuse(CL_INVALID_VALUE, "%s: cmdDesc == NULL \n", kSignature);
  if (!batch) return CL_INVALID_BATCH_OBJECT_QBX;
  return batch->record(args, [&](cl_int& err) -> std::shared_ptr<rtBatchCmd> {
    RtOpPair pair = createOp(type, desc, *batch->context());
    if (!pair.op) return failCreation(err, CL_INVALID_VALUE);
    auto command = std::make_shared<rtBatchCopyCmd>(*batch, std::move(pair), args.name, err);
    // The frame logs the text, which for some refusals, a name already in use among them, is the only line.
    if (err != CL_SUCCESS) throw rtException(err, "rtBatchCopyCmd/rtBatchEvent ctor failed!");
    return command;
  });
}

void rtBatch::addCmd(std::shared_ptr<rtBatchCmd> command) {
  command->addResourcesTo(*this);
  mCommands.push_back(std::move(command));
  // An implicit batch holds one command, so no later name can clash with it.
  if (!mImplicit) mCmdNames.insert(mCommands.back()->name());
}

void rtBatch::addBuffer(const std::shared_ptr<rtBufferBase>& buffer, rt_size copyEnd) {
  if (buffer->parent()) addBuffer(buffer->parent(), copyEnd != 0 ? buffer->origin() + copyEnd : 0);

  if (const auto known = mBufferIndex.find(buffer.get()); known != mBufferIndex.end()) {
    rt_size& end = mBuffers[known->second].copyEnd;
    end = std::max(end, copyEnd);
  } else {
    mBuffers.push_back({buffer, copyEnd});
    mBufferIndex.emplace(buffer.get(), mBuffers.size() - 1);
  }
}

void rtBatch::addKernel(const rtKernel& kernel) {
  const KernelInfoBase& info = kernel.info();
  if (info.useEDMA()) {
    mKernelUsesEdma = true;
    RT_INFO("The kernel(%s) used EDMA.\n", kernel.name().c_str());
  }
  if (!info.detectGTCL()) {
    mGtclRecognised = false;
    RT_INFO("The kernel(%s) can not recongnize GTCL.\n", kernel.name().c_str());
  }
  if (info.useGTCL()) {
    mGtclUsed = true;
    RT_INFO("The kernel(%s) use GTCL.\n", kernel.name().c_str());
  }
}
