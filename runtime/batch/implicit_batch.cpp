// The plain launches, copies and fills. Each is recorded into a batch of its own, which lives until its run is over.
#include "batch/batch.h"
#include "batch/copy_cmd.h"
#include "batch/enqueue.h"
#include "batch/ndrange_cmd.h"
#include "core/context.h"
#include "core/error.h"
#include "queue/command_queue.h"

namespace {

std::shared_ptr<rtCommandQueue> requireQueue(cl_command_queue value) {
  std::shared_ptr<rtCommandQueue> queue = rtCommandQueue::get(value);
  if (!queue) throw rtException(CL_INVALID_COMMAND_QUEUE, "Invalid command queue object");
  return queue;
}

std::shared_ptr<rtBatch> createImplicitBatch(const rtCommandQueue& queue) {
  return std::make_shared<rtBatch>(queue.context(), queue.device(), queue.context()->getAutoImplicitBatchName(),
                                   /*flags=*/0, /*implicit=*/true);
}

void finalizeAndEnqueue(const std::shared_ptr<rtCommandQueue>& queue, const std::shared_ptr<rtBatch>& batch,
                        cl_command_type type, const rtEnqueueArgs& args) {
  if (const cl_int err = batch->finalize()) throw rtException(err, "Failed to finalize implicit batch");
  enqueueImplicitBatch(queue, batch, type, args);
}

}  // namespace

void rtBatchCopyCmd::enqueue(cl_command_queue queue, const void* desc, cl_command_type type,
                             const rtEnqueueArgs& args) {
  const std::shared_ptr<rtCommandQueue> target = requireQueue(queue);
  const std::shared_ptr<rtBatch> batch = createImplicitBatch(*target);
  if (const cl_int err = rtBatch::addCopyCommand(batch, type, desc, {})) {
    throw rtException(err, "Failed to add copy cmd to batch");
  }
  finalizeAndEnqueue(target, batch, type, args);
}

void rtBatchNDRangeCmd::enqueue(cl_command_queue queue, cl_kernel kernel, const rtNDRange& range,
                                const rtEnqueueArgs& args, const char* suffix) {
  const std::shared_ptr<rtCommandQueue> target = requireQueue(queue);
  const std::shared_ptr<rtKernel> launched = rtKernel::get(kernel);
  if (!launched) throw rtException(CL_INVALID_KERNEL, "Invalid kernel object");
  if (launched->context() != target->context()) throw rtException(CL_INVALID_CONTEXT, "Invalid context object");

  const std::shared_ptr<rtBatch> batch = createImplicitBatch(*target);
  if (const cl_int err = batch->addNDRangeKernelCommand(kernel, range, {.name = suffix})) {
    throw rtException(err, "Failed to add NDRange cmd to batch");
  }
  finalizeAndEnqueue(target, batch, CL_COMMAND_NDRANGE_KERNEL, args);
}
