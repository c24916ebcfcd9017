// Which packs of linked batches a group takes.
#include <algorithm>
#include <iterator>
#include <latch>
#include <thread>

#include "support/fresh_process.h"
#include "support/groups.h"
#include "support/semaphores.h"

namespace zvec_test {
namespace {

constexpr size_t kSize = 64;
constexpr cl_int kNotFinalized = CL_INVALID_SCHEDULER_QBX;
constexpr auto kNotWhole = "no match of batch pack checking";

class SemaphorePackTest : public BatchTest {
 protected:
  SemaphorePackTest() {
    recordFill(mBatch, mTarget, cl_uint{0}, kSize);
    EXPECT_CL(finalize());
  }

  // Finalised batches of one command, each of which waits for the one before through `links` semaphores.
  std::vector<Batch> chain(size_t length, size_t links = 1, cl_uint engine = CL_DMA_EDMA) {
    return chainOn(std::vector<cl_uint>(length, engine), links);
  }

  // The same, each batch with the engine of its copies.
  std::vector<Batch> chainOn(const std::vector<cl_uint>& engines, size_t links = 1) {
    std::vector<Batch> batches(engines.size());
    for (Batch& batch : batches) batch = makeBatch(mContext);
    BatchEvent previous;
    for (size_t i = 0; i < batches.size(); ++i) {
      const BatchEvents after(previous.get() != nullptr ? links : 0, previous.get());
      previous = recordFill(batches[i], mTarget, cl_uint{1}, kSize, {.after = after, .engine = engines[i]});
    }
    for (const Batch& batch : batches) EXPECT_CL(clFinalizeBatchQBX(batch));
    return batches;
  }

  // The code of the group's finalisation or else of its run, and a text that the log must then hold.
  void expectOutcome(cl_batch_group_qbx group, cl_int code, const char* text = "") {
    const zvec_host::LogCapture log;
    const cl_int err = clFinalizeBatchGroupQBX(group);
    EXPECT_EQ(err != CL_SUCCESS ? err : runGroup(mQueue, group), code) << text;
    EXPECT_TRUE(log.contains(text)) << text << " is not in:\n" << log.text();
  }

  void expectOutcome(std::initializer_list<cl_batch_qbx> batches, cl_int code, const char* text = "") {
    expectOutcome(groupOf(mContext, batches), code, text);
  }

  // The second round meets a settled pack.
  void checkMembers() {
    const std::vector<Batch> pack = chain(2);
    for (int round = 0; round < 2; ++round) {
      expectOutcome({pack[0], mBatch}, kNotFinalized, kNotWhole);
      expectOutcome({pack[1], mBatch}, kNotFinalized, "Failed to set hse local keys for batch group(");
      expectOutcome({pack[0], pack[0]}, kNotFinalized, kNotWhole);
      expectOutcome({pack[0], pack[1], pack[1]}, kNotFinalized, kNotWhole);
      EXPECT_EQ(runBatch(mQueue, pack[1]), kNotFinalized);
      expectOutcome({mBatch, pack[1], mBatch, pack[0]}, CL_SUCCESS);
    }
  }

  void checkWaitsInTheGroup() {
    const std::vector<Batch> pack = chain(2);
    const Group through = makeGroup(mContext);
    addBatch(through, pack[1], {addBatch(through, mBatch, {addBatch(through, pack[0])})});
    expectOutcome(through, kNotFinalized, "it is invalid to set semaphore between dependent events");

    // The member that is waited for may itself wait for others.
    const Group behind = makeGroup(mContext);
    addBatch(behind, pack[1], {addBatch(behind, pack[0], {addBatch(behind, mBatch)})});
    expectOutcome(behind, kNotFinalized, "it is invalid to set semaphore between dependent events");

    const Group around = makeGroup(mContext);
    const Instance first = addBatch(around, mBatch);
    addBatch(around, mBatch, {addBatch(around, pack[0], {first}), addBatch(around, pack[1], {first})});
    expectOutcome(around, CL_SUCCESS);
  }

  void checkTwoPacks() {
    const std::vector<Batch> one = chain(2);
    const std::vector<Batch> other = chain(2);
    expectOutcome({one[0], other[0], one[1], other[1]}, kNotFinalized, "multiple hse group");
  }

  void checkReleasedPartner() {
    std::vector<Batch> pack = chain(2);
    pack[0].reset();
    expectOutcome({pack[1], mBatch}, kNotFinalized, "external vid assignment is not supported");
    expectOutcome({pack[1], mBatch}, kNotFinalized, "Failed to pair vid for batch group(");
  }

  // A second attempt finds nothing that the first has left half done.
  void checkSemaphoreCounts() {
    const std::vector<Batch> most = chain(2, 30);
    expectOutcome({most[0], most[1]}, CL_SUCCESS);
    const std::vector<Batch> tooMany = chain(2, 31);
    const std::vector<Batch> twoWakes = chain(2, 2, CL_DMA_GLSU);
    for (int attempt = 0; attempt < 2; ++attempt) {
      expectOutcome({tooMany[0], tooMany[1]}, kNotFinalized, "demandVidNum(31) is more than availableVidNum(30)");
      expectOutcome({twoWakes[1], twoWakes[0]}, kNotFinalized, "Fail to fill cmd hse info");
    }
  }

  void checkUnits() {
    for (const auto& [engine, text] : {std::pair{CL_DMA_EDMA, "need 3 edma"}, {CL_DMA_GLSU, "need 3 zvec"}}) {
      const std::vector<Batch> pack = chain(3, 1, engine);
      expectOutcome({pack[0], pack[1]}, kNotFinalized, kNotWhole);
      expectOutcome({pack[0], pack[2]}, kNotFinalized, kNotWhole);
      expectOutcome({pack[2], pack[0], pack[1]}, CL_OUT_OF_DEVICE_UNITS_QBX, text);
    }
  }

  const Buffer mTarget = buffer(kSize);
};

TEST_F(SemaphorePackTest, AGroupHoldsEachMemberOnce) { checkMembers(); }
TEST_F(SemaphorePackTest, NoMemberWaitsForTheEndOfAnother) { checkWaitsInTheGroup(); }
TEST_F(SemaphorePackTest, AGroupHoldsOnePack) { checkTwoPacks(); }
TEST_F(SemaphorePackTest, APackWithAReleasedMemberCannotRun) { checkReleasedPartner(); }
TEST_F(SemaphorePackTest, SemaphoresAreLimited) { checkSemaphoreCounts(); }
TEST_F(SemaphorePackTest, EachMemberNeedsAUnit) { checkUnits(); }

// Each kind of member is held to the number of its own units.
TEST_F(SemaphorePackTest, EachKindOfMemberCountsItsOwnUnits) {
  runInFreshProcess({{ConfigKey::kZvecUnits, 3}}, [&] {
    const std::vector<Batch> onZvec = chain(3, 1, CL_DMA_GLSU);
    expectOutcome({onZvec[0], onZvec[1], onZvec[2]}, CL_SUCCESS);
    const std::vector<Batch> onEdma = chain(3);
    expectOutcome({onEdma[0], onEdma[1], onEdma[2]}, CL_OUT_OF_DEVICE_UNITS_QBX);
  });
}

// Batches that are made in a row tend to lie evenly spaced, and then the middle one adds up to the pack's key.
TEST_F(SemaphorePackTest, OneMemberDoesNotStandInForItsNeighbours) {
  std::vector<std::vector<Batch>> packs(20);
  for (std::vector<Batch>& pack : packs) {
    pack = chain(3);
    expectOutcome({pack[1], pack[1], pack[1]}, kNotFinalized, kNotWhole);
  }
}

// The group with one end of the chain works out another key for it.
TEST_F(SemaphorePackTest, ARefusedGroupDoesNotSpoilAPackThatAnotherThreadSettles) {
  const zvec_host::LogCapture quiet;
  for (int round = 0; round < 200; ++round) {
    const std::vector<Batch> pack = chain(3);
    const Group whole = groupOf(mContext, {pack[0], pack[1], pack[2]});
    std::latch together(2);
    const std::jthread rival([&] {
      together.arrive_and_wait();
      for (int attempt = 0; attempt < 10; ++attempt) EXPECT_EQ(runBatch(mQueue, pack[0]), kNotFinalized);
    });
    together.arrive_and_wait();
    ASSERT_CL(clFinalizeBatchGroupQBX(whole));
    ASSERT_CL(clFinalizeBatchGroupQBX(groupOf(mContext, {pack[0], pack[1], pack[2]})));
  }
}

// The subcommand of the group's first member leads the others, in the group's order, and the command reserves
// semaphores for them.
TEST_F(SemaphorePackTest, APackIsTiedToItsFirstMember) {
  const std::vector<Batch> pack = chainOn({CL_DMA_EDMA, CL_DMA_GLSU, CL_DMA_EDMA});
  zvec_host::CallRecorder calls;
  expectOutcome({pack[1], mBatch, pack[2], pack[0]}, CL_SUCCESS);
  const std::vector<std::string> sent = calls.take();
  // The ids of the subcommands in the group's order, since each sends its parameters as it is made.
  const std::string kSetParam = "setParam(";
  std::vector<std::string> ids;
  for (const std::string& call : sent) {
    if (!call.starts_with(kSetParam)) continue;
    const std::string id = call.substr(kSetParam.size(), call.find(',') - kSetParam.size());
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  ASSERT_EQ(ids.size(), 4u);
  std::vector<std::string> ties;
  std::copy_if(sent.begin(), sent.end(), std::back_inserter(ties),
               [](const std::string& call) { return call.starts_with("setDependencyPack("); });
  const auto tie = [&](size_t first, size_t other) {
    return "setDependencyPack(" + ids[first] + ", " + ids[other] + ")";
  };
  EXPECT_THAT(ties, testing::ElementsAre(tie(0, 2), tie(0, 3)));
  EXPECT_THAT(sent, testing::Contains("setCmdParam(13, 32)"));
  // The vector engine that triggers the GLSU copy is told that the batch takes part in semaphores.
  EXPECT_THAT(sent, testing::Contains("fillDesc(17)"));
}

TEST_F(SemaphorePackTest, ABinaryWaitsForTheIds) {
  const std::vector<Batch> pack = chain(2);
  size_t size = 0;
  EXPECT_EQ(clGetBatchInfoQBX(pack[0], CL_BATCH_BINARY_QBX, 0, nullptr, &size), kNotFinalized);
  expectOutcome({pack[0], pack[1]}, CL_SUCCESS);

  // It keeps its place in the pack.
  const Batch loaded = loadBatch(mContext, binaryOf(pack[0]));
  expectOutcome({loaded, pack[1]}, CL_SUCCESS);
  expectOutcome({loaded, mBatch}, kNotFinalized, kNotWhole);
  expectOutcome({loaded, pack[0], pack[1]}, kNotFinalized, kNotWhole);
}

TEST_F(SemaphorePackTest, ListingsChangeNoOutcome) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogErrors | kLogInformation}}, [&] {
    checkMembers();
    checkWaitsInTheGroup();
    checkTwoPacks();
    checkReleasedPartner();
    checkSemaphoreCounts();
    checkUnits();

    const std::vector<Batch> pack = chain(2);
    expectOutcome({pack[1], mBatch}, kNotFinalized, ":? ]");
    expectOutcome({pack[0], pack[1]}, CL_SUCCESS, ":0 ]");
  });
}

}  // namespace
}  // namespace zvec_test
