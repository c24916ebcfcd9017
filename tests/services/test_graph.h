// A short way to describe a graph to the optimiser. Commands are known by their number in recording order.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "services/optimizer/src/gopt.h"

namespace zvec_test {

using Numbers = std::vector<uint64_t>;

inline constexpr uint32_t kKiB = 1024;
inline constexpr uint32_t kUsableItcm = 100 * kKiB;
// The superloop's share is added to the ITCM, so that 116 KiB less 16 KiB leaves the 100 KiB of
// kUsableItcm.
inline constexpr gopt::ZVEC2Info kGeometry{.l1Size = 1024 * kKiB,
                                           .l1Align = 128,
                                           .ciArgTableAlign = 256,
                                           .privateMemAlign = 512,
                                           .itcmSize = kUsableItcm + 16 * kKiB,
                                           .itcmAlign = 64,
                                           .superloopSize = 16 * kKiB,
                                           .tcmSize = 4096 * kKiB,
                                           .tcmAlign = 128};
inline constexpr gopt::Option kInOrder{.useItcm = true};

constexpr gopt::Option outOfOrder(gopt::SortMethod method = gopt::SortMethod::kById) {
  return {.outOfOrder = true, .sortMethod = method, .useItcm = true};
}

// A kernel is identified by its address, not its contents: two equal objects count as two kernels
// with different variants. Entry i of localArgs becomes the local argument named by the text of i,
// so {64, 32} sets 64 for "0" and 32 for "1".
struct TestKernel {
  gopt::KernelMemSize sizes{.programSize = 64};
  uint64_t poolHash = 1;
  Numbers localArgs;
};

// A launch is recognised by a kernel that is not null. For it, add() ignores `engine` and passes
// kGlsu; for a copy it ignores `groups`. `waits` holds the numbers of commands recorded earlier.
struct TestCommand {
  const TestKernel* kernel = nullptr;  // null for a copy
  gopt::Engine engine = gopt::Engine::kOther;
  Numbers waits;
  bool usesSemaphore = false;  // wakes one
  bool waitsOnSemaphore = false;
  std::array<size_t, 3> groups{1, 1, 1};
};

inline const TestKernel kSmallKernel;

// Only the kernel's address is kept, so pass a named object that outlives its use in the graph,
// not a temporary.
inline TestCommand launch(Numbers waits = {}, const TestKernel& kernel = kSmallKernel) {
  return {.kernel = &kernel, .waits = std::move(waits)};
}
inline TestCommand edma(Numbers waits = {}) { return {.engine = gopt::Engine::kEdma, .waits = std::move(waits)}; }
inline TestCommand glsu(Numbers waits = {}) { return {.engine = gopt::Engine::kGlsu, .waits = std::move(waits)}; }
inline TestCommand cpuCopy(Numbers waits = {}) { return {.waits = std::move(waits)}; }

// Command n is called "c<n>", or "k:c<n>" as a launch, and has the instance id firstInstanceId + n.
class TestGraph {
 public:
  explicit TestGraph(const gopt::Option& option = kInOrder, const gopt::ZVEC2Info& geometry = kGeometry)
      : option(option), geometry(geometry) {
    optimiser.setupInfo(this->geometry, option);
  }

  gopt::Scheduler& scheduler() { return optimiser.scheduler(); }
  const gopt::CommandList& commands() const { return optimiser.scheduler().commands(); }

  void addBuffer(const std::string& name, gopt::BufferType type, uint64_t size, uint64_t align = 1) {
    ASSERT_EQ(optimiser.addBuffer(type, name, size, align, true, true, 0), gopt::GOPT_SUCCESS);
  }

  void addSubBuffer(const std::string& name, gopt::BufferType type, const std::string& parent, uint64_t offset) {
    ASSERT_EQ(scheduler().addMemBuffer(name, type, 1, 1, parent, offset, true, true, 0), gopt::GOPT_SUCCESS);
  }

  // Describes the kernel, after which its arguments may be set.
  cl_kernel declare(const TestKernel& kernel) {
    // The address merely serves as a unique handle; no OpenCL kernel stands behind it.
    const auto key = reinterpret_cast<cl_kernel>(const_cast<TestKernel*>(&kernel));
    // emplace() leaves a known kernel's entry alone, and the size is taken before the insertion.
    // Declaring A, B and A again thus yields the variants 0, 1 and 0.
    const uint32_t variant = mVariants.emplace(&kernel, mVariants.size()).first->second;
    EXPECT_EQ(scheduler().createKernel(key, "k", variant, {kernel.poolHash}), gopt::GOPT_SUCCESS);
    EXPECT_EQ(scheduler().setKernelMemSize(key, kernel.sizes), gopt::GOPT_SUCCESS);
    for (size_t i = 0; i < kernel.localArgs.size(); ++i) {
      EXPECT_EQ(optimiser.setKernelArg(key, std::to_string(i), gopt::MemType::kLocal, kernel.localArgs[i], ""),
                gopt::GOPT_SUCCESS);
    }
    return key;
  }

  void add(const TestCommand& command) {
    // Built before the command joins `recorded`, while the size is still this command's number:
    // with firstInstanceId 10 and two commands recorded, the next is c2 with instance id 12.
    const gopt::CmdInfo info{.kernelNo = command.kernel != nullptr ? kKernelNo : 0,
                             .instanceId = firstInstanceId + static_cast<uint32_t>(recorded.size()),
                             .engine = command.kernel != nullptr ? gopt::Engine::kGlsu : command.engine,
                             .waitsOnSemaphore = command.waitsOnSemaphore,
                             .wakesSemaphore = command.usesSemaphore};
    const std::string name = "c" + std::to_string(recorded.size());
    std::vector<gopt::EventKey> waits;
    // Runs before the command itself is stored, so at() throws for its own number or a later one,
    // and a wait can only point backwards.
    for (const uint64_t number : command.waits) waits.push_back(&recorded.at(number));
    // The address of the stored copy is the event's key. A deque keeps its elements in place when
    // it grows at the end; a vector could move them, and later waits would no longer match.
    const gopt::EventKey event = &recorded.emplace_back(command);
    const size_t offsets[] = {0, 0, 0};
    const size_t local[] = {1, 1, 1};
    ASSERT_EQ(command.kernel != nullptr
                  ? optimiser.addNdr(event, "k:" + name, declare(*command.kernel), 3, offsets, command.groups.data(),
                                     local, info, waits.size(), waits.data())
                  : optimiser.addCopyBuffer(event, name, {}, {}, info, waits.size(), waits.data()),
              gopt::GOPT_SUCCESS);
  }

  void addAll(const std::vector<TestCommand>& commands) {
    for (const TestCommand& command : commands) add(command);
  }

  gopt::ErrorCode schedule(const std::vector<TestCommand>& more = {}) {
    addAll(more);
    return optimiser.prepareGraph(option);
  }

  Numbers order() const {
    Numbers numbers;
    for (const auto& cmd : commands()) numbers.push_back(cmd->id);
    return numbers;
  }

  // Searches by id, as scheduling may have moved the command. The number must exist, because the
  // result is dereferenced without a check for end().
  gopt::EnqueueCmd& command(uint64_t number) const {
    return **std::find_if(commands().begin(), commands().end(), [&](const auto& cmd) { return cmd->id == number; });
  }
  const gopt::NDR& ndr(uint64_t number) const { return *gopt::asNdr(command(number)); }

  uint32_t addressOf(const std::string& name) const {
    uint32_t address = 0;
    // TCM is asked only if the L1 lookup fails; a name that neither knows fails the test.
    EXPECT_TRUE(optimiser.scheduler().getL1BufferAddr(name, address) == gopt::GOPT_SUCCESS ||
                optimiser.scheduler().getTCMBufferAddr(name, address) == gopt::GOPT_SUCCESS)
        << name;
    return address;
  }

  static constexpr uint32_t kKernelNo = 7;

  const gopt::Option option;
  gopt::ZVEC2Info geometry;
  gopt::GOPT optimiser;
  std::deque<TestCommand> recorded;
  // Read at each add(), so set it before adding the commands that it should number.
  uint32_t firstInstanceId = 0;

 private:
  std::map<const TestKernel*, uint32_t> mVariants;
};

}  // namespace zvec_test
