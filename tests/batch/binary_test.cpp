// What a recorded batch writes into its binary, and what a batch made from one keeps apart.
#include "support/groups.h"
#include "support/semaphores.h"

namespace zvec_test {

namespace {

constexpr size_t kSize = 128;  // a whole step of TCM placement

using BinaryTest = BatchTest;

TEST_F(BinaryTest, TheEncoderIsGivenBitZeroOfItsOption) {
  recordCopy(mBatch, bufferWith(Bytes(kSize, 1)), buffer(kSize), kSize);
  ASSERT_CL(finalize());
  const auto binaryWith = [&](cl_ulong option) {
    EXPECT_CL(clSetBatchPropertyQBX(mBatch, CL_BATCH_ENCODER_OPTION_QBX, option));
    return binaryOf(mBatch);
  };
  const Bytes plain = binaryWith(0), marked = binaryWith(1);
  EXPECT_NE(plain, marked);
  EXPECT_EQ(binaryWith(2), plain);
  EXPECT_EQ(binaryWith(3), marked);
}

// A shared TCM buffer of a binary is shared only with the other binaries of its pack. Were it named like the recorded
// partner's buffer, the group would refuse the partner's larger buffer of that name.
TEST_F(BinaryTest, ASharedTcmBufferOfABinaryKeepsApartFromARecordedOneOfTheSameName) {
  const auto sharedTcm = [&](size_t size) {
    return makeBuffer(mContext, size, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "tile");
  };
  const Buffer in = bufferWith(Bytes(2 * kSize, 1)), out = buffer(2 * kSize);
  const Semaphore link = makeSemaphore(mContext);
  const Batch waker = makeBatch(mContext), waiter = makeBatch(mContext);
  ASSERT_CL(linkWake(waker, recordCopy(waker, in, sharedTcm(kSize), kSize), link));
  ASSERT_CL(linkWait(waiter, recordCopy(waiter, sharedTcm(2 * kSize), out, 2 * kSize), link));
  ASSERT_CL(clFinalizeBatchQBX(waker));
  ASSERT_CL(clFinalizeBatchQBX(waiter));
  ASSERT_CL(clFinalizeBatchGroupQBX(groupOf(mContext, {waiter, waker})));

  const Batch loaded = loadBatch(mContext, binaryOf(waker));
  const Group group = groupOf(mContext, {loaded, waiter});
  EXPECT_CL(clFinalizeBatchGroupQBX(group));
  EXPECT_CL(runGroup(mQueue, group));
}

// Two copies on the EDMA and one on the GLSU, each waiting for the one before, need two EDMA units and one vector
// engine. So do their binaries.
TEST_F(BinaryTest, ABinaryRunsOnTheEngineOfItsBatch) {
  const Buffer target = buffer(kSize);
  std::vector<Batch> batches;
  BatchEvent previous;
  for (const cl_uint engine : {CL_DMA_EDMA, CL_DMA_EDMA, CL_DMA_GLSU}) {
    const Batch& batch = batches.emplace_back(makeBatch(mContext));
    const BatchEvents after(previous.get() != nullptr ? 1 : 0, previous.get());
    previous = recordFill(batch, target, cl_uint{1}, kSize, {.after = after, .engine = engine});
  }
  for (const Batch& batch : batches) ASSERT_CL(clFinalizeBatchQBX(batch));
  const Group recorded = groupOf(mContext, {batches[0], batches[1], batches[2]});
  ASSERT_CL(clFinalizeBatchGroupQBX(recorded));
  ASSERT_CL(runGroup(mQueue, recorded));

  const Batch first = loadBatch(mContext, binaryOf(batches[0])), second = loadBatch(mContext, binaryOf(batches[1]));
  const Group loaded = groupOf(mContext, {first, second, batches[2]});
  ASSERT_CL(clFinalizeBatchGroupQBX(loaded));
  EXPECT_CL(runGroup(mQueue, loaded));
}

}  // namespace
}  // namespace zvec_test
