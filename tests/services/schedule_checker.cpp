/*
 * Checks a planned graph against what was recorded, and reports differences as test failures. For
 * the execution, the commands are gathered into steps and replayed in order, with a note of which
 * commands have ended when a step starts. For the memory, the ranges that each launch needs are
 * worked out again from its kernel sizes and tested for overlap, alignment and limits together
 * with the buffers. For the ITCM, the code loads are followed launch by launch. The id of a
 * scheduled command serves throughout as its index into the recorded ones.
 */
#include "services/schedule_checker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace zvec_test {
namespace {

using gopt::BufferType;
using gopt::DmaDescriptor;
using gopt::EnqueueCmd;
using gopt::NDR;
using gopt::PreloadKind;

using Step = std::vector<const EnqueueCmd*>;

// By the instance id of their first command, which rises along the list.
std::map<uint32_t, Step> stepsOf(const TestGraph& graph) {
  std::map<uint32_t, Step> steps;
  uint32_t expectedId = graph.firstInstanceId;
  for (const auto& cmd : graph.commands()) {
    EXPECT_EQ(cmd->cmdInfo.instanceId, expectedId++);
    // A merged command joins the step of its target, which must already be there. An unmerged one
    // opens a step, which must still be empty.
    Step& step = steps[cmd->merged ? cmd->mergeTargetInstanceId : cmd->cmdInfo.instanceId];
    EXPECT_EQ(step.empty(), !cmd->merged) << cmd->name << " is not behind its merge target";
    step.push_back(cmd.get());
  }
  return steps;
}

// Besides their wait lists, the launches keep their order, and so do the commands with semaphores.
std::vector<Numbers> requiredPredecessors(const TestGraph& graph) {
  std::vector<Numbers> required;
  std::optional<uint64_t> lastLaunch, lastWithSemaphore;
  for (const TestCommand& command : graph.recorded) {
    const uint64_t number = required.size();
    Numbers& list = required.emplace_back(command.waits);
    // Links a command to the last one of its kind even if no wait was recorded. Launches 2, 5 and
    // 9 give 5 the predecessor 2, and 9 the predecessor 5.
    const auto chain = [&](std::optional<uint64_t>& last) {
      if (last) list.push_back(*last);
      last = number;
    };
    if (command.kernel != nullptr) chain(lastLaunch);
    if (command.usesSemaphore || command.waitsOnSemaphore) chain(lastWithSemaphore);
  }
  return required;
}

void checkStepShape(const TestGraph& graph, const Step& step) {
  // A lone command without a link may be of any kind. The rules below are for merged or linked
  // copies.
  if (step.size() == 1 && step.front()->endBefore.empty()) return;
  for (const EnqueueCmd* member : step) {
    const TestCommand& recorded = graph.recorded[member->id];
    EXPECT_TRUE(recorded.engine != gopt::Engine::kOther && !recorded.usesSemaphore && !recorded.waitsOnSemaphore)
        << member->name;
    EXPECT_EQ(recorded.engine, graph.recorded[step.front()->id].engine) << member->name;
    EXPECT_LE(member->endBefore.size(), member->merged ? 0u : 1u) << member->name;
  }
}

std::vector<const NDR*> launchesOf(const TestGraph& graph) {
  std::vector<const NDR*> launches;
  for (const auto& cmd : graph.commands()) {
    if (const NDR* launch = gopt::asNdr(*cmd)) launches.push_back(launch);
  }
  return launches;
}

// Preloaded pieces are filled ahead of the launch and so must also keep clear of the launch before
// it. The others matter just while the launch runs. The preloads are the descriptors that the
// launch is expected to carry.
struct LaunchMemory {
  std::vector<PlacedRange> preloaded;
  std::vector<PlacedRange> other;
  std::vector<DmaDescriptor> preloads;
};

LaunchMemory memoryOf(const TestGraph& graph, const NDR& launch) {
  const TestCommand& command = graph.recorded[launch.id];
  const gopt::KernelMemSize& sizes = command.kernel->sizes;
  const gopt::ZVEC2Info& geometry = graph.geometry;
  // Local memory that is preloaded lies inside the argument table and has no range of its own.
  // With 700 bytes of arguments and 9000 of local memory the table takes 9700.
  const bool localInTable = sizes.localMemPreload;
  const uint64_t tableSize = sizes.argTableSize + (localInTable ? sizes.localMemSize : 0);
  const uint64_t privateSize = sizes.privateMemPerLane * geometry.lanes;
  EXPECT_EQ(launch.instanceCount, std::min<uint64_t>(command.groups[0], geometry.instancesPerCore));

  LaunchMemory memory;
  const auto add = [&](const char* piece, uint64_t begin, uint64_t size, uint64_t align, bool isPreloaded = false) {
    // A piece of size zero takes no room, so its address is not checked.
    if (size != 0) (isPreloaded ? memory.preloaded : memory.other).push_back({launch.name + piece, begin, size, align});
  };
  for (uint32_t i = 0; i < launch.instanceCount; ++i) {
    const gopt::InstanceAddr& at = launch.instanceAddrs.at(i);
    add(" table", at.argTable, tableSize, localInTable ? geometry.ciArgTableAlign : geometry.l1Align, true);
    add(" private", at.pmem, privateSize, geometry.privateMemAlign, sizes.privateMemPreload);
    add(" local", at.lmem, localInTable ? 0 : sizes.localMemSize, geometry.l1Align);
    add(" stack", at.rmem, sizes.rvStackMemSize, geometry.l1Align);
    add(" osg", at.osgMem, sizes.osgMemSize, geometry.l1Align);
    for (size_t j = 0; j < command.kernel->localArgs.size(); ++j) {
      add(" argument", launch.nsMemAddrs.at(i).at(j), command.kernel->localArgs[j], geometry.l1Align);
    }
    if (tableSize != 0) {
      // Less may be loaded than is reserved: 100 bytes of arguments and 500 of local memory, 200
      // of them preloaded, reserve 600 and load 300. The condition looks at the reserved size, so
      // a load of zero bytes is still expected where nothing needs filling.
      const uint64_t filled = sizes.argTableSize + (localInTable ? sizes.localMemPreloadSize : 0);
      memory.preloads.push_back({PreloadKind::kArgTable, BufferType::kL1, at.argTable, filled});
    }
    if (sizes.privateMemPreload && privateSize != 0) {
      memory.preloads.push_back({PreloadKind::kPrivateMem, BufferType::kL1, at.pmem, privateSize});
    }
  }
  return memory;
}

std::vector<DmaDescriptor> preloadsOf(const NDR& launch, std::set<PreloadKind> kinds) {
  std::vector<DmaDescriptor> preloads = launch.dmaDescriptors;
  std::erase_if(preloads, [&](const DmaDescriptor& preload) { return !kinds.contains(preload.kind); });
  return preloads;
}

}  // namespace

// Replays the steps by rising instance id. An ordinary step counts as ended at once. A launch runs
// on until a step that cannot run beside it, and a linked step until the step that its link names.
// Returns the largest number of links open together.
size_t checkExecution(const TestGraph& graph) {
  const std::vector<Numbers> required = requiredPredecessors(graph);
  std::vector<bool> finished(required.size());
  const EnqueueCmd* runningLaunch = nullptr;
  std::multimap<uint32_t, const Step*> runningCopies;  // by the instance id that they end before
  size_t mostOpenLinks = 0;

  for (const auto& [instanceId, step] : stepsOf(graph)) {
    checkStepShape(graph, step);
    const EnqueueCmd& head = *step.front();
    const TestCommand& recorded = graph.recorded[head.id];
    // Launches, and copies on the CPU, never run beside a launch.
    if (runningLaunch != nullptr && (head.waitCompute || recorded.engine == gopt::Engine::kOther)) {
      finished[runningLaunch->id] = true;
    }
    // Copies linked to this step have ended before it starts, so they are settled before its
    // predecessors are checked.
    for (auto [link, end] = runningCopies.equal_range(instanceId); link != end; link = runningCopies.erase(link)) {
      for (const EnqueueCmd* member : *link->second) finished[member->id] = true;
    }

    for (const EnqueueCmd* member : step) {
      for (const uint64_t number : required[member->id]) {
        EXPECT_TRUE(finished[number]) << member->name << " starts before command " << number << " has ended";
      }
      // Marked within the loop, so that a later member may depend on an earlier one of the same
      // step.
      finished[member->id] = true;
    }

    if (recorded.kernel != nullptr) runningLaunch = &head;
    if (!head.endBefore.empty()) runningCopies.emplace(head.endBefore.front(), &step);
    if (recorded.kernel != nullptr || !head.endBefore.empty()) {
      // Takes the marks back, because a launch or a linked step is still running when the next
      // step starts.
      for (const EnqueueCmd* member : step) finished[member->id] = false;
    }
    mostOpenLinks = std::max(mostOpenLinks, runningCopies.size());
  }
  EXPECT_TRUE(runningCopies.empty()) << "a link leads to no later step";
  EXPECT_EQ(graph.commands().size(), required.size());
  EXPECT_LE(mostOpenLinks, 32u);
  return mostOpenLinks;
}

void checkRanges(std::vector<PlacedRange> ranges, uint64_t limit) {
  // Once sorted, each range need only be compared with the one below it, and the last end is the
  // highest. Ranges may touch: one of 100 bytes at 0 and the next at 100 pass.
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  uint64_t end = 0;
  for (const PlacedRange& range : ranges) {
    EXPECT_EQ(range.begin % range.align, 0u) << range.name;
    EXPECT_GE(range.begin, end) << range.name << " overlaps the range below it";
    end = range.begin + range.size;
  }
  EXPECT_LE(end, limit);
}

void checkL1(const TestGraph& graph, std::vector<PlacedRange> buffers) {
  const std::vector<const NDR*> launches = launchesOf(graph);
  std::set<std::pair<uint64_t, uint64_t>> loadedPools;
  for (const NDR* launch : launches) {
    const TestKernel& kernel = *graph.recorded[launch->id].kernel;
    const uint64_t size = kernel.sizes.constPoolSize;
    // A pool is known by hash and size together. The first launch that needs it must load it,
    // later ones must not, and an empty pool is not noted at all. Once loaded it joins the
    // buffers, which have to stay clear of every launch.
    const bool isFirstUse = size != 0 && loadedPools.emplace(kernel.poolHash, size).second;
    const std::vector<DmaDescriptor> loads = preloadsOf(*launch, {PreloadKind::kConstPool});
    ASSERT_EQ(loads.size(), isFirstUse ? 1u : 0u) << launch->name;
    if (!isFirstUse) continue;
    EXPECT_EQ(loads[0].size, size);
    buffers.push_back({launch->name + " pool", loads[0].address, size, graph.geometry.l1Align});
  }

  checkRanges(buffers, graph.geometry.l1Size);
  for (size_t i = 0; i < launches.size(); ++i) {
    const LaunchMemory own = memoryOf(graph, *launches[i]);
    // The preloaded pieces of the next launch can be filled while this one runs, so the two must
    // not overlap. Its other pieces are left out and may reuse the same room. The last launch has
    // no successor to allow for.
    const LaunchMemory next = i + 1 < launches.size() ? memoryOf(graph, *launches[i + 1]) : LaunchMemory{};
    EXPECT_EQ(preloadsOf(*launches[i], {PreloadKind::kArgTable, PreloadKind::kPrivateMem}), own.preloads);
    std::vector<PlacedRange> live = buffers;
    for (const auto* more : {&own.preloaded, &own.other, &next.preloaded}) {
      live.insert(live.end(), more->begin(), more->end());
    }
    checkRanges(live, graph.geometry.l1Size);
  }
}

void checkItcm(const TestGraph& graph) {
  struct Code {
    const TestKernel* kernel;
    uint64_t begin;

    uint64_t end() const { return begin + kernel->sizes.programSize; }
    // The end is exclusive, so code that begins where other code ends does not overlap it.
    bool overlaps(const Code& other) const { return begin < other.end() && other.begin < end(); }
    bool operator==(const Code&) const = default;
  };
  std::vector<Code> intact;
  std::map<const TestKernel*, Code> lastLoaded;  // where the batch layer sends a launch that loads nothing
  Code running{};                                // without a kernel while nothing runs from the ITCM

  for (const NDR* launch : launchesOf(graph)) {
    SCOPED_TRACE(launch->name);
    const TestKernel* kernel = graph.recorded[launch->id].kernel;
    // A new section may not rely on earlier loads, so each kernel has to be loaded again before
    // its first launch there.
    if (launch->sectionStart) lastLoaded.clear();
    for (const DmaDescriptor& load : preloadsOf(*launch, {PreloadKind::kKernelInstruction})) {
      const Code code{kernel, load.address};
      EXPECT_EQ(load.size, kernel->sizes.programSize);
      checkRanges({{"code", load.address, load.size, graph.geometry.itcmAlign}}, kUsableItcm);
      // A launch that was planned alone loads its code only when it starts.
      EXPECT_TRUE(launch->waitCompute || launch->perLaunchPlan || running.kernel == nullptr || !running.overlaps(code));
      // New code destroys whatever it overlaps. A kernel loaded again at the same place removes
      // its own old entry first, which keeps the count below at one.
      std::erase_if(intact, [&](const Code& other) { return other.overlaps(code); });
      intact.push_back(code);
      lastLoaded.insert_or_assign(kernel, code);
    }

    // Up to here this was the code of the previous launch, which the loads above had to spare. It
    // stays empty for a launch outside the ITCM, and the next load may then go anywhere.
    running = {};
    ASSERT_EQ(lastLoaded.contains(kernel), graph.option.useItcm && kernel->sizes.programSize <= kUsableItcm);
    if (!lastLoaded.contains(kernel)) continue;
    running = lastLoaded.at(kernel);
    // The last known place of a kernel may have been overwritten by another since, and then the
    // launch would run foreign code.
    EXPECT_EQ(std::count(intact.begin(), intact.end(), running), 1) << "its code has been overwritten";
  }
}

}  // namespace zvec_test
