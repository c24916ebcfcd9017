// Commands built by hand, right and wrong. The tests that go through the run-time mean something only if the host
// platform notices each of these mistakes.
#include <gmock/gmock.h>

#include <functional>

#include "zvec_host/code_image.h"
#include "zvec_host/hooks.h"
#include "zvec_host/kernel.h"
#include "zvec_host/log.h"
#include "zvec_host/settings.h"
#include "zvec_sys/device_cmd.h"
#include "zvec_sys/dma_desc.h"
#include "zvec_sys/engines.h"
#include "zvec_sys/session.h"

namespace zvec_test {
namespace {

using namespace zvec_sys;
using namespace zvec_sys::engine30;
using zvec_host::KernelCall;
using Step = std::shared_ptr<Zvec_CmdInfo>;

constexpr uint32_t kWord = sizeof(uint32_t);
constexpr uint32_t kTcmSize = 128;
// Static storage lets a launch refer to these arrays after incrementStep has returned.
constexpr uint64_t kOnes[] = {1, 1, 1};
constexpr uint64_t kZeros[] = {0, 0, 0};

uint32_t& wordOf(const ZvecMem& memory) { return *static_cast<uint32_t*>(memory->getVA()); }

// Describes one row of `size` bytes, the same on both sides. It serves for plain copies and for
// the preloads of a launch alike.
std::shared_ptr<DmaDescInfo> copyRecord(const ZvecMem& from, const ZvecMem& to, uint32_t size) {
  auto record = std::make_shared<EdpaDescInfoType0>();
  const Shape shape{{size, 1, 1, 1}, {size, size, size}};
  record->src = {{from}, shape};
  record->dst = {{to}, shape};
  return record;
}

Step copyStep(const ZvecMem& from, const ZvecMem& to) {
  auto step = std::make_shared<Zvec_CopyInfo>();
  step->pldEdma = std::make_shared<DmaTaskInfo>();
  step->pldEdma->addDescInfo(copyRecord(from, to, kWord));
  return step;
}

// A step that moves no data and carries a single semaphore operation.
Step semaphoreStep(Zvec_HseInfo::Direction direction, uint32_t id) {
  auto step = std::make_shared<Zvec_CopyInfo>();
  step->hseInfo = std::make_shared<Zvec_HseInfo>(Zvec_HseInfo{.flags1{1}, .directions{direction}, .ids{id}});
  return step;
}
Step waitStep(uint32_t id) { return semaphoreStep(Zvec_HseInfo::kWait, id); }
Step wakeStep(uint32_t id) { return semaphoreStep(Zvec_HseInfo::kWake, id); }

// Turns lists of steps into subcommands and runs them. fill() writes the command buffers and the
// MPU table, add() wraps them in a subcommand of mCmd, and run() builds mCmd once and executes it.
// The MPU table is written from mMpu during fill(), so memory must be declared there before the
// subcommand that uses it is added.
class DeviceCommands : public testing::Test {
 protected:
  // Memory from here belongs to no MPU region; word() is what declares one.
  ZvecMem dram(uint32_t size) { return mSession.memAlloc(size, kWord, "", memory::MemProperty::kCached, true); }

  ZvecMem word(uint32_t value) {
    ZvecMem memory = dram(kWord);
    wordOf(memory) = value;
    mMpu.push_back({memory->getPA(), kWord});
    return memory;
  }

  // The result of fillDesc, with `info` ready to be submitted.
  int fill(const std::vector<Step>& steps, SubCmdInfo& info) {
    const Zvec_BatchInfo batch{.cmd_infos = steps};
    BufferRequests commandBuffers, dataBuffers;
    // The sizes of the command buffers depend on the steps, so they are asked for before anything
    // is allocated and filled.
    ZvecEngine::querySubCmdInfo(batch, commandBuffers, dataBuffers);
    for (const BufferRequest& request : commandBuffers) info.cmdBuffers.push_back(dram(request.size));
    // The result is handed back rather than checked, because several tests want the filling to
    // fail.
    const int result = ZvecEngine::fillDesc(batch, info, 0);
    info.mpuBuffer = dram(ZvecEngine::getMPUBufferSize(mMpu));
    ZvecEngine::setMPU(mMpu, info);
    return result;
  }

  DeviceSubCmd* add(uint32_t id, const std::vector<Step>& steps, const std::vector<uint32_t>& after = {}) {
    // The entries of `after` are subcommand ids, not positions in the order of adding.
    return addTo(mCmd, id, steps, after);
  }

  DeviceSubCmd* addTo(DeviceCmd& cmd, uint32_t id, const std::vector<Step>& steps,
                      const std::vector<uint32_t>& after = {}) {
    SubCmdInfo info;
    EXPECT_EQ(fill(steps, info), 0);
    DeviceSubCmd* subCmd = cmd.createSubCmd(dravix_device_type::kZvec, {info.mpuBuffer});
    subCmd->id = id;
    subCmd->addCmdBuf(0, info.cmdBuffers[0], dravix_cb_direction::kInOut);
    subCmd->addCmdBuf(1, info.cmdBuffers[1], dravix_cb_direction::kIn);
    // Declares 128 bytes of TCM for every subcommand, whether it uses them or not.
    subCmd->setParam(dravix_subcmd_param_type::kVlmUsedSize, kTcmSize);
    cmd.setDependency(subCmd, after);
    return subCmd;
  }

  bool run() {
    // std::exchange returns the old flag, so only the first call builds. Later calls run the same
    // built command again.
    if (!std::exchange(mBuilt, true)) mCmd.build();
    return mCmd.runAsync() && mCmd.wait();
  }

  void expectFailure(const char* cause) {
    // The capture has to exist before the run, or the cause would already have been logged
    // elsewhere.
    const zvec_host::LogCapture log;
    EXPECT_FALSE(run());
    EXPECT_THAT(log.text(), testing::HasSubstr(cause));
  }

  // A launch that adds one to the word whose address is its argument, with code and argument preloaded.
  std::shared_ptr<Zvec_KernelInfo> incrementStep(const ZvecMem& target) {
    // The code image made below carries this name, which is how the launch finds the function.
    zvec_host::registerKernel("increment", [](KernelCall& call) { ++call.buffer<uint32_t>(0, 1)[0]; });
    const std::vector<uint8_t> image = zvec_host::makeCodeImage("increment");
    mCode = dram(image.size());
    std::copy(image.begin(), image.end(), static_cast<uint8_t*>(mCode->getVA()));
    // Both the code and the argument table need an MPU region, since copies read them from DRAM;
    // word() declares the one for the table.
    mMpu.push_back({mCode->getPA(), image.size()});
    mTable = word(target->getPA());

    auto step = std::make_shared<Zvec_KernelInfo>();
    step->knl_inst_mem = mSession.itcmAlloc(0, image.size());
    step->arg_tbl_mem = mSession.l1Alloc(0, kWord, "");
    // The launch uses none of these memories, so they share one allocation of size zero.
    step->private_mem = step->local_mem = step->rv55_stack_mem = step->const_pool_mem = step->osg_mem =
        mSession.l1Alloc(0, 0, "");
    step->globalOffset = kZeros;
    step->globalSize = step->localSize = kOnes;
    step->groupCount = {1, 1, 1};
    // The work group is 1 x 1 x 1, so its area and all the reciprocals are 1 too. A test that
    // changes one of these fields makes them disagree.
    step->invLocalSize = {1, 1, 1};
    step->localArea = 1;
    step->invLocalArea = 1;
    step->pldEdma = std::make_shared<DmaTaskInfo>();
    step->pldGlsu = std::make_shared<DmaTaskInfo>();
    // Code travels by EDMA and the argument by GLSU, so that a test can drop or move one preload
    // and keep the other.
    step->pldEdma->addDescInfo(copyRecord(mCode, step->knl_inst_mem, image.size()));
    step->pldGlsu->addDescInfo(copyRecord(mTable, step->arg_tbl_mem, kWord));
    return step;
  }

  // The order of these members matters, as they are initialized from top to bottom. The command
  // and mTcm need the session, mMpu needs the address of mTcm, and word() appends to mMpu, so the
  // three words must come after it.
  Session mSession;
  DeviceCmd mCmd{&mSession};
  bool mBuilt = false;
  const ZvecMem mTcm = mSession.tcmAlloc(0, kWord, "");
  // The TCM region covers 256 bytes, twice what a subcommand declares. An access just past the
  // declared 128 bytes is therefore caught by the declaration and not by the region.
  std::vector<ZvecEngine::MpuData> mMpu = {{mTcm->getPA(), 2 * kTcmSize}};
  const ZvecMem mIn = word(7), mBetween = word(0), mOut = word(0);
  // Keep the code and the argument table of the latest launch allocated until the run, because
  // freed memory makes a run fail.
  ZvecMem mCode, mTable;
};

TEST_F(DeviceCommands, FollowDependenciesByIdAndReadTheirBuffersAfreshOnEveryRun) {
  add(40, {copyStep(mIn, mTcm)});
  add(10, {copyStep(mTcm, mOut)}, {40});
  // The second round changes only the input word. Getting 8 shows that the built command reads its
  // buffers at each run and did not keep the 7.
  for (const uint32_t value : {7, 8}) {
    wordOf(mIn) = value;
    ASSERT_TRUE(run());
    EXPECT_EQ(wordOf(mOut), value);
  }
}

TEST_F(DeviceCommands, ALostDependencyGivesWrongBytes) {
  add(0, {copyStep(mIn, mBetween)});
  // Names no dependency on subcommand 0, so it must not see the 7 written there. The run itself
  // succeeds, and only the bytes show the mistake.
  add(1, {copyStep(mBetween, mOut)});
  ASSERT_TRUE(run());
  EXPECT_EQ(wordOf(mOut), 0u);
}

TEST_F(DeviceCommands, AnIndexInPlaceOfAnIdFails) {
  add(40, {});
  // The other subcommand has index 0 but id 40, so 0 matches nothing.
  add(41, {}, {0});
  expectFailure("a dependency names no subcommand");
}

TEST_F(DeviceCommands, MembersOfAPackCannotWaitForEachOther) {
  DeviceSubCmd* first = add(0, {});
  // Subcommand 1 waits for 0 to finish, while the pack requires both to run together.
  mCmd.setDependencyPack(first, add(1, {}, {0}));
  expectFailure("wait for each other");
}

TEST_F(DeviceCommands, L1AndTheTcmOfAnotherContextAreNotShared) {
  const ZvecMem l1 = mSession.l1Alloc(0, kWord, "");
  add(0, {copyStep(mIn, l1), copyStep(mIn, mTcm)});
  // The dependency ensures that the first subcommand has finished, so a missing 7 can only come
  // from L1 and the other TCM context not being shared.
  add(1, {copyStep(l1, mBetween), copyStep(mTcm, mOut)}, {0})->setParam(dravix_subcmd_param_type::kVlmContextId, 1);
  ASSERT_TRUE(run());
  // What the fresh memories hold is left open; it just must not be the 7.
  EXPECT_NE(wordOf(mBetween), 7u);
  EXPECT_NE(wordOf(mOut), 7u);
}

// So a run that leaves out a preload cannot live on what an earlier run left there.
TEST_F(DeviceCommands, OnChipBytesDoNotOutliveTheirRun) {
  const ZvecMem l1 = mSession.l1Alloc(0, kWord, "");
  // The word passes through L1 and then TCM, so a 7 at the end proves that both held it during
  // this run.
  add(0, {copyStep(mIn, l1), copyStep(l1, mTcm), copyStep(mTcm, mBetween)});
  ASSERT_TRUE(run());
  ASSERT_EQ(wordOf(mBetween), 7u);

  DeviceCmd later(&mSession);
  const ZvecMem fromTcm = word(0);
  addTo(later, 0, {copyStep(l1, mOut), copyStep(mTcm, fromTcm)});
  // run() builds and runs only mCmd, so the second command does this for itself.
  later.build();
  ASSERT_TRUE(later.runAsync() && later.wait());
  EXPECT_NE(wordOf(mOut), 7u);
  EXPECT_NE(wordOf(fromTcm), 7u);
}

TEST_F(DeviceCommands, APackMeetsOnItsSemaphores) {
  // Neither member can finish alone. The second puts 7 in TCM and wakes 3, the first copies it to
  // mOut and wakes 4, and the second then copies it on to mBetween. Run one after the other, the
  // first would wait forever.
  DeviceSubCmd* reader = add(0, {waitStep(3), copyStep(mTcm, mOut), wakeStep(4)});
  mCmd.setDependencyPack(reader, add(1, {copyStep(mIn, mTcm), wakeStep(3), waitStep(4), copyStep(mOut, mBetween)}));
  ASSERT_TRUE(run());
  EXPECT_EQ(wordOf(mBetween), 7u);
}

TEST_F(DeviceCommands, AWrongSemaphoreIdFailsAtOnce) {
  // About 46 days, so the test can only end if the platform notices that the wait is hopeless.
  const zvec_host::ScopedSetting forEver("timeout_ms", "4000000000");
  DeviceSubCmd* reader = add(0, {waitStep(3), copyStep(mIn, mOut)});
  // The partner wakes 2 and is then done, which leaves nobody to wake 3.
  mCmd.setDependencyPack(reader, add(1, {wakeStep(2)}));
  expectFailure("subcommand 0, step 0: nothing is left that could wake semaphore 3");
  EXPECT_EQ(wordOf(mOut), 0u);
}

TEST_F(DeviceCommands, AFailingMemberEndsTheWaitsOfItsPack) {
  const zvec_host::ScopedSetting forEver("timeout_ms", "4000000000");
  DeviceSubCmd* waiter = add(0, {waitStep(99)});
  // Id 255 counts as never assigned, so this member fails. The other one waits for 99 and must be
  // released by that failure, not by the timeout.
  mCmd.setDependencyPack(waiter, add(1, {wakeStep(255)}));
  expectFailure("a semaphore was never given its id");
}

TEST_F(DeviceCommands, AnOutsideSemaphoreIsACounterWithATimeout) {
  const zvec_host::ScopedSetting brief("timeout_ms", "1");
  add(0, {waitStep(30)});
  // Posted before anyone waits, so the count has to be kept until the run. The first run uses it
  // up, and the second finds nothing and times out.
  zvec_host::postSemaphore(30);
  EXPECT_TRUE(run());
  expectFailure("semaphore 30 was not woken within 1 ms");
}

TEST_F(DeviceCommands, AShortWindowCannotSpillIntoItsParent) {
  const zvec_host::LogCapture log;
  SubCmdInfo info;
  // The window is 3 bytes long and the copy 4. The fourth byte would still lie in mOut, so the
  // check must go by the window and not by its parent.
  EXPECT_NE(fill({copyStep(mIn, mSession.subMemAlloc(mOut, 0, kWord - 1, "window"))}, info), 0);
  EXPECT_TRUE(log.contains("does not lie in Memory(name:window"));
  EXPECT_NE(fill({copyStep(nullptr, mOut)}, info), 0);
}

TEST_F(DeviceCommands, FreedMemoryFailsTheRun) {
  ZvecMem brief = word(1);
  add(0, {copyStep(brief, mOut)});
  // The subcommand is already filled and keeps no hold on the memory, so the mistake can only show
  // up at the run.
  brief.reset();
  expectFailure("do not lie in any one memory");
}

TEST_F(DeviceCommands, UndeclaredTcmFailsTheRun) {
  // The word starts at offset 127 and ends at 131, past the declared 128 bytes but inside the
  // 256-byte region.
  add(0, {copyStep(mIn, mSession.tcmAlloc(kTcmSize - 1, kWord, ""))});
  expectFailure("beyond the TCM that the subcommand declared");
}

TEST_F(DeviceCommands, AKernelRunsFromWhatWasPreloaded) {
  add(0, {incrementStep(mIn)});
  ASSERT_TRUE(run());
  EXPECT_EQ(wordOf(mIn), 8u);
}

TEST_F(DeviceCommands, AMissingCodePreloadFailsTheRun) {
  const auto launch = incrementStep(mIn);
  // Without this task nothing brings the code into instruction memory, while the argument still
  // arrives.
  launch->pldEdma.reset();
  add(0, {launch});
  expectFailure("the instruction memory holds no code");
}

TEST_F(DeviceCommands, AMissingArgumentPreloadFailsTheRun) {
  const auto launch = incrementStep(mIn);
  launch->pldGlsu.reset();
  add(0, {launch});
  expectFailure("Failure in subcommand 0");
  // The input is unchanged, so the kernel did not increment it.
  EXPECT_EQ(wordOf(mIn), 7u);
}

TEST_F(DeviceCommands, PartlyOverwrittenCodeFailsTheRun) {
  const auto launch = incrementStep(mIn);
  // Replaces one word 16 bytes into the image and leaves the start as it was, so the memory counts
  // as holding damaged code and not as holding none.
  launch->pldGlsu->addDescInfo(copyRecord(mOut, mSession.itcmAlloc(16, kWord), kWord));
  add(0, {launch});
  expectFailure("the code in the instruction memory is damaged");
}

// A copy may do the GLSU preloads of the launch behind it, which then runs once it has waited for the copy.
TEST_F(DeviceCommands, ACopyDoesThePreloadsOfALaunchThatWaitsForIt) {
  for (const bool waits : {true, false}) {
    const auto launch = incrementStep(mIn);
    const auto copy = std::static_pointer_cast<Zvec_CopyInfo>(copyStep(mIn, mOut));
    // Moves the task and leaves the launch without one, so the argument is loaded once, by the
    // copy.
    copy->pldGlsuNext = std::exchange(launch->pldGlsu, nullptr);
    launch->waitFlag = waits;
    const zvec_host::LogCapture log;
    SubCmdInfo info;
    // Filling must succeed exactly when the launch waits, and the message below must appear
    // exactly when it does not.
    EXPECT_EQ(fill({copy, launch}, info) == 0, waits);
    EXPECT_EQ(log.contains("a copy carries the preloads of a launch that does not wait for it"), !waits) << log.text();
  }
  // Nor may the preloads ride on a copy that no launch follows.
  const auto carrier = [&] {
    const auto copy = std::static_pointer_cast<Zvec_CopyInfo>(copyStep(mIn, mOut));
    // Takes the preloads from a launch that is then dropped, so the copy carries them for nobody.
    copy->pldGlsuNext = std::exchange(incrementStep(mIn)->pldGlsu, nullptr);
    return copy;
  };
  const auto waitingCopy = copyStep(mIn, mBetween);
  // The copy behind the carrier does wait, so what is missing is a launch and not the wait.
  waitingCopy->waitFlag = true;
  // In the first list nothing follows the carrier; in the second another copy does.
  for (const std::vector<Step>& steps : {std::vector<Step>{carrier()}, std::vector<Step>{carrier(), waitingCopy}}) {
    const zvec_host::LogCapture log;
    SubCmdInfo info;
    EXPECT_NE(fill(steps, info), 0) << steps.size();
    EXPECT_TRUE(log.contains("a copy carries the preloads of a launch that does not wait for it")) << log.text();
  }
}

TEST_F(DeviceCommands, ALaunchIsFilledOnlyWithSizesThatAgreeWithItsWorkGroupAndItsStack) {
  // Each row spoils one property of an otherwise valid launch and names the complaint expected for
  // it. The area of 2, for instance, contradicts a work group of 1 x 1 x 1.
  const struct {
    const char* change;
    std::function<void(Zvec_KernelInfo&)> apply;
    const char* cause;
  } kCases[] = {
      {"reciprocal", [](Zvec_KernelInfo& k) { k.invLocalSize[2] = 0; }, "a reciprocal of the work-group size"},
      {"area", [](Zvec_KernelInfo& k) { k.localArea = 2; }, "the work-group's area"},
      {"area's reciprocal", [](Zvec_KernelInfo& k) { k.invLocalArea = 0.5f; }, "the work-group's area"},
      {"stack", [&](Zvec_KernelInfo& k) { k.rv55_stack_mem = mSession.l1Alloc(0, 64, ""); }, "stack size"},
  };
  for (const auto& row : kCases) {
    // A new launch for every row, so that the changes do not add up.
    const auto launch = incrementStep(mIn);
    row.apply(*launch);
    const zvec_host::LogCapture log;
    SubCmdInfo info;
    EXPECT_NE(fill({launch}, info), 0) << row.change;
    EXPECT_TRUE(log.contains(row.cause)) << row.change << ": " << log.text();
  }
}

// Fields that only a device reads: a record that would mislead it is refused before anything runs.
TEST_F(DeviceCommands, CopyRecordsThatADeviceWouldMisreadCannotBeFilled) {
  const Shape word{{kWord, 1, 1, 1}, {kWord, kWord, kWord}};
  // With an element size above zero this is a plain copy of one word; the rows below each spoil it
  // in their own way.
  const auto glsuCopy = [&](uint32_t elementSize) {
    auto record = std::make_shared<GlsuDescInfoCopy>();
    record->srcMemory = mIn, record->dstMemory = mOut, record->elementSize = elementSize;
    record->srcShape = record->dstShape = {word, kWord};
    return record;
  };
  const struct {
    const char* cause;
    std::function<std::shared_ptr<DmaDescInfo>()> make;
    bool onTheEdma = false;
  } kCases[] = {
      {"a fill's shape is not its destination's",
       [&] {
         // The source shape has two rows and the destination one, a mismatch that a fill must not
         // have.
         auto fill = std::make_shared<EdpaDescInfoType0>();
         fill->mode = EdpaDescInfoType0::Mode::kFill;
         fill->dst = {{mOut}, word};
         fill->src = {{}, Shape{{kWord, 2, 1, 1}, word.pitch}};
         return fill;
       },
       true},
      {"a GLSU record has no element size", [&] { return glsuCopy(0); }},
      {"a preload moves nothing",
       [&] {
         // Marked as a preload but with a count of 0 in its second dimension, so there is nothing
         // to move.
         auto preload = glsuCopy(1);
         preload->dataFlagA = false, preload->preloadFlag = true, preload->srcShape.size[1] = 0;
         return preload;
       }},
      {"a private preload misses lanes",
       [&] {
         auto spread = glsuCopy(2);
         spread->dataFlagA = false, spread->borders.right = KernelCall::kLanes - 2;
         return spread;
       }},
  };
  for (const auto& row : kCases) {
    auto step = std::make_shared<Zvec_CopyInfo>();
    // A reference to the pointer itself, so the assignment below puts the task into the step on
    // the chosen engine.
    auto& task = row.onTheEdma ? step->pldEdma : step->pldGlsu;
    task = std::make_shared<DmaTaskInfo>();
    task->addDescInfo(row.make());
    const zvec_host::LogCapture log;
    SubCmdInfo info;
    EXPECT_NE(fill({step}, info), 0) << row.cause;
    EXPECT_TRUE(log.contains(row.cause)) << log.text();
  }
}

TEST_F(DeviceCommands, AnAddressOutsideTheMpuRegionsFailsTheRun) {
  // Allocated without word(), so no region covers it although the memory exists.
  const ZvecMem foreign = dram(kWord);
  add(0, {incrementStep(foreign)});
  expectFailure("outside the MPU regions");
  EXPECT_EQ(wordOf(foreign), 0u);
}

// A copy is held to the regions as a kernel is, on either side and in TCM too.
enum class Outside { kSource, kDestination, kTcm };

// Adds the parameter to the fixture, so each case starts with a new session and a region list of
// its own.
class CopyOutsideTheMpuRegions : public DeviceCommands, public testing::WithParamInterface<Outside> {};

TEST_P(CopyOutsideTheMpuRegions, FailsTheRunAndWritesNothing) {
  const ZvecMem foreign = dram(kWord);
  wordOf(foreign) = 9;
  switch (GetParam()) {
    case Outside::kSource: add(0, {copyStep(foreign, mOut)}); break;
    case Outside::kDestination: add(0, {copyStep(mIn, foreign)}); break;
    case Outside::kTcm: {
      // Shrinks the TCM region to its first 4 bytes, so the word at offset 4 is outside it but
      // still within the declared TCM. This must come before add(), which writes the regions into
      // the subcommand.
      mMpu.front().size = kWord;
      const ZvecMem beyondTheRegion = mSession.tcmAlloc(kWord, kWord, "");
      add(0, {copyStep(mIn, beyondTheRegion), copyStep(beyondTheRegion, mOut)});
      break;
    }
  }
  expectFailure("outside the MPU regions");
  // These two checks serve all three cases. A copy from the foreign word would leave 9 in mOut, a
  // copy into it would turn its 9 into 7, and the detour through TCM would bring 7 to mOut.
  EXPECT_EQ(wordOf(foreign), 9u);
  EXPECT_EQ(wordOf(mOut), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sides, CopyOutsideTheMpuRegions,
                         testing::Values(Outside::kSource, Outside::kDestination, Outside::kTcm));

}  // namespace
}  // namespace zvec_test
