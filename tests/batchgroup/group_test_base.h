#pragma once

#include "support/groups.h"
#include "support/kernels.h"

namespace zvec_test {

// Small batches over buffers of kSize bytes.
class GroupTestBase : public QueueTest {
 protected:
  static constexpr size_t kSize = 64;

  // The arguments of an adder() of two buffers with kBatchArgument.
  enum AdderArg : cl_uint { kIn, kOut, kAmount };

  static Bytes all(uint8_t value) { return Bytes(kSize, value); }
  Buffer bufferOf(uint8_t value, cl_mem_flags flags = CL_MEM_READ_WRITE) { return bufferWith(all(value), flags); }

  // out = in + amount
  void recordAdd(cl_batch_qbx batch, cl_mem in, cl_mem out, int32_t amount) {
    setArgs(mAdd, in, out, amount);
    recordLaunch(batch, mAdd, kSize);
  }

  static Batch finalized(Batch batch) {
    EXPECT_CL(clFinalizeBatchQBX(batch));
    return batch;
  }

  Batch copier(cl_mem from, cl_mem to) {
    Batch batch = makeBatch(mContext);
    recordCopy(batch, from, to, kSize);
    return finalized(std::move(batch));
  }

  Batch adder(cl_mem in, cl_mem out, int32_t amount) {
    Batch batch = makeBatch(mContext);
    recordAdd(batch, in, out, amount);
    return finalized(std::move(batch));
  }

  // Runs an adder() `runs` times in a group and on a queue of its own, with the amounts from `base` on, and checks
  // each result. Several threads may do so at once with one batch.
  void replayInOwnGroup(cl_batch_qbx batch, int32_t base, int32_t runs) {
    const Queue queue = makeQueue(mContext);
    const Buffer out = makeBuffer(mContext, kSize);
    const Group group = makeGroup(mContext);
    const Instance instance = addBatch(group, batch);
    ASSERT_CL(clFinalizeBatchGroupQBX(group));
    ASSERT_CL(setInstanceArg(group, instance, kOut, out.get()));
    for (int32_t amount = base; amount < base + runs; ++amount) {
      ASSERT_CL(setInstanceArg(group, instance, kAmount, amount));
      ASSERT_CL(runGroup(queue, group));
      ASSERT_EQ(readBuffer(queue, out), all(1 + amount));
    }
  }

  Group finalizedGroupOf(std::initializer_list<cl_batch_qbx> batches) {
    Group group = groupOf(mContext, batches);
    EXPECT_CL(clFinalizeBatchGroupQBX(group));
    return group;
  }

  const Kernel mAdd = makeKernel(
      mContext,
      {.name = "add",
       .parameters = {zvec_host::global("in"), zvec_host::global("out"), zvec_host::value<int32_t>("n")}},
      [](KernelCall& call, const Offsets& at) {
        const auto in = call.buffer<uint8_t>(at[0], call.geometry.end(0));
        const auto out = call.buffer<uint8_t>(at[1], call.geometry.end(0));
        call.forEachItem([&](const zvec_host::WorkId& id) { out[id[0]] = in[id[0]] + call.arg<int32_t>(at[2]); });
      });
};

}  // namespace zvec_test
