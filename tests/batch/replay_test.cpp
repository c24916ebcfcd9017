// A finalised batch that runs again and again with other buffers and values.
#include "support/batches.h"
#include "support/held_command.h"
#include "support/kernels.h"

namespace zvec_test {
namespace {

using namespace zvec_host;
using testing::Each;
using testing::ElementsAre;

constexpr size_t kSize = 256;

// The batch copies "in" to the TCM, and a kernel adds "add:amount" on the way to the second half of "out".
class ReplayTest : public BatchTest {
 protected:
  void recordAndFinalize(cl_mem in, cl_mem out) {
    const Kernel add = makeKernel(
        mContext,
        {.name = "add", .parameters = {global("from"), global("to"), value<int32_t>("amount")}, .constants{1}},
        [](KernelCall& call, const Offsets& at) {
          const auto from = call.buffer<uint8_t>(at[0], kSize), to = call.buffer<uint8_t>(at[1], kSize);
          call.forEachItem([&](const WorkId& id) { to[id[0]] = from[id[0]] + call.arg<int32_t>(at[2]); });
        });
    const Buffer staged = buffer(kSize, kInTcm);
    setArgs(add, staged, makeSubBuffer(out, kSize, kSize), 1);
    recordCopy(mBatch, in, staged, kSize);
    recordLaunch(mBatch, add, kSize, {.name = "add"});
    ASSERT_CL(finalize());
  }

  static Bytes halves(uint8_t first, uint8_t second) {
    Bytes bytes(2 * kSize, second);
    std::fill_n(bytes.begin(), kSize, first);
    return bytes;
  }

  Buffer overHost(Bytes& host, const char* name = nullptr) {
    return makeBuffer(mContext, host.size(), kBatchArgument | CL_MEM_USE_HOST_PTR, host.data(), name);
  }

  const Buffer mIn = argumentWith("in", Bytes(kSize, 10));
  const Buffer mOut = argumentWith("out", halves(0, 0));
};

TEST_F(ReplayTest, DeclaresItsBuffersAndThenItsValues) {
  const int32_t amount = 0;
  EXPECT_EQ(clSetBatchArgQBX(mBatch, 0, sizeof amount, &amount), CL_INVALID_BATCH_ARG_INDEX_QBX);
  recordAndFinalize(mIn, mOut);

  const auto list = [&](cl_batch_info_qbx param) { return queryArray<cl_uint>(clGetBatchInfoQBX, mBatch, param); };
  EXPECT_THAT(queryNames(mBatch, CL_BATCH_ARG_NAMES_QBX), ElementsAre("in", "out", "add:amount"));
  EXPECT_THAT(list(CL_BATCH_ARG_IDS_QBX), ElementsAre(0, 1, 2));
  EXPECT_THAT(list(CL_BATCH_ARG_KINDS_QBX),
              ElementsAre(CL_BATCH_ARG_BUFFER_QBX, CL_BATCH_ARG_BUFFER_QBX, CL_BATCH_ARG_VALUE_QBX));
  EXPECT_THAT(list(CL_BATCH_ARG_BIT_CONSTRAINTS_QBX),
              ElementsAre(CL_BATCH_ARG_BITS_64_QBX, CL_BATCH_ARG_BITS_32_QBX, 0));
  EXPECT_THAT(list(CL_BATCH_ARG_ALIGNMENTS_QBX), ElementsAre(1, 1, 0));
  EXPECT_THAT(queryArray<cl_ulong>(clGetBatchInfoQBX, mBatch, CL_BATCH_ARG_SIZES_QBX),
              ElementsAre(kSize, 2 * kSize, 4));
}

TEST_F(ReplayTest, EachRunUsesTheArgumentsOfItsEnqueue) {
  recordAndFinalize(mIn, mOut);
  const Queue queue = makeQueue(mContext, kOutOfOrder);
  HeldCommand start(mContext, queue);
  const cl_event wait = start.event();
  const Buffer highIn = bufferWith(halves(0, 20), CL_MEM_HIGH_ADDR_QBX), second = buffer(2 * kSize),
               third = buffer(2 * kSize);

  ASSERT_CL(clEnqueueBatchQBX(queue, mBatch, 1, &wait, nullptr));
  ASSERT_CL(setBatchArg(mBatch, "out", second));
  ASSERT_CL(setBatchArg(mBatch, "add:amount", 2));
  ASSERT_CL(clEnqueueBatchQBX(queue, mBatch, 1, &wait, nullptr));
  ASSERT_CL(setBatchArg(mBatch, "in", makeSubBuffer(highIn, kSize, kSize)));
  ASSERT_CL(setBatchArg(mBatch, "out", third));
  ASSERT_CL(clEnqueueBatchQBX(queue, mBatch, 1, &wait, nullptr));
  mBatch.reset();
  EXPECT_EQ(read(mOut), halves(0, 0));
  start.letGo();
  ASSERT_CL(clFinish(queue));

  EXPECT_EQ(read(mOut), halves(0, 11));
  EXPECT_EQ(read(second), halves(0, 12));
  EXPECT_EQ(read(third), halves(0, 22));
  EXPECT_EQ(query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_ARG_TABLE_USED_QBX), 0u);
  EXPECT_EQ(query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_CONST_POOL_USED_QBX), 0u);
}

// The tables that a run was given are copies, which go with the run.
TEST_F(ReplayTest, ARunLeavesNoTablesBehind) {
  recordAndFinalize(mIn, mOut);
  const auto tableBytes = [&] {
    return query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_ARG_TABLE_USED_QBX);
  };
  const cl_uint finalised = tableBytes();
  for (const int32_t amount : {1, 2}) {
    ASSERT_CL(setBatchArg(mBatch, "add:amount", amount));
    ASSERT_CL(run());
    ASSERT_CL(clFinish(mQueue));
    EXPECT_EQ(tableBytes(), finalised) << amount;
  }
}

TEST_F(ReplayTest, OneBufferMayServeTwoArguments) {
  recordAndFinalize(mIn, mOut);
  write(mOut, halves(30, 0));
  ASSERT_CL(setBatchArg(mBatch, "in", mOut));
  ASSERT_CL(run());
  EXPECT_EQ(read(mOut), halves(30, 31));
}

TEST_F(ReplayTest, ARefusedArgumentChangesNothing) {
  recordAndFinalize(mIn, mOut);
  const cl_uint out = argumentId(mBatch, "out"), amount = argumentId(mBatch, "add:amount");
  const int32_t five = 5;
  EXPECT_EQ(clSetBatchArgQBX(nullptr, amount, sizeof five, &five), CL_INVALID_BATCH_OBJECT_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, 3, sizeof five, &five), CL_INVALID_BATCH_ARG_INDEX_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, amount, 3, &five), CL_INVALID_BATCH_ARG_SIZE_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, amount, sizeof five, nullptr), CL_INVALID_BATCH_ARG_VALUE_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, amount, 3, nullptr), CL_INVALID_BATCH_ARG_SIZE_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, out, sizeof five, &five), CL_INVALID_BATCH_ARG_SIZE_QBX);
  EXPECT_EQ(clSetBatchArgQBX(mBatch, out, sizeof five, nullptr), CL_INVALID_BATCH_ARG_SIZE_QBX);
  EXPECT_EQ(setBatchArg(mBatch, "out", bogus<cl_mem>()), CL_INVALID_MEM_OBJECT);
  for (const cl_mem_flags onChip : {kInL1, kInTcm, CL_MEM_BATCH_BINARY_USE_TCM_QBX}) {
    EXPECT_EQ(setBatchArg(mBatch, "out", buffer(2 * kSize, onChip)), CL_INVALID_MEM_OBJECT);
  }
  EXPECT_EQ(setBatchArg(mBatch, "out", buffer(2 * kSize, CL_MEM_HIGH_ADDR_QBX)), CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX);

  ASSERT_CL(run());
  EXPECT_EQ(read(mOut), halves(0, 11));
}

TEST_F(ReplayTest, AMissingOrShortBufferFailsAndWritesNothing) {
  for (const cl_uint engine : {CL_DMA_EDMA, CL_DMA_GLSU}) {
    mBatch = makeBatch(mContext);
    recordCopy(mBatch, mIn, makeSubBuffer(mOut, kSize, kSize), kSize, {.engine = engine});
    ASSERT_CL(finalize());

    // Device memory comes in multiples of 16 bytes, so the first would have room for the missing byte.
    const Buffer almost = buffer(2 * kSize - 1), parent = buffer(4 * kSize),
                 window = makeSubBuffer(parent, 0, kSize + 1);
    for (const cl_mem replacement : {almost.get(), window.get(), cl_mem{}}) {
      ASSERT_CL(setBatchArg(mBatch, "out", replacement));
      EXPECT_NE(run(), CL_SUCCESS);
    }
    EXPECT_THAT(read(almost), Each(0));
    EXPECT_THAT(read(parent), Each(0));

    const Buffer enough = buffer(2 * kSize);
    ASSERT_CL(setBatchArg(mBatch, "out", enough));
    ASSERT_CL(run());
    EXPECT_EQ(read(enough), halves(0, 10));
  }
}

TEST_F(ReplayTest, AKernelCannotReachPastAShortBuffer) {
  recordAndFinalize(mIn, mOut);
  const Buffer parent = buffer(4 * kSize), window = makeSubBuffer(parent, 0, kSize + 1);
  for (const cl_mem replacement : {window.get(), cl_mem{}}) {
    ASSERT_CL(setBatchArg(mBatch, "out", replacement));
    EXPECT_EQ(run(), CL_ENGINE_FAILURE_QBX);
  }
  EXPECT_THAT(read(parent), Each(0));

  ASSERT_CL(setBatchArg(mBatch, "out", mOut));
  ASSERT_CL(run());
  EXPECT_EQ(read(mOut), halves(0, 11));
}

TEST_F(ReplayTest, HostPointersAreReadBeforeEachRunAndWrittenAfterIt) {
  Bytes recorded = halves(1, 0), replacement = halves(2, 0), input(kSize, 40);
  recordAndFinalize(mIn, overHost(recorded, "host"));

  std::fill_n(recorded.begin(), kSize, 3);
  ASSERT_CL(run());
  EXPECT_EQ(recorded, halves(3, 11));

  ASSERT_CL(setBatchArg(mBatch, "host", overHost(replacement)));
  ASSERT_CL(setBatchArg(mBatch, "in", overHost(input)));
  for (const uint8_t byte : {50, 60}) {
    std::fill(input.begin(), input.end(), byte);
    // A buffer that was replaced takes no part, even if the application uses it during the run.
    Gate gate(kRunStep);
    ASSERT_CL(clEnqueueBatchQBX(mQueue, mBatch, 0, nullptr, nullptr));
    gate.waitUntilReached();
    recorded[0] = byte;
    gate.open();
    ASSERT_CL(clFinish(mQueue));
    EXPECT_EQ(replacement, halves(2, byte + 1));
    EXPECT_EQ(recorded[0], byte);
  }
}

// Only the batch's arguments can be replaced, so a host pointer that is none is read whatever the arguments are.
TEST_F(ReplayTest, AHostPointerThatIsNoArgumentIsReadWhateverIsReplaced) {
  Bytes host(kSize, 1);
  const Kernel copy = makeKernel(mContext, {.name = "copy", .parameters = {global("from"), global("to")}},
                                 [](KernelCall& call, const Offsets& at) {
                                   const auto from = call.buffer<uint8_t>(at[0], kSize);
                                   std::ranges::copy(from, call.buffer<uint8_t>(at[1], kSize).begin());
                                 });
  const Buffer plain = makeBuffer(mContext, kSize, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, host.data());
  setArgs(copy, plain, mOut);
  recordLaunch(mBatch, copy);
  ASSERT_CL(finalize());
  const Buffer other = buffer(2 * kSize);
  ASSERT_CL(setBatchArg(mBatch, "out", other));
  for (const uint8_t byte : {2, 3}) {
    std::fill(host.begin(), host.end(), byte);
    ASSERT_CL(run());
    EXPECT_EQ(read(other), halves(byte, 0));
  }
}

// A sub-buffer has no host memory of its own: its parent's is read before the run and written after it.
TEST_F(ReplayTest, SubBuffersOfHostPointersGoThroughTheirParents) {
  recordAndFinalize(mIn, mOut);
  Bytes input(2 * kSize, 0), output(3 * kSize, 0);
  const Buffer from = overHost(input), to = overHost(output);
  ASSERT_CL(setBatchArg(mBatch, "in", makeSubBuffer(from, kSize, kSize)));
  ASSERT_CL(setBatchArg(mBatch, "out", makeSubBuffer(to, kSize, 2 * kSize)));
  std::fill(input.begin() + kSize, input.end(), 40);
  ASSERT_CL(run());

  Bytes expected(3 * kSize, 0);
  std::fill(expected.begin() + 2 * kSize, expected.end(), 41);
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace zvec_test
