// An input is a batch binary, or a few of them end to end, which then also run as a group. Their lengths and checksums
// need not be right.
#include "fuzz/copy_samples.h"
#include "fuzz/harness.h"
#include "zvec_host/batch_binary.h"

namespace zvec_test {
namespace {

// Each binary begins with the same magic word as the first.
std::vector<Bytes> binariesIn(const Bytes& input) {
  constexpr size_t kMagicSize = 4;
  constexpr size_t kMostBinaries = 3;
  std::vector<Bytes> binaries;
  for (auto start = input.begin(); input.end() - start >= ptrdiff_t{kMagicSize} && binaries.size() < kMostBinaries;) {
    const auto end = std::search(start + kMagicSize, input.end(), input.begin(), input.begin() + kMagicSize);
    zvec_host::resealBatchBinary(binaries.emplace_back(start, end));
    start = end;
  }
  return binaries;
}

Bytes finalizedBinaryOf(cl_batch_qbx batch) {
  EXPECT_CL(clFinalizeBatchQBX(batch));
  return binaryOf(batch);
}

// Launches of both toolchains, with every kind of memory.
Bytes launchesBinary(cl_context context, const char* function) {
  using namespace zvec_host;
  const Buffer argument = makeBuffer(context, 64, kBatchArgument), embedded = makeBufferWith(context, Bytes(16, 1));
  const Buffer scratch = makeBuffer(context, 64, CL_MEM_READ_WRITE | CL_MEM_BATCH_MALLOC_ONLY_QBX);
  const Buffer l1 = makeBuffer(context, 64, kInL1), tcm = makeBuffer(context, 64, kInTcm);
  const Kernel first = makeKernel(context, {.name = function,
                                            .parameters = {longAddress("a"), global("b"), fastGlobal("c"),
                                                           structure<int64_t>("d"), value<int16_t>("e")}});
  const Kernel second = makeKernel(
      context, {.name = function, .parameters = {global("a"), global("b"), value<int8_t>("c")}, .constants{1}},
      Toolchain::kCompilerBinary);
  setArgs(first, argument, tcm, l1, int64_t{1}, int16_t{2});
  setArgs(second, embedded, scratch, int8_t{3});

  const Batch batch = makeBatch(context);
  EXPECT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_BOOST_VALUE_QBX, 50));
  recordLaunch(batch, first);
  recordLaunch(batch, second);
  return finalizedBinaryOf(batch);
}

// Two batches that hand bytes over through shared TCM and a semaphore.
Bytes linkedBinaries(cl_context context) {
  const Buffer in = makeBuffer(context, 64, kBatchArgument), out = makeBuffer(context, 64, kBatchArgument);
  const Buffer shared = makeBuffer(context, 64, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "shared");
  const Batch producer = makeBatch(context), consumer = makeBatch(context);
  const BatchEvent produced = recordCopy(producer, in, shared, 64);
  recordCopy(consumer, shared, out, 64, {.after = {produced}, .engine = CL_DMA_GLSU});
  EXPECT_CL(clFinalizeBatchQBX(producer));
  EXPECT_CL(clFinalizeBatchQBX(consumer));
  EXPECT_CL(clFinalizeBatchGroupQBX(groupOf(context, {producer, consumer})));

  Bytes both = binaryOf(producer);
  const Bytes second = binaryOf(consumer);
  both.insert(both.end(), second.begin(), second.end());
  return both;
}

}  // namespace

std::vector<Bytes> Harness::seeds() {
  std::vector<Bytes> seeds{launchesBinary(mContext, kProbe), linkedBinaries(mContext)};
  const Buffer source = buffer(kSampleBufferSize, kBatchArgument);
  const Buffer destination = buffer(kSampleBufferSize, kBatchArgument), l1 = buffer(kSampleBufferSize, kInL1);
  for (const CopyRequest& sample : copySamples()) {
    const Batch batch = makeBatch(mContext);
    EXPECT_CL(record(batch, sample, std::array{source.get(), destination.get(), l1.get()}));
    seeds.push_back(finalizedBinaryOf(batch));
  }
  return seeds;
}

bool Harness::attempt(Bytes input) {
  const Buffer window = guardedWindow();
  const Group group = makeGroup(mContext);
  std::vector<Instance> instances;
  for (const Bytes& binary : binariesIn(input)) {
    cl_int err = CL_SUCCESS;
    const Batch batch = tryLoadBatch(mContext, binary, err);
    if (batch == nullptr) {
      EXPECT_EQ(err, CL_INVALID_BATCH_BINARY_QBX);
      return false;
    }
    setBatchArguments(batch, window);
    runBatch(mQueue, batch);
    if (clAddBatchToBatchGroupQBX(group, batch, 0, nullptr, instances.emplace_back().out()) != CL_SUCCESS) return false;
  }
  if (instances.empty() || clFinalizeBatchGroupQBX(group) != CL_SUCCESS) return false;
  const bool ran = runGroup(mQueue, group) == CL_SUCCESS;

  // Once more, with TCM in the place of one buffer and nothing in that of another.
  const Buffer tcm = makeBuffer(mContext, kWindowSize, CL_MEM_READ_WRITE | CL_MEM_BATCH_BINARY_USE_TCM_QBX);
  setInstanceArg(group, instances.front(), 0, tcm.get());
  setInstanceArg(group, instances.back(), 2, cl_mem{});
  runGroup(mQueue, group);
  return ran;
}

}  // namespace zvec_test
