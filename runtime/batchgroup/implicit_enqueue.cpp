#include "batch/batch.h"
#include "batch/enqueue.h"
#include "batchgroup/batch_group.h"
#include "queue/command_queue.h"

namespace {

// A plain copy that no engine can do.
class rtCpuCommand final : public rtCommand {
 public:
  rtCpuCommand(std::shared_ptr<rtCommandQueue> queue, cl_command_type type, std::shared_ptr<rtBatch> batch)
      : rtCommand(std::move(queue), type, ""), mBatch(std::move(batch)) {}

 private:
  void execute() override { mBatch->executeCpuOp(); }

  const std::shared_ptr<rtBatch> mBatch;
};

}  // namespace

void enqueueImplicitBatch(const std::shared_ptr<rtCommandQueue>& queue, const std::shared_ptr<rtBatch>& batch,
                          cl_command_type type, const rtEnqueueArgs& args) {
  if (batch->trigger() != ZV_NXU_BHX_CPU) return rtBatchGroup::enqueueBatch(queue, batch, args, type);
  if (const cl_int err = queue->enqueue(args, [&] { return std::make_shared<rtCpuCommand>(queue, type, batch); })) {
    throw rtException(err, "Failed to enqueue implicit batch");
  }
}
