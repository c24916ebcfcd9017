#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "batchgroup/group_test_base.h"
#include "support/fresh_process.h"
#include "zvec_host/batch_binary.h"

namespace zvec_test {
namespace {

using testing::Contains;
using testing::EndsWith;
using testing::Not;
using testing::StartsWith;

class BatchBinaries : public GroupTestBase {
 protected:
  static constexpr cl_mem_flags kBinaryTcm = CL_MEM_READ_WRITE | CL_MEM_BATCH_BINARY_USE_TCM_QBX;

  // out = in + amount + 100, by way of every kind of memory. `side` receives an embedded buffer's contents.
  enum PipelineArg : cl_uint { kSource, kResult, kSide, kFirstAmount };
  Bytes pipelineBinary() {
    const Buffer in = bufferOf(0, kBatchArgument), out = bufferOf(0, kBatchArgument),
                 side = bufferOf(0, kBatchArgument);
    const Buffer scratch = buffer(4 * kSize, CL_MEM_READ_WRITE | CL_MEM_BATCH_MALLOC_ONLY_QBX);
    const Buffer scratchPart = makeSubBuffer(scratch, 2 * kSize, kSize);
    const Buffer l1 = buffer(kSize, kInL1);
    const Buffer tcm = makeBuffer(mContext, kSize, kInTcm, nullptr, "tile");
    Batch batch = makeBatch(mContext);
    recordCopy(batch, in, l1, kSize);
    recordCopy(batch, l1, tcm, kSize);
    recordAdd(batch, tcm, scratchPart, 1);
    recordAdd(batch, scratchPart, out, 100);
    recordCopy(batch, bufferOf(42), side, kSize);
    return binaryOf(finalized(std::move(batch)));
  }

  Bytes adderBinary() { return binaryOf(adder(bufferOf(0, kBatchArgument), bufferOf(0, kBatchArgument), 1)); }
  Bytes copierBinary() { return binaryOf(copier(bufferOf(0, kBatchArgument), bufferOf(0, kBatchArgument))); }

  // A recorded batch declares no alignment, so this copier's binary is given one for its source, and perhaps another
  // address width: an argument's record ends in its width and its alignment, and the argument's name follows, after
  // the name's length.
  Bytes copierAligning(uint32_t alignment, std::optional<uint32_t> width = std::nullopt) {
    constexpr std::string_view kName = "aligned_in";
    constexpr uint32_t kNameLength = kName.size();
    Bytes binary = binaryOf(
        copier(makeBuffer(mContext, kSize, kBatchArgument, nullptr, kName.data()), bufferOf(0, kBatchArgument)));
    const auto name = std::search(binary.begin(), binary.end(), kName.begin(), kName.end()) - binary.begin();
    EXPECT_EQ(std::memcmp(&binary.at(name - 4), &kNameLength, 4), 0);
    std::memcpy(&binary.at(name - 8), &alignment, 4);
    if (width) std::memcpy(&binary.at(name - 12), &*width, 4);
    zvec_host::resealBatchBinary(binary);
    return binary;
  }

  Batch loadWith(const Bytes& binary, std::initializer_list<cl_mem> buffers) {
    Batch batch = loadBatch(mContext, binary);
    cl_uint index = 0;
    for (const cl_mem buffer : buffers) EXPECT_CL(setArgById(batch, index++, buffer));
    return batch;
  }

  const Buffer mIn = bufferOf(1), mOut = bufferOf(0), mSide = bufferOf(0);
};

TEST_F(BatchBinaries, RunInAnotherProcessWithNewBuffersAndValues) {
  const std::vector<Bytes> binaries = makeInFreshProcess([&] {
    const Buffer shiftsAllAddresses = bufferOf(0);
    read(shiftsAllAddresses);
    return std::vector<Bytes>{pipelineBinary()};
  });

  const Batch batch = loadWith(binaries.at(0), {mIn, mOut, mSide});
  EXPECT_EQ(query<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_NUM_ARGS_QBX), 5u);
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(102));
  EXPECT_EQ(read(mSide), all(42));

  EXPECT_CL(setArgById(batch, kFirstAmount, 7));
  EXPECT_CL(setArgById(batch, kSource, mSide.get()));
  EXPECT_CL(setArgById(batch, kSide, mIn.get()));
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(149));

  // A changed value alone reaches the next run, also when it comes with more bytes than it needs.
  EXPECT_CL(setArgById(batch, kFirstAmount, int64_t{8}));
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(150));
}

TEST_F(BatchBinaries, HoldNoAddressesAndDeclareTheRecordedBatchsArguments) {
  const auto named = [&](const char* name) { return makeBuffer(mContext, kSize, kBatchArgument, nullptr, name); };
  const Batch first = adder(named("in"), named("out"), 1);
  const Bytes binary = binaryOf(first);
  ASSERT_CL(setBatchArg(first, "in", named("in")));
  ASSERT_CL(setBatchArg(first, "out", named("out")));
  EXPECT_EQ(binaryOf(first), binary);

  const Batch loaded = loadBatch(mContext, binary);
  for (const cl_batch_info_qbx param :
       {CL_BATCH_ARG_NAMES_QBX, CL_BATCH_ARG_KINDS_QBX, CL_BATCH_ARG_IDS_QBX, CL_BATCH_ARG_SIZES_QBX,
        CL_BATCH_ARG_BIT_CONSTRAINTS_QBX, CL_BATCH_ARG_ALIGNMENTS_QBX}) {
    EXPECT_EQ(queryArray<char>(clGetBatchInfoQBX, loaded, param), queryArray<char>(clGetBatchInfoQBX, first, param))
        << param;
  }
}

TEST_F(BatchBinaries, HoldTheBatchsOwnArgumentsWhateverRanLast) {
  const Batch batch = adder(bufferOf(0, kBatchArgument), bufferOf(0, kBatchArgument), 1);
  const Bytes before = binaryOf(batch);
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, batch);
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  ASSERT_CL(setInstanceArg(group, instance, kAmount, 50));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(binaryOf(batch), before);

  ASSERT_CL(setArgById(batch, kAmount, 9));
  ASSERT_CL(runBatch(mQueue, loadWith(binaryOf(batch), {mIn, mOut})));
  EXPECT_EQ(read(mOut), all(10));
}

TEST_F(BatchBinaries, WidenNarrowValuesAndCarryLongAddresses) {
  const KernelDescription narrow{.name = "narrow",
                                 .parameters = {zvec_host::global("out"), zvec_host::value<int8_t>("signed"),
                                                zvec_host::value<uint8_t>("unsigned")}};
  const Kernel widen =
      makeKernel(mContext, narrow, Toolchain::kCompilerBinary, [](KernelCall& call, const Offsets& at) {
        call.buffer<int32_t>(at[0], 1)[0] = call.arg<int32_t>(at[1]) + call.arg<int32_t>(at[2]);
      });
  const Kernel far = makeKernel(
      mContext, {.name = "far", .parameters = {zvec_host::longAddress("out")}},
      [](KernelCall& call, const Offsets& at) { call.memory<uint8_t>(call.arg<uint64_t>(at[0]), 1)[0] = 9; });
  const Buffer recordedOut = bufferOf(0, kBatchArgument), recordedFar = bufferOf(0, kBatchArgument);
  setArgs(widen, recordedOut, int8_t{0}, uint8_t{0});
  setArgs(far, recordedFar);
  Batch recorded = makeBatch(mContext);
  recordLaunch(recorded, widen);
  recordLaunch(recorded, far);

  const Buffer high = bufferOf(0, CL_MEM_READ_WRITE | CL_MEM_HIGH_ADDR_QBX);
  const Batch batch = loadWith(binaryOf(finalized(std::move(recorded))), {mOut, high});
  EXPECT_EQ(setArgById(batch, 0, high.get()), CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX);
  ASSERT_CL(setArgById(batch, 2, int8_t{-100}));
  ASSERT_CL(setArgById(batch, 3, uint8_t{200}));
  ASSERT_CL(runBatch(mQueue, batch));
  Bytes expected = all(0);
  expected[0] = 100;
  EXPECT_EQ(read(mOut), expected);
  EXPECT_EQ(read(high)[0], 9);
}

TEST_F(BatchBinaries, TakeOnlyDramBuffersThatKeepTheAlignmentTheyDeclare) {
  constexpr uint32_t kAlignment = 64;
  const Batch batch = loadBatch(mContext, copierAligning(kAlignment));
  EXPECT_THAT(queryArray<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_ARG_ALIGNMENTS_QBX), Contains(kAlignment));
  const Buffer whole = bufferWith(Bytes(3 * kSize, 5));
  for (const size_t origin : {size_t{kAlignment / 2}, size_t{kAlignment + 16}, size_t{0}, size_t{kAlignment}}) {
    const Buffer part = origin == 0 ? bufferOf(5) : makeSubBuffer(whole, origin, kSize);
    EXPECT_EQ(setArgById(batch, 0, part.get()), origin % kAlignment == 0 ? CL_SUCCESS : CL_INVALID_MEM_OBJECT)
        << origin;
  }
  for (const cl_mem_flags onChip : {kInL1, kInTcm}) {
    EXPECT_EQ(setArgById(batch, 0, buffer(kSize, onChip).get()), CL_INVALID_MEM_OBJECT) << onChip;
  }
  const Buffer aligned = makeSubBuffer(whole, kAlignment, kSize);
  ASSERT_CL(setArgById(batch, 0, aligned.get()));
  ASSERT_CL(setArgById(batch, 1, mOut.get()));
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(5));
}

// An alignment of 2 already constrains. A high buffer for an argument that cannot take one is refused for that first.
TEST_F(BatchBinaries, CheckTheAddressWidthOfABufferBeforeItsAlignment) {
  const Batch batch = loadBatch(mContext, copierAligning(2, CL_BATCH_ARG_BITS_32_QBX));
  const Buffer low = bufferOf(5), high = bufferOf(5, CL_MEM_READ_WRITE | CL_MEM_HIGH_ADDR_QBX);
  const struct {
    cl_mem parent;
    size_t origin;
    cl_int expected;
  } kCases[] = {
      {low, 1, CL_INVALID_MEM_OBJECT},
      {low, 2, CL_SUCCESS},
      {high, 1, CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX},
  };
  for (const auto& [parent, origin, expected] : kCases) {
    const Buffer part = makeSubBuffer(parent, origin, kSize - 2, CL_MEM_BYPASS_ALIGN_CHECK_QBX);
    EXPECT_EQ(setArgById(batch, 0, part.get()), expected) << (parent == high.get()) << origin;
  }
}

TEST_F(BatchBinaries, ComeThroughFourFunctionsOfWhichOneNeedsPermission) {
  const Bytes binary = copierBinary();
  const size_t size = binary.size();
  const auto* bytes = reinterpret_cast<const char*>(binary.data());
  const auto secure = [&](const char* property) {
    const zvec_host::ScopedSetting setting("ro.vendor.qbx_zvec_security_support", property);
    cl_int err = CL_SUCCESS;
    const Batch batch(clCreateBatchWithSecureBinaryQBX(mContext, mDevice, nullptr, size, bytes, "b", &err));
    return err;
  };
  EXPECT_CL(secure("0x1"));
  for (const char* refused : {"", "2", "true"}) EXPECT_EQ(secure(refused), CL_INVALID_BATCH_BINARY_QBX) << refused;
  EXPECT_NE(Batch(clCreateBatchWithBinaryCacheQBX(mContext, size, bytes, nullptr, nullptr)), nullptr);
  EXPECT_NE(Batch(clCreateBatchWithBinaryAndPropertyQBX(mContext, nullptr, nullptr, size, bytes, "b", nullptr)),
            nullptr);

  cl_int err = CL_SUCCESS;
  tryLoadBatch(nullptr, {}, err);
  EXPECT_EQ(err, CL_INVALID_CONTEXT);
  tryLoadBatch(mContext, {}, err);
  EXPECT_EQ(err, CL_INVALID_VALUE);
  for (const auto& [length, start] : {std::pair<size_t, const char*>(size, nullptr), std::pair(size_t{0}, bytes)}) {
    EXPECT_EQ(Batch(clCreateBatchWithBinaryQBX(mContext, length, start, "b", &err)), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE) << length;
  }
  tryLoadBatch(mContext,
               binaryOf(copier(mIn, makeBuffer(mContext, kSize, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "s"))), err);
  EXPECT_EQ(err, CL_INVALID_BATCH_BINARY_QBX) << "shared TCM needs a partner";
}

TEST_F(BatchBinaries, AreMadeOnlyOfFinalisedEngineWork) {
  const auto result = [](cl_batch_qbx batch) {
    return clGetBatchInfoQBX(batch, CL_BATCH_BINARY_QBX, 0, nullptr, nullptr);
  };
  const Batch onCpu = makeBatch(mContext);
  recordFill(onCpu, mOut, uint8_t{1}, kSize);
  EXPECT_EQ(result(onCpu), CL_INVALID_VALUE);
  ASSERT_CL(clFinalizeBatchQBX(onCpu));
  EXPECT_EQ(result(onCpu), CL_INVALID_VALUE);

  const Batch failed = makeBatch(mContext);
  recordAdd(failed, mIn, mOut, 1);
  const zvec_host::ScopedSetting noItcm(ConfigKey::kPreload, 0), strict(ConfigKey::kRefuseCodeInDram, 1);
  ASSERT_NE(clFinalizeBatchQBX(failed), CL_SUCCESS);
  EXPECT_EQ(result(failed), CL_INVALID_SCHEDULER_QBX);
}

TEST_F(BatchBinaries, RecoverFromAnEnqueueWithAnUnsetOrShortBuffer) {
  const Batch batch = loadWith(copierBinary(), {mIn});
  EXPECT_EQ(runBatch(mQueue, batch), CL_INVALID_SCHEDULER_QBX);

  const Buffer tooShort = makeSubBuffer(mOut, 0, kSize - 1);
  for (const cl_mem out : {tooShort.get(), cl_mem{}}) {
    ASSERT_CL(setArgById(batch, kOut, out));
    EXPECT_EQ(runBatch(mQueue, batch), CL_ENGINE_FAILURE_QBX);
  }
  EXPECT_EQ(read(mOut), all(0));
  ASSERT_CL(setArgById(batch, kOut, mOut.get()));
  EXPECT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(1));
}

// Every allocation of a first run in turn, among them those of the pattern's instance.
TEST_F(BatchBinaries, RecoverFromEachAllocationThatTheirFirstRunCannotMake) {
  const Bytes binary = adderBinary();
  const zvec_host::LogCapture quiet;
  uint32_t nth = 1;
  for (;; ++nth) {
    const Batch batch = loadWith(binary, {mIn, mOut});
    write(mOut, all(0));
    cl_int result = CL_SUCCESS;
    {
      const zvec_host::Failure failure(zvec_host::kAllocationStep, nth);
      result = runBatch(mQueue, batch);
      ASSERT_EQ(result != CL_SUCCESS, failure.happened()) << "allocation " << nth;
    }
    if (result == CL_SUCCESS) break;
    ASSERT_EQ(read(mOut), all(0)) << "allocation " << nth;
    ASSERT_CL(runBatch(mQueue, batch));
    ASSERT_EQ(read(mOut), all(2)) << "allocation " << nth;
  }
  EXPECT_GT(nth, 1u) << "a first run makes allocations";
}

TEST_F(BatchBinaries, KeepTheirCommandBetweenDirectEnqueuesAndSendTheirLatestProperties) {
  const Batch recorded = copier(bufferOf(0, kBatchArgument), bufferOf(0, kBatchArgument));
  ASSERT_CL(clSetBatchPropertyQBX(recorded, CL_BATCH_BOOST_VALUE_QBX, 70));
  const Batch batch = loadWith(binaryOf(recorded), {mIn, mOut});
  zvec_host::CallRecorder calls;
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_THAT(calls.take(), Contains(EndsWith(", 0, 70)")));

  ASSERT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_BOOST_VALUE_QBX, 80));
  ASSERT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_PRIORITY_QBX, 7));
  ASSERT_CL(runBatch(mQueue, batch));
  const std::vector<std::string> sent = calls.take();
  EXPECT_THAT(sent, Not(Contains(StartsWith("createSubCmd"))));
  EXPECT_THAT(sent, Contains(EndsWith(", 0, 80)")));
  EXPECT_THAT(sent, Contains("setCmdParam(0, 7)"));
}

TEST_F(BatchBinaries, ARefusedSecondEnqueueLeavesTheQueuedRunItsArguments) {
  const Batch batch = loadWith(adderBinary(), {mIn, mOut});
  const Queue queue = makeQueue(mContext, kOutOfOrder);
  {
    const zvec_host::Gate gate(zvec_host::kRunStep);
    Event held;
    ASSERT_CL(clEnqueueCopyBuffer(queue, mIn, mSide, 0, 0, kSize, 0, nullptr, held.out()));
    const cl_event after = held;
    ASSERT_CL(clEnqueueBatchQBX(queue, batch, 1, &after, nullptr));
    ASSERT_CL(setArgById(batch, kAmount, 50));
    EXPECT_EQ(clEnqueueBatchQBX(queue, batch, 0, nullptr, nullptr), CL_INVALID_SCHEDULER_QBX);
  }
  ASSERT_CL(clFinish(queue));
  EXPECT_EQ(read(mOut), all(2));
}

TEST_F(BatchBinaries, TakeTcmInPlaceOfDramAndFollowTheirOwnTcmWhenItMoves) {
  const Buffer link = makeBuffer(mContext, 4 * kSize, kBinaryTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "link");
  const Buffer linkPart = makeSubBuffer(link, 2 * kSize, kSize);
  const Batch producer = loadWith(adderBinary(), {mIn, linkPart});
  const Batch consumer = loadWith(pipelineBinary(), {linkPart, mOut, mSide});
  const Batch bystander = loadWith(copierBinary(), {mIn, mSide});
  EXPECT_EQ(runBatch(mQueue, producer), CL_INVALID_SCHEDULER_QBX) << "a direct enqueue has no TCM to share";
  // Nor does the group that a batch keeps for its direct enqueues, when a later one brings TCM.
  ASSERT_CL(runBatch(mQueue, bystander));
  ASSERT_CL(setArgById(bystander, kOut, linkPart.get()));
  EXPECT_EQ(runBatch(mQueue, bystander), CL_INVALID_VALUE);
  ASSERT_CL(setArgById(bystander, kOut, mSide.get()));

  const Group group = makeGroup(mContext);
  const Instance first = addBatch(group, bystander);
  addBatch(group, consumer, {first, addBatch(group, producer)});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mOut), all(103));

  // A private TCM buffer for the first instance pushes all the others up.
  const Buffer large = makeBuffer(mContext, 4096, kBinaryTcm, nullptr, "large");
  ASSERT_CL(setInstanceArg(group, first, kOut, large.get()));
  write(mIn, all(2));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mOut), all(104));
}

// A binary TCM buffer takes its place once, however many of its parts the arguments hold, and the whole group's TCM is
// every instance's VLM size.
TEST_F(BatchBinaries, PlaceEachTcmBufferOfTheirArgumentsOnce) {
  constexpr size_t kTcmSize = 4096;
  const Buffer own = makeBuffer(mContext, kTcmSize, kBinaryTcm, nullptr, "own");
  const Buffer link = makeBuffer(mContext, kTcmSize, kBinaryTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "link");
  const Buffer linkPart = makeSubBuffer(link, 2 * kSize, kSize);
  const Group group = makeGroup(mContext);
  addBatch(group, loadWith(copierBinary(), {makeSubBuffer(own, 0, kSize), makeSubBuffer(own, kSize, kSize)}));
  addBatch(group, loadWith(copierBinary(), {linkPart, mOut}),
           {addBatch(group, loadWith(adderBinary(), {mIn, linkPart}))});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  zvec_host::CallRecorder calls;
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mOut), all(2));
  EXPECT_THAT(calls.take(), Contains(EndsWith(", 3, " + std::to_string(2 * kTcmSize) + ")")).Times(3));
}

// Placing the TCM again for new arguments refuses, with its own code, a buffer that is too large or has no name, and
// the group works again with arguments that fit.
TEST_F(BatchBinaries, RefuseATcmBufferOfTheirArgumentsThatDoesNotFitOrHasNoName) {
  constexpr size_t kWholeTcm = 4 << 20;
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, loadWith(copierBinary(), {mIn, mSide}));
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  const struct {
    size_t size;
    const char* name;
    cl_int expected;
  } kCases[] = {
      {kWholeTcm, "whole", CL_SUCCESS},
      {kWholeTcm + 1, "more", CL_OUT_OF_RESOURCES},
      {kSize, "", CL_INVALID_VALUE},
  };
  const zvec_host::LogCapture quiet;
  for (const auto& [size, name, expected] : kCases) {
    const Buffer tcm = makeBuffer(mContext, size, kBinaryTcm, nullptr, name);
    ASSERT_CL(setInstanceArg(group, instance, kIn, tcm.get()));
    EXPECT_EQ(clSetBatchGroupArgDoneQBX(group), expected) << size;
    EXPECT_EQ(runGroup(mQueue, group), expected) << size;
  }
  ASSERT_CL(setInstanceArg(group, instance, kIn, mIn.get()));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mSide), all(1));
}

// The second instance's own TCM moves down and up again, while nothing else of it changes. Left where it was, it would
// lie beyond the TCM of the group.
TEST_F(BatchBinaries, FollowTheirTcmWhenNothingElseChanges) {
  const Buffer tcm = makeBuffer(mContext, kSize, kBinaryTcm, nullptr, "before");
  const Group group = makeGroup(mContext);
  const Instance first = addBatch(group, loadWith(copierBinary(), {mIn, tcm}));
  addBatch(group, loadWith(pipelineBinary(), {mIn, mOut, mSide}), {first});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  for (const cl_mem out : {mSide.get(), tcm.get()}) {
    ASSERT_CL(setInstanceArg(group, first, kOut, out));
    write(mOut, all(0));
    ASSERT_CL(runGroup(mQueue, group));
    EXPECT_EQ(read(mOut), all(102));
  }
}

// An instance applies its arguments to the binary's pattern only when one of them has changed since it last did.
TEST_F(BatchBinaries, ApplyTheirArgumentsAgainOnlyWhenOneChanged) {
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, loadWith(adderBinary(), {mIn, mOut}));
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  zvec_host::CallRecorder calls;
  const auto appliedOnRun = [&] {
    EXPECT_CL(runGroup(mQueue, group));
    return std::ranges::count(calls.take(), "updateArg()");
  };
  EXPECT_EQ(appliedOnRun(), 0);
  EXPECT_CL(setInstanceArg(group, instance, kOut, mOut.get()));
  EXPECT_EQ(appliedOnRun(), 0);
  for (const int applied : {1, 0}) {
    EXPECT_CL(setInstanceArg(group, instance, kAmount, 5));
    EXPECT_EQ(appliedOnRun(), applied);
    EXPECT_EQ(read(mOut), all(6));
  }
  EXPECT_CL(setInstanceArg(group, instance, kOut, mSide.get()));
  EXPECT_EQ(appliedOnRun(), 1);
  EXPECT_EQ(read(mSide), all(6));
}

TEST_F(BatchBinaries, GroupsOfThemKeepTheirCommandUntilTheOldestIdleOneMustGo) {
  const Batch batch = loadWith(copierBinary(), {mIn, mOut});
  zvec_host::CallRecorder calls;
  const auto runBuildsACommand = [&](cl_batch_group_qbx group) {
    EXPECT_CL(runGroup(mQueue, group));
    return testing::Value(calls.take(), Contains(StartsWith("createSubCmd")));
  };
  const Group mixed = finalizedGroupOf({batch, copier(mIn, mSide)});
  EXPECT_TRUE(runBuildsACommand(mixed));
  EXPECT_TRUE(runBuildsACommand(mixed));

  std::vector<Group> groups;
  for (int i = 0; i < 56; ++i) ASSERT_TRUE(runBuildsACommand(groups.emplace_back(finalizedGroupOf({batch}))));
  EXPECT_FALSE(runBuildsACommand(groups[0]));
  EXPECT_TRUE(runBuildsACommand(groups.emplace_back(finalizedGroupOf({batch}))));
  EXPECT_FALSE(runBuildsACommand(groups[0]));
  EXPECT_FALSE(runBuildsACommand(groups[2]));
  EXPECT_TRUE(runBuildsACommand(groups[1]));

  // A failed run gives its command up.
  const zvec_host::Failure failure(zvec_host::kRunStep);
  EXPECT_EQ(runGroup(mQueue, groups[0]), CL_ENGINE_FAILURE_QBX);
  calls.take();
  EXPECT_TRUE(runBuildsACommand(groups[0]));

  // A group that goes takes its idle command with it: the next one to go is the one idle longest after it.
  groups[4].reset();
  EXPECT_TRUE(runBuildsACommand(groups.emplace_back(finalizedGroupOf({batch}))));
  EXPECT_TRUE(runBuildsACommand(groups.emplace_back(finalizedGroupOf({batch}))));
  EXPECT_FALSE(runBuildsACommand(groups[6]));
  EXPECT_TRUE(runBuildsACommand(groups[5]));
}

TEST_F(BatchBinaries, ThatWereCutOrChangedTouchNothingButTheirArguments) {
  const Bytes binary = pipelineBinary();
  const zvec_host::LogCapture quiet;
  const zvec_host::ScopedSetting brief("timeout_ms", "0"), unpoisoned("poison", "0");
  const Buffer whole = bufferWith(Bytes(3 * kSize, 0xee));
  const Buffer middle = makeSubBuffer(whole, kSize, kSize);

  cl_int err = CL_SUCCESS;
  for (size_t size = 1; size < binary.size(); ++size) {
    Bytes cut(binary.begin(), binary.begin() + size);
    zvec_host::resealBatchBinary(cut);
    ASSERT_EQ(tryLoadBatch(mContext, cut, err), nullptr) << size;
    ASSERT_EQ(err, CL_INVALID_BATCH_BINARY_QBX);
  }

  size_t failedRuns = 0;
  for (size_t position = 0; position < binary.size(); ++position) {
    Bytes changed = binary;
    changed[position] ^= 1 << position % 7;
    ASSERT_EQ(tryLoadBatch(mContext, changed, err), nullptr) << position;
    zvec_host::resealBatchBinary(changed);
    const Batch batch = tryLoadBatch(mContext, changed, err);
    if (batch == nullptr) continue;
    for (const cl_uint index : {kSource, kResult, kSide}) setArgById(batch, index, middle.get());
    setArgById(batch, kFirstAmount, 1);
    failedRuns += runBatch(mQueue, batch) != CL_SUCCESS;
  }
  EXPECT_GT(failedRuns, 0u);
  Bytes after = read(whole);
  after.erase(after.begin() + kSize, after.begin() + 2 * kSize);
  EXPECT_EQ(after, Bytes(2 * kSize, 0xee));
}

// Each instance has a pattern instance of its own, whose records change in place under a command that is kept.
TEST_F(BatchBinaries, GiveEachInstanceItsOwnArgumentsAlsoOnAKeptCommandAndInGroupsThatRunAtOnce) {
  const Batch batch = loadWith(adderBinary(), {mIn, mOut});
  const Buffer first = bufferOf(0), second = bufferOf(0);
  const Group group = makeGroup(mContext);
  const Instance changed = addBatch(group, batch), untouched = addBatch(group, batch);
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  ASSERT_CL(setInstanceArg(group, changed, kOut, first.get()));
  ASSERT_CL(setInstanceArg(group, changed, kAmount, 5));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(first), all(6));
  EXPECT_EQ(read(mOut), all(2));

  zvec_host::CallRecorder calls;
  ASSERT_CL(setInstanceArg(group, changed, kOut, second.get()));
  ASSERT_CL(setInstanceArg(group, untouched, kAmount, 9));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_THAT(calls.take(), Not(Contains(StartsWith("createSubCmd"))));
  EXPECT_EQ(read(second), all(6));
  EXPECT_EQ(read(mOut), all(10));

  {
    const std::jthread other([&] { replayInOwnGroup(batch, 100, 50); });
    replayInOwnGroup(batch, 0, 50);
  }
  ASSERT_CL(setArgById(batch, kAmount, 3));
  ASSERT_CL(runBatch(mQueue, batch));
  EXPECT_EQ(read(mOut), all(4));
}

}  // namespace
}  // namespace zvec_test
