// What finalisation decides, and how it fails.
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/batches.h"
#include "support/fresh_process.h"
#include "support/kernels.h"

namespace zvec_test {
namespace {

using namespace zvec_host;
using testing::HasSubstr;

// All eight bytes are 1, so the bytes that a fill wrote stand out from the 3s of mSrc whatever the
// byte order.
constexpr uint64_t kCpuPattern = 0x0101010101010101;  // too long for the engines

// The cases work on the fixture's mBatch, which finalize() and run() act on. A case that needs
// several batches puts a new one into mBatch for each attempt, because a batch that was finalised,
// or that failed for good, takes no more commands. What was decided is then read from the returned
// code, from the batch queries, from the log or from the calls made during a run.
class FinalizeTest : public BatchTest {
 protected:
  // The body does nothing, so what finalisation decides about such a kernel comes from its
  // description alone: its sizes, its flags and its parameters.
  Kernel idleKernel(const KernelDescription& description = {.name = "idle"}) {
    return makeKernel(mContext, description, [](KernelCall&, const Offsets&) {});
  }

  // The result of finalising a new batch that launches `kernel`.
  cl_int finalizeLaunchOf(cl_kernel kernel) {
    // The new batch stays in mBatch, so a later isFinalized() or query is about this launch and
    // not about the one before it.
    mBatch = makeBatch(mContext);
    recordLaunch(mBatch, kernel);
    return finalize();
  }

  bool isFinalized() { return query<cl_bool>(clGetBatchInfoQBX, mBatch, CL_BATCH_FINALIZED_QBX); }
  // Calls the API directly and hands back its code, so that a batch that no longer records can be
  // told from one that does. It names no wait list and asks for no event.
  cl_int tryRecord() { return clBatchCopyBufferQBX(mBatch, mSrc, mDst, 0, 0, 16, 0, nullptr, nullptr, nullptr); }

  const Buffer mSrc = bufferWith(Bytes(16, 3));
  const Buffer mDst = buffer(16);
};

// An empty batch is not given a second chance: after the failure it neither records nor runs, so a
// caller cannot add the missing command and try again. Compare the exception below, after which
// recording goes on.
TEST_F(FinalizeTest, AnEmptyBatchFailsForGood) {
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(tryRecord(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(run(), CL_INVALID_SCHEDULER_QBX);
}

TEST_F(FinalizeTest, ASecondFinalisationDoesNoHarm) {
  ASSERT_CL(tryRecord());
  EXPECT_FALSE(isFinalized());
  // Running too early is refused without spoiling the batch, which is why the finalisation on the
  // next line still succeeds.
  EXPECT_EQ(run(), CL_INVALID_SCHEDULER_QBX);
  ASSERT_CL(finalize());
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_TRUE(isFinalized());
  // The refused second finalisation has left the first one in force, and the copy really runs.
  ASSERT_CL(run());
  EXPECT_EQ(read(mDst), read(mSrc));
}

TEST_F(FinalizeTest, AnExceptionLeavesItRecordingAndTheNextAttemptFailsIt) {
  recordCopy(mBatch, mSrc, buffer(16, kInL1), 16);
  // Makes the allocation step fail. That comes back as CL_OUT_OF_RESOURCES, unlike the scheduler
  // error of a batch that is refused.
  const Failure failure(kAllocationStep);
  EXPECT_EQ(finalize(), CL_OUT_OF_RESOURCES);
  EXPECT_CL(tryRecord());
  // The batch still took a command after the exception, but a second finalisation does not start
  // afresh: it fails, and from then on recording is refused too.
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(tryRecord(), CL_INVALID_SCHEDULER_QBX);
}

// Each row finalises one copy and looks in the calls of its run for the subcommand that was
// created. EDMA is the outcome when the copy names it, the target is not in L1, the batch does not
// ask for the vector engine, and the setting is not 1. A batch that asks for EDMA but cannot run
// there is refused rather than moved.
TEST_F(FinalizeTest, TheCommandsAndTheSettingsChooseTheEngine) {
  constexpr auto kEdma = "createSubCmd(4)", kZvec = "createSubCmd(6)";
  const struct {
    cl_uint engine;
    cl_mem_flags target;
    cl_ulong subcmdType;
    // The value of kRunCopiesOnZvec. With 1, even a batch that asks for EDMA goes to the vector
    // engine, but a copy that EDMA could not do stays refused, as the last row shows. With 2, the
    // automatic choice is still EDMA.
    uint32_t copiesOnZvec;
    const char* expected;  // null when the batch is refused
  } kCases[] = {
      {CL_DMA_EDMA, kInTcm, CL_BATCH_SUBCMD_AUTO_QBX, 0, kEdma},
      {CL_DMA_EDMA, kInTcm, CL_BATCH_SUBCMD_EDMA_QBX, 0, kEdma},
      {CL_DMA_EDMA, kInTcm, CL_BATCH_SUBCMD_ZVEC_QBX, 0, kZvec},
      {CL_DMA_EDMA, kInTcm, CL_BATCH_SUBCMD_EDMA_QBX, 1, kZvec},
      {CL_DMA_EDMA, kInTcm, CL_BATCH_SUBCMD_AUTO_QBX, 2, kEdma},
      {CL_DMA_EDMA, kInL1, CL_BATCH_SUBCMD_AUTO_QBX, 0, kZvec},
      {CL_DMA_GLSU, kInTcm, CL_BATCH_SUBCMD_AUTO_QBX, 0, kZvec},
      {CL_DMA_EDMA, kInL1, CL_BATCH_SUBCMD_EDMA_QBX, 0, nullptr},
      {CL_DMA_GLSU, kInTcm, CL_BATCH_SUBCMD_EDMA_QBX, 1, nullptr},
  };
  for (const auto& row : kCases) {
    // The distance from the start of the array is the index of the row, which names it in a
    // failure.
    SCOPED_TRACE(&row - kCases);
    const ScopedSetting setting(ConfigKey::kRunCopiesOnZvec, row.copiesOnZvec);
    mBatch = makeBatch(mContext);
    ASSERT_CL(clSetBatchPropertyQBX(mBatch, CL_BATCH_SUBCMD_TYPE_QBX, row.subcmdType));
    recordCopy(mBatch, mSrc, buffer(16, row.target), 16, {.engine = row.engine});
    ASSERT_EQ(finalize(), row.expected != nullptr ? CL_SUCCESS : CL_INVALID_SCHEDULER_QBX);
    if (row.expected == nullptr) continue;

    // Made after finalisation, so the calls that it takes are those of the run.
    CallRecorder calls;
    ASSERT_CL(run());
    EXPECT_THAT(calls.take(), testing::Contains(row.expected));
  }
}

// The vector engine is told whether every kernel of the batch can tell it about GTCL, and whether any uses it.
TEST_F(FinalizeTest, TheEngineLearnsHowTheKernelsUseGtcl) {
  const Kernel plain = idleKernel({.name = "plain"});
  const Kernel user = idleKernel({.name = "user", .usesGtcl = true});
  // A compiler binary stands for the kernels that cannot tell the engine about GTCL.
  const Kernel compiled =
      makeKernel(mContext, {.name = "compiled"}, Toolchain::kCompilerBinary, [](KernelCall&, const Offsets&) {});
  const struct {
    std::vector<cl_kernel> kernels;
    // The argument is a sum: 16 when every kernel of the batch can tell, and 32 when one of them
    // uses GTCL. So {plain, user} gives 16 + 32 = 48, while {user, compiled, plain} loses the 16
    // because of the compiled kernel and gives 32.
    const char* expected;
  } kCases[] = {
      {{plain}, "fillDesc(16)"},
      {{plain, user}, "fillDesc(48)"},
      {{compiled}, "fillDesc(0)"},
      {{user, compiled, plain}, "fillDesc(32)"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(&row - kCases);
    mBatch = makeBatch(mContext);
    for (const cl_kernel kernel : row.kernels) recordLaunch(mBatch, kernel);
    ASSERT_CL(finalize());
    CallRecorder calls;
    ASSERT_CL(run());
    EXPECT_THAT(calls.take(), testing::Contains(row.expected));
  }
}

// All three commands have to fall to the CPU, since a mixture is refused. The two copies touch a
// buffer over host memory, and the fill has the long pattern.
TEST_F(FinalizeTest, ABatchOfCpuCopiesRunsThemAllInOrder) {
  Bytes host(16);
  const Buffer middle = makeBuffer(mContext, host.size(), CL_MEM_USE_HOST_PTR, host.data());
  const Buffer out = argumentWith("out", Bytes(16));
  // The batch is out of order, so the wait lists below are what puts the load before the fill and
  // the fill before the last copy.
  mBatch = makeBatch(mContext, CL_BATCH_OUT_OF_ORDER_EXEC_QBX);
  // The CPU drives it, whichever engine it is told to use.
  ASSERT_CL(clSetBatchPropertyQBX(mBatch, CL_BATCH_SUBCMD_TYPE_QBX, CL_BATCH_SUBCMD_ZVEC_QBX));
  const BatchEvent load = recordCopy(mBatch, mSrc, middle, 16);
  const BatchEvent fill = recordFill(mBatch, middle, kCpuPattern, 8, {.after = {load}});
  recordCopy(mBatch, middle, out, 16, {.after = {fill}});
  ASSERT_CL(finalize());
  ASSERT_CL(setBatchArg(mBatch, "out", out));
  ASSERT_CL(run());
  // The load writes sixteen 3s, the fill then puts 1s over the first eight, and the last copy
  // carries both halves out. In another order the 1s would be overwritten or would come too late.
  EXPECT_EQ(read(out), (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3}));

  const LogCapture log;
  // Setting the same buffer again, as above, was harmless. Another buffer is accepted here too,
  // and it is the run that refuses it.
  ASSERT_CL(setBatchArg(mBatch, "out", mDst));
  EXPECT_EQ(run(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_THAT(log.text(), HasSubstr("runs on the CPU"));
}

// Either command can be recorded, and it is finalisation that finds the two kinds together. The
// log tells this refusal from the others that share its code.
TEST_F(FinalizeTest, CpuCopiesCannotBeMixedWithEngineWork) {
  const LogCapture log;
  recordFill(mBatch, mSrc, kCpuPattern, 16);
  ASSERT_CL(tryRecord());
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_THAT(log.text(), HasSubstr("fall back to the CPU"));
}

TEST_F(FinalizeTest, ACpuCopyCannotWakeAnotherBatch) {
  const LogCapture log;
  const Batch waiter = makeBatch(mContext);
  // The fill is recorded into mBatch while the wait list is built, so its event belongs to another
  // batch than the copy that waits. The link itself can be recorded; the batch that would have to
  // give the signal is the one that fails.
  recordCopy(waiter, mSrc, mDst, 16, {.after = {recordFill(mBatch, mSrc, kCpuPattern, 16)}});
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  EXPECT_THAT(log.text(), HasSubstr("has no semaphores"));
}

TEST_F(FinalizeTest, WhatCannotBePlacedOrRunIsRefused) {
  constexpr uint64_t kSoftwareLogger = 1 << 2;
  // The kernel asks for 1 MiB of local memory, which is all the L1 that ReportsItsUseOfL1 counts
  // with. A lack of L1 has an error code of its own here.
  EXPECT_EQ(finalizeLaunchOf(idleKernel({.name = "greedy", .localMemorySize = 1 << 20})),
            CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX);
  EXPECT_EQ(finalizeLaunchOf(idleKernel({.name = "chatty", .otherFlags = kSoftwareLogger})), CL_INVALID_SCHEDULER_QBX);
  {
    // The block ends the setting before the next cases, which need an instance to run on.
    const ScopedSetting noInstances(ConfigKey::kKernelInstances, 0);
    EXPECT_EQ(finalizeLaunchOf(idleKernel()), CL_INVALID_SCHEDULER_QBX);
  }
  {
    const ScopedSetting strict(ConfigKey::kRefuseCodeInDram, 1);
    // The limit lies between these two sizes: 112 KiB of code can still be preloaded, while 113
    // KiB would have to stay in DRAM, which the setting forbids.
    EXPECT_CL(finalizeLaunchOf(idleKernel({.name = "fits", .codeSize = 112 << 10})));
    EXPECT_EQ(finalizeLaunchOf(idleKernel({.name = "large", .codeSize = 113 << 10})), CL_INVALID_SCHEDULER_QBX);
    {
      // The code is still preloaded when nothing else is.
      const ScopedSetting noL1Preloads(ConfigKey::kPreloadL1, 0);
      EXPECT_CL(finalizeLaunchOf(idleKernel()));
    }
    // With no preload at all even the smallest code stays in DRAM, so the strict setting, still in
    // force here, refuses it.
    const ScopedSetting noPreloads(ConfigKey::kPreload, 0);
    EXPECT_EQ(finalizeLaunchOf(idleKernel()), CL_INVALID_SCHEDULER_QBX);
  }

  mBatch = makeBatch(mContext);
  recordCopy(mBatch, mSrc, buffer(16, CL_MEM_BATCH_BINARY_USE_TCM_QBX), 16);
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
  // A finalisation that failed does not count as one, although the attempt has been made.
  EXPECT_FALSE(isFinalized());

  // Two buffers that fill the TCM's 4 MiB, and two that want a little more.
  const struct {
    size_t each;
    cl_int expected;
  } kTcmCases[] = {{2 << 20, CL_SUCCESS}, {(2 << 20) + 128, CL_INVALID_SCHEDULER_QBX}};
  for (const auto& row : kTcmCases) {
    mBatch = makeBatch(mContext);
    // The size of the buffers counts and not the 16 bytes copied into them. With 128 bytes more in
    // each, the pair needs 256 bytes more than there are.
    for (int i = 0; i < 2; ++i) recordCopy(mBatch, mSrc, buffer(row.each, kInTcm), 16);
    EXPECT_EQ(finalize(), row.expected) << row.each;
  }

  // Other batches find a TCM buffer by its name.
  mBatch = makeBatch(mContext);
  recordCopy(mBatch, mSrc, makeBuffer(mContext, 16, kInTcm, nullptr, ""), 16);
  EXPECT_EQ(finalize(), CL_INVALID_VALUE);
}

// A local argument takes in L1 the size that it was set to, so a launch whose local argument was never set cannot be
// placed, whether it is recorded or enqueued.
TEST_F(FinalizeTest, ALaunchWithALocalArgumentNeverSetIsRefused) {
  // A process of its own gives a log that holds these launches and nothing else, so that the lines
  // can be counted below.
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors | kLogWarnings}}, [&] {
    const Kernel kernel = idleKernel({.name = "unset", .parameters = {global("data"), local("scratch")}});
    // Sets the first argument and leaves "scratch" alone, whose size is then 0.
    setArgs(kernel, buffer(64));
    EXPECT_EQ(clEnqueueTask(mQueue, kernel, 0, nullptr, nullptr), CL_INVALID_SCHEDULER_QBX);
    EXPECT_EQ(finalizeLaunchOf(kernel), CL_INVALID_SCHEDULER_QBX);
    EXPECT_FALSE(isFinalized());

    // The same kernel object becomes usable in both ways once the size is known, so the refusals
    // above have left nothing behind in it.
    ASSERT_CL(setArg(kernel, 1, LocalMemory{64}));
    EXPECT_CL(clEnqueueTask(mQueue, kernel, 0, nullptr, nullptr));
    EXPECT_CL(clFinish(mQueue));
    EXPECT_CL(finalizeLaunchOf(kernel));
  });
  // One line comes from the enqueued launch and one from the finalisation. The two attempts after
  // the argument was set add no failure.
  EXPECT_EQ(countOf(log, ":unset:larg_0_0, size=0\n"), 2u);
  EXPECT_EQ(countOf(log, "fail to allocate L1 memory for "), 2u);
}

TEST_F(FinalizeTest, ReportsItsUseOfL1) {
  // The two system parts add up: 1024 + 2048 = 3072, the system peak expected below.
  const ScopedSetting rv(ConfigKey::kSystemRvL1Size, 1024), driver(ConfigKey::kSystemDriverL1Size, 2048);
  const Kernel kernel = idleKernel({.name = "idle", .parameters = {fastGlobal("tile")}, .localMemorySize = 8192});
  setArgs(kernel, buffer(4096, kInL1));
  ASSERT_CL(finalizeLaunchOf(kernel));

  const auto peak = [&](cl_batch_info_qbx param) { return query<cl_ulong>(clGetBatchInfoQBX, mBatch, param); };
  EXPECT_EQ(peak(CL_BATCH_L1_PEAK_USER_QBX), 4096u);
  EXPECT_EQ(peak(CL_BATCH_L1_PEAK_SYSTEM_QBX), 3072u);
  // The kernel's share need not equal its local memory to the byte. What it takes beyond that is
  // missing from the free part, so both checks allow the same 256 bytes.
  EXPECT_NEAR(peak(CL_BATCH_L1_PEAK_KERNEL_QBX), 8192, 256);
  EXPECT_NEAR(peak(CL_BATCH_L1_PEAK_FREE_QBX), (1 << 20) - 4096 - 3072 - 8192, 256);
}

// The two copies write different halves of mDst and neither waits for the other, so out of order
// they can become one step. The launch waits for both and stays a step of its own.
TEST_F(FinalizeTest, MergedCopiesShareAStep) {
  const auto stepIds = [&](uint32_t merge, cl_batch_flags_qbx flags = CL_BATCH_OUT_OF_ORDER_EXEC_QBX) {
    const ScopedSetting setting(ConfigKey::kMergeCopies, merge);
    mBatch = makeBatch(mContext, flags);
    const BatchEvent first = recordCopy(mBatch, mSrc, mDst, 8),
                     second = recordFill(mBatch, mDst, 0, 8, {.dstOffset = 8});
    recordLaunch(mBatch, idleKernel(), 1, {.after = {first, second}});
    EXPECT_CL(finalize());
    std::vector<std::string> ids = queryNames(mBatch, CL_BATCH_COMMAND_NAMES_QBX);
    EXPECT_EQ(ids.size(), 3u);
    // Leaves the last colon and the step id after it. Merged copies end in the same id, and the
    // set keeps it once, so its size is the number of steps.
    for (std::string& name : ids) name.erase(0, name.rfind(':'));
    return std::set(ids.begin(), ids.end());
  };
  EXPECT_EQ(stepIds(0).size(), 3u);
  EXPECT_EQ(stepIds(1).size(), 2u);
  // In order, the second copy waits for the first.
  EXPECT_EQ(stepIds(1, CL_BATCH_RESERVED_FLAGS_QBX | CL_BATCH_NO_INDEX_TABLES_QBX).size(), 3u);
}

// A launch, a copy of its result, and three copies that need nothing, one of them on the GLSU.
TEST_F(FinalizeTest, TheDescriptorFlagsChooseTheOrderOfTheSteps) {
  // These flags must not change the order, so each order is expected both with them and without.
  constexpr cl_batch_flags_qbx kOtherFlags = CL_BATCH_RESERVED_FLAGS_QBX | CL_BATCH_NO_INDEX_TABLES_QBX;
  constexpr cl_batch_flags_qbx kDmaFirst = CL_BATCH_OUT_OF_ORDER_EXEC_QBX | CL_BATCH_PRIORITY_DMA_BIAS_QBX;
  using Order = std::vector<std::string>;
  const Order kRecorded{"early", "launch", "result", "glsu", "late"};
  // The launch and the copy that depends on it come first, and the copies that need nothing follow
  // as they were recorded.
  const Order kAroundLaunches{"launch", "result", "early", "glsu", "late"};
  // With the bias the independent copies go before the launch, grouped by engine: "late" overtakes
  // "glsu", which was recorded before it.
  const Order kEngines{"early", "late", "glsu", "launch", "result"};
  const struct {
    cl_batch_flags_qbx flags;
    const Order& order;
  } kCases[] = {
      {0, kRecorded},
      {kOtherFlags, kRecorded},
      {CL_BATCH_OUT_OF_ORDER_EXEC_QBX, kAroundLaunches},
      {CL_BATCH_OUT_OF_ORDER_EXEC_QBX | kOtherFlags, kAroundLaunches},
      {kDmaFirst, kEngines},
      {kDmaFirst | kOtherFlags, kEngines},
  };
  // Merged copies would share a step, and their places in the order could no longer be told apart.
  const ScopedSetting unmerged(ConfigKey::kMergeCopies, 0);
  const Kernel kernel = idleKernel();
  for (const auto& [flags, order] : kCases) {
    SCOPED_TRACE(flags);
    mBatch = makeBatch(mContext, flags);
    recordCopy(mBatch, mSrc, buffer(16), 16, {.name = "early"});
    const BatchEvent launch = recordLaunch(mBatch, kernel, 1, {.name = "launch"});
    recordCopy(mBatch, mSrc, buffer(16), 16, {.after = {launch}, .name = "result"});
    recordCopy(mBatch, mSrc, buffer(16), 16, {.name = "glsu", .engine = CL_DMA_GLSU});
    recordCopy(mBatch, mSrc, buffer(16), 16, {.name = "late"});
    ASSERT_CL(finalize());
    Order names;
    for (const std::string& name : queryNames(mBatch, CL_BATCH_COMMAND_NAMES_QBX)) {
      // The command's own name lies between the first two colons, whether or not a kernel's name
      // stands before them. Both ":early:3:0" and "idle:launch:1:2" are cut correctly, to "early"
      // and "launch".
      const size_t start = name.find(':') + 1;
      names.push_back(name.substr(start, name.find(':', start) - start));
    }
    EXPECT_EQ(names, order);
  }
}

TEST_F(FinalizeTest, TheLogSaysWhereEachLaunchFindsItsCode) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors | kLogWarnings | kLogInformation}}, [&] {
    // Two kernels of 50 KiB fit side by side, so the launches alternate between two places: "a" is
    // reported in the first and "b" in the second. The size in the log is 50 * 1024 = 51200.
    for (const char* name : {"a", "b", "c"}) recordLaunch(mBatch, idleKernel({.name = name, .codeSize = 50 << 10}));
    // At 120 KiB this one is over the 112 KiB that can be preloaded. Without the strict setting it
    // is not refused but runs from DRAM, with a warning.
    recordLaunch(mBatch, idleKernel({.name = "d", .codeSize = 120 << 10}));
    ASSERT_CL(finalize());
  });
  EXPECT_THAT(log, testing::ContainsRegex(
                       "preload=Y, location=ITCM\\(Ping\\), +addr=0x *[0-9a-f]+, size=51200, kernel_name=a"));
  EXPECT_THAT(log, testing::ContainsRegex("preload=Y, location=ITCM\\(Pong\\),[^\n]*ndr_name=b:auto_suffix_name_1"));
  EXPECT_THAT(log, testing::ContainsRegex(
                       "RT_WARNING[^\n]*preload=N, location=DRAM\\(performance drop\\),[^\n]*kernel_name=d"));
  EXPECT_THAT(log, HasSubstr("zvecBatchInfo->cmd_infos[0](CL_COMMAND_NDRANGE_KERNEL)->knl_inst_mem is not at any"));
}

// The debug folders are made only where the settings ask for them.
TEST_F(FinalizeTest, MakesNoFolderOfItsOwnAccord) {
  using enum ConfigKey;
  // Set to 0 one by one, so that the result does not hang on the values that these settings would
  // have otherwise.
  const Settings noDebugOutput{{kDumpProgramInfo, 0},     {kDebugInfo, 0},      {kPrintKernelCode, 0},
                               {kPrintKernelAssembly, 0}, {kPrintKernelElf, 0}, {kOptimiserDebugBits, 0}};
  runInFreshProcess(noDebugOutput, [&] {
    std::string folder = (std::filesystem::temp_directory_path() / "zvec_cwd_XXXXXX").string();
    // mkdtemp writes the real name over the Xs in place, so the string must be writable and holds
    // the folder's path afterwards.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path before = std::filesystem::current_path();
    // A debug folder with a relative path would appear in the current directory, which is now new
    // and empty.
    std::filesystem::current_path(folder);
    recordCopy(mBatch, mSrc, mDst, 16);
    recordLaunch(mBatch, idleKernel());
    EXPECT_CL(finalize());
    EXPECT_CL(run());
    // Go back first, since the folder is removed below and should not be the current directory
    // then.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
  });
}

// Runs the body to its end on a thread with a stack of 256 KiB. The thread gets a pointer to the
// parameter, which stays valid because the thread is joined before this returns. A failed ASSERT
// in here leaves this function only, and the calling test goes on.
void runOnSmallStack(std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 << 10), 0);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes; the body travels through the void pointer instead.
  const auto start = [](void* function) -> void* {
    (*static_cast<std::function<void()>*>(function))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Every command waits for the one before it, so a walk along the dependencies that recursed would
// go some ten thousand calls deep. With 256 KiB of stack that leaves about 26 bytes for a call,
// which is too little for any frame chain of that depth.
TEST_F(FinalizeTest, AChainOfTenThousandCommandsNeedsLittleStack) {
  constexpr uint32_t kRounds = 5000;
  const Kernel increment = makeKernel(mContext, {.name = "increment", .parameters = {global("from"), global("to")}},
                                      [](KernelCall& call, const Offsets& at) {
                                        call.buffer<uint32_t>(at[1], 1)[0] = call.buffer<uint32_t>(at[0], 1)[0] + 1;
                                      });
  const Buffer counter = buffer(4, kBatchArgument), next = buffer(4);
  setArgs(increment, counter, next);

  runOnSmallStack([&] {
    // The batch lives inside the body, so that recording, finalising, running and destroying it
    // all happen on the small stack.
    const Batch batch = makeBatch(mContext, CL_BATCH_OUT_OF_ORDER_EXEC_QBX);
    BatchEvent last = recordFill(batch, counter, 0, 4);
    for (uint32_t i = 0; i < kRounds; ++i) {
      last = recordLaunch(batch, increment, 1, {.after = {last}});
      // Brings the result back to where the next launch reads it. Without this copy each launch
      // would read the same old value, and the counter would stop at 1.
      last = recordCopy(batch, next, counter, 4, {.after = {last}});
    }
    ASSERT_CL(clFinalizeBatchQBX(batch));
    ASSERT_CL(runBatch(mQueue, batch));
    ASSERT_CL(clFinish(mQueue));  // so that the batch is destroyed here
  });
  // The count is read as little-endian bytes: 5000 = 19 * 256 + 136, so they are 136, 19, 0 and 0.
  // One round lost or run twice would change the first.
  EXPECT_EQ(read(counter), (Bytes{kRounds % 256, kRounds / 256, 0, 0}));
}

}  // namespace
}  // namespace zvec_test
