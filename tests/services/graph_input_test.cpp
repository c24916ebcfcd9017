/*
 * Hands bad buffers, kernels, arguments, copies and launches to the scheduler and checks that they
 * are refused with the right code and log line. The fixture starts with one DRAM buffer and one
 * EDMA copy; a test makes a call and passes the result to expectRefusal, which also checks that
 * the graph still holds that one command. A launch that succeeds therefore has to come after the
 * refusals of its test. Where a call is wrong in several ways, the expected code pins down the
 * order of the checks. The last test compares error codes with their names and needs no graph.
 */
#include <functional>
#include <iterator>

#include "services/test_graph.h"
#include "zvec_host/log.h"

namespace zvec_test {
namespace {

using namespace gopt;

// A launch that is valid until a test changes it.
struct LaunchCall {
  // An event is known by its address, so the literal serves as a key that the recorded copy does
  // not use.
  EventKey event = "new";
  std::string name = "k:new";
  cl_kernel kernel = nullptr;
  uint32_t workDim = 2;
  // There are four entries although workDim is 2, so that the case with workDim = 4 still passes
  // complete arrays. The sizes divide evenly: 64 / 8 by 32 / 4 is 8 by 8 work groups.
  size_t global[4] = {64, 32, 1, 1};
  size_t local[4] = {8, 4, 1, 1};
  std::vector<EventKey> waits;
};

class GraphInput : public testing::Test {
 protected:
  GraphInput() {
    // The tests lean on both: a global argument has to match the 16 bytes of "known", and the copy
    // is command 0, whose event is already taken.
    mGraph.addBuffer("known", BufferType::kDram, 16);
    mGraph.add(edma());
  }

  // Starts from a valid launch, lets the test spoil it and submits the result, so that a refusal
  // comes from the change alone.
  ErrorCode addLaunch(const std::function<void(LaunchCall&)>& change) {
    LaunchCall call{.kernel = mKernel};
    change(call);
    const size_t offsets[4] = {};
    return mGraph.optimiser.addNdr(call.event, call.name, call.kernel, call.workDim, offsets, call.global, call.local,
                                   {.instanceId = static_cast<uint32_t>(mGraph.commands().size())}, call.waits.size(),
                                   call.waits.data());
  }

  // Checks the code of the call just made, and its log line.
  void expectRefusal(ErrorCode actual, ErrorCode code, const std::string& operation, const std::string& message) {
    EXPECT_EQ(actual, code) << message;
    EXPECT_TRUE(mLog.contains("[GOPT_ERR] " + operation + ": err = " + getErrorString(code) + ", " + message + "\n"))
        << message;
    EXPECT_EQ(mGraph.commands().size(), 1u) << message;
  }

  // Declared first, so it is built before the graph and destroyed after it. The scheduler
  // reference and the kernel come from mGraph and must stay below it.
  const zvec_host::LogCapture mLog;
  TestGraph mGraph;
  Scheduler& mScheduler = mGraph.scheduler();
  const cl_kernel mKernel = mGraph.declare(kSmallKernel);
};

TEST_F(GraphInput, RefusesBadBuffers) {
  const auto buffer = [&](const char* name, BufferType type, uint64_t size) {
    return mGraph.optimiser.addBuffer(type, name, size, 1, true, true, 0);
  };
  expectRefusal(buffer("b", BufferType::kStaticL1, 0), GOPT_INVALID_VALUE, "addMemBuffer", "invalid buffer size = 0!");
  expectRefusal(buffer("b", BufferType::kItcm, 1), GOPT_INVALID_VALUE, "addMemBuffer", "invalid buffer type!");
  // "known" is in DRAM and the new buffer asks for L1, so a name is unique across these memories.
  expectRefusal(buffer("known", BufferType::kL1, 1), GOPT_ADD_BUFFER_FAIL, "addMemBuffer",
                "known has already inserted!");

  const auto system = [&](const char* name, BufferType type, uint64_t size) {
    // The address leaves 256 bytes to the end of L1: below, 257 are refused and 256 accepted.
    return mScheduler.addSystemBuffer(kGeometry.l1Size - 256, name, type, size, false, false, 0);
  };
  constexpr auto kOperation = "addSystemBuffer";
  expectRefusal(system("s", BufferType::kL1, 0), GOPT_INVALID_VALUE, kOperation, "invalid buffer size = 0!");
  expectRefusal(system("s", BufferType::kTcm, 1), GOPT_INVALID_VALUE, kOperation, "invalid buffer type!");
  expectRefusal(system("s", BufferType::kL1, 257), GOPT_INVALID_VALUE, kOperation, "invalid buffer address and size!");
  expectRefusal(system("known", BufferType::kL1, 1), GOPT_ADD_BUFFER_FAIL, kOperation, "known has already inserted!");
  EXPECT_EQ(system("s", BufferType::kL1, 256), GOPT_SUCCESS);

  uint32_t address = 0;
  // The three lookups fail for different reasons: "known" is in DRAM, "b" was refused and must
  // have left nothing behind, and "s" exists but in L1, not in TCM.
  EXPECT_EQ(mScheduler.getL1BufferAddr("known", address), GOPT_INVALID_BUFFER);
  EXPECT_EQ(mScheduler.getL1BufferAddr("b", address), GOPT_INVALID_BUFFER);
  EXPECT_EQ(mScheduler.getTCMBufferAddr("s", address), GOPT_INVALID_BUFFER);
}

TEST_F(GraphInput, RefusesBadKernelsAndArguments) {
  expectRefusal(mScheduler.createKernel(mKernel, "other", 0, {}), GOPT_INVALID_VALUE, "createKernel",
                "the function name doesn't match the kernel object!");

  constexpr auto kSizes = "setKernelMemSize";
  expectRefusal(mScheduler.setKernelMemSize(nullptr, {}), GOPT_INVALID_KERNEL, kSizes, "invalid kernel object!");
  expectRefusal(mScheduler.setKernelMemSize(mKernel, {}), GOPT_INVALID_VALUE, kSizes,
                "invalid kernel program size = 0!");
  expectRefusal(mScheduler.setKernelMemSize(mKernel, {.localMemSize = 8, .localMemPreloadSize = 9, .programSize = 1}),
                GOPT_INVALID_VALUE, kSizes, "invalid local memory preload size!");

  const auto argument = [&](cl_kernel kernel, MemType type, uint64_t size, const char* buffer) {
    return mScheduler.setKernelArg(kernel, "a", type, size, buffer);
  };
  constexpr auto kArg = "setKernelArg";
  expectRefusal(argument(nullptr, MemType::kGlobal, 16, "known"), GOPT_INVALID_KERNEL, kArg, "invalid kernel object!");
  expectRefusal(argument(mKernel, MemType::kGlobal, 16, "x"), GOPT_INVALID_BUFFER, kArg, "invalid input buffer name!");
  // The size must equal the buffer's, so 15 bytes are refused against 16 although they would fit.
  expectRefusal(argument(mKernel, MemType::kGlobal, 15, "known"), GOPT_INVALID_VALUE, kArg,
                "inconsistent buffer size!");
  expectRefusal(argument(mKernel, MemType{4}, 16, "known"), GOPT_INVALID_VALUE, kArg, "invalid buffer memory type!");
}

TEST_F(GraphInput, RefusesBadCopies) {
  const EventKey taken = &mGraph.recorded[0];
  const auto copy = [&](EventKey event, const char* src, const char* dst, size_t waitCount) {
    // The first source is good, so a bad src shows that later entries are checked too. The wait
    // list is null, which makes a count of 1 invalid.
    return mScheduler.addCopyBuffer(event, "c", {"known", src}, {dst}, {}, waitCount, nullptr);
  };
  constexpr auto kOperation = "addCopyBuffer";
  // Calls with two faults, here and below, show the order of the checks: sources, destinations,
  // wait list, then the command's own event.
  expectRefusal(copy(this, "x", "y", 0), GOPT_INVALID_BUFFER, kOperation, "invalid source buffer(x)!");
  expectRefusal(copy(this, "known", "y", 0), GOPT_INVALID_BUFFER, kOperation, "invalid destination buffer(y)!");
  expectRefusal(copy(this, "known", "known", 1), GOPT_INVALID_EVENT, "checkEvents", "invalid event list!");
  expectRefusal(copy(taken, "known", "known", 0), GOPT_ENQUEUE_FAIL, kOperation,
                "event object has already been add to enqueue command!");
  expectRefusal(copy(taken, "known", "y", 1), GOPT_INVALID_BUFFER, kOperation, "invalid destination buffer(y)!");
  expectRefusal(copy(taken, "known", "known", 1), GOPT_INVALID_EVENT, "checkEvents", "invalid event list!");
}

TEST_F(GraphInput, RefusesBadLaunchesAndKeepsTheirArguments) {
  // The event of the constructor's copy. Its counterpart in the cases is "this", the fixture's
  // address, which no command has recorded.
  const EventKey taken = &mGraph.recorded[0];
  const struct {
    std::function<void(LaunchCall&)> change;
    ErrorCode code;
    const char* message;
    // A bad wait list is logged by checkEvents, so those rows override the default.
    const char* operation = "addNdr";
  } cases[] = {
      {[](auto& c) { c.workDim = 4; }, GOPT_INVALID_VALUE, "invalid work_dim = 4!"},
      {[](auto& c) { c.global[1] = 0; }, GOPT_INVALID_VALUE, "invalid global_work_size[1] = 0!"},
      {[](auto& c) { c.local[0] = 0; }, GOPT_INVALID_VALUE, "invalid local_work_size[0] = 0!"},
      {[](auto& c) { c.global[1] = 30; }, GOPT_INVALID_VALUE, "invalid global_work_size[1] and local_work_size[1]!"},
      {[](auto& c) { c.name = "plain"; }, GOPT_INVALID_VALUE, "invalid ndr name = plain!"},
      {[](auto& c) { c.name = ":a:b"; }, GOPT_INVALID_VALUE, "invalid ndr name = :a:b!"},
      {[&](auto& c) {
         c.waits = {taken, this};
       },
       GOPT_INVALID_EVENT, "invalid event object!", "checkEvents"},
      {[](auto& c) { c.kernel = nullptr; }, GOPT_INVALID_KERNEL, "invalid kernel object!"},
      {[&](auto& c) { c.event = taken; }, GOPT_ENQUEUE_FAIL, "event object has already been add to enqueue command!"},
      // When several are wrong, the first of them in the order above decides.
      {[](auto& c) {
         c.global[0] = 0;
         c.local[0] = 0;
         c.name = "plain";
       },
       GOPT_INVALID_VALUE, "invalid global_work_size[0] = 0!"},
      {[&](auto& c) {
         c.name = "plain";
         c.waits = {this};
       },
       GOPT_INVALID_VALUE, "invalid ndr name = plain!"},
      {[&](auto& c) {
         c.waits = {this};
         c.kernel = nullptr;
       },
       GOPT_INVALID_EVENT, "invalid event object!", "checkEvents"},
      {[&](auto& c) {
         c.kernel = nullptr;
         c.event = taken;
       },
       GOPT_INVALID_KERNEL, "invalid kernel object!"},
  };
  // Bound before the refusals, so that the launch after them can show that the argument is still
  // there.
  ASSERT_EQ(mScheduler.setKernelArg(mKernel, "a", MemType::kGlobal, 16, "known"), GOPT_SUCCESS);
  for (const auto& [change, code, message, operation] : cases)
    expectRefusal(addLaunch(change), code, operation, message);

  ASSERT_EQ(addLaunch([](auto&) {}), GOPT_SUCCESS);
  // Command 0 is the copy, so the accepted launch is 1. Its one global argument is "a", which the
  // refused launches must neither use up nor duplicate.
  EXPECT_EQ(mGraph.ndr(1).sMem.global.size(), 1u);
}

TEST_F(GraphInput, ALaunchTakesTheLastValueOfEachArgumentSetBeforeIt) {
  // A local argument has no buffer, not even one without a name.
  mGraph.addBuffer("", BufferType::kDram, 1);
  ASSERT_EQ(mScheduler.setKernelArg(mKernel, "a", MemType::kLocal, 100, ""), GOPT_SUCCESS);
  // Setting "a" again replaces its value: the launch sees one argument of 200 bytes, not 100 and
  // 200.
  ASSERT_EQ(mScheduler.setKernelArg(mKernel, "a", MemType::kLocal, 200, ""), GOPT_SUCCESS);
  mGraph.addAll({launch(), launch()});
  EXPECT_THAT(mGraph.ndr(1).nsMem, testing::ElementsAre(testing::Field(&KArgMem::size, 200)));
  // The first launch has used the argument up, so the second gets none unless it is set again.
  EXPECT_TRUE(mGraph.ndr(2).nsMem.empty());
}

TEST(ErrorCodes, HaveNames) {
  EXPECT_STREQ(getErrorString(GOPT_L1_ALLOC_FAIL), "GOPT_L1_ALLOC_FAIL");
  EXPECT_STREQ(getErrorString(GOPT_SCHEDULE_FAIL), "GOPT_SCHEDULE_FAIL");
  EXPECT_STREQ(getErrorString(ErrorCode{17}), "NO_MATCHED_ERROR_CODE");
  EXPECT_STREQ(getErrorString(ErrorCode{0xFFFFFFFF}), "NO_MATCHED_ERROR_CODE");

  // A name's position is the numeric value of its code. The list covers 0 to 16, which makes 17
  // above the first value without a name; a code added at the end moves that limit.
  const char* const names[] = {"GOPT_SUCCESS",
                               "GOPT_RT_ERROR",
                               "GOPT_INVALID_KERNEL",
                               "GOPT_INVALID_BUFFER",
                               "GOPT_ONE_WG_OVER_L1_CAPACITY",
                               "GOPT_L1_ALLOC_FAIL",
                               "GOPT_DMA_ALLOC_FAIL",
                               "GOPT_ARG_NOT_FOUND",
                               "GOPT_TILE_NUM_DO_NOT_MATCH_GROUP_NUM",
                               "GOPT_INVALID_VALUE",
                               "GOPT_INVALID_LAYER",
                               "GOPT_ENQUEUE_FAIL",
                               "GOPT_ADD_BUFFER_FAIL",
                               "GOPT_CMD_DEPENDENCIES_FAIL",
                               "GOPT_INVALID_EVENT",
                               "GOPT_SCHEDULE_FAIL",
                               "GOPT_INVALID_SEMAPHORE"};
  for (uint32_t code = 0; code < std::size(names); ++code) {
    EXPECT_STREQ(getErrorString(ErrorCode{code}), names[code]) << code;
  }
}

}  // namespace
}  // namespace zvec_test
