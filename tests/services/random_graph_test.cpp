/*
 * Draws graphs of kernels, buffers and commands from a numbered seed, has the scheduler plan them
 * and checks the outcome by two routes. One compares the merge pass, command by command, with a
 * second implementation in plain loops. The other hands the planned graph to the schedule checker,
 * which replays the execution and looks for overlapping memory. Commands are numbered from 0 in
 * the order of recording, and both the drawn waits and the checks rely on that. A test stops at
 * the first seed that fails.
 */
#include <numeric>
#include <optional>
#include <set>

#include "services/optimizer/src/gopt_tool.h"
#include "services/schedule_checker.h"
#include "services/scheduler/src/gopt_dpch_optimizer.h"
#include "support/random.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace gopt;
using zvec_host::ScopedSetting;

// A kernel as either of the two toolchains describes it.
TestKernel randomKernel(Random& random) {
  // None, now and then the least there can be, or any amount up to the limit.
  const auto sometimes = [&](uint64_t limit) {
    return random.oneIn(3) ? 0 : random.oneIn(6) ? 1 : random.between(1, limit);
  };
  // One draw settles both memories: from a compiler binary the local memory is preloaded, perhaps
  // just in part, and the private memory is not. Otherwise it is the other way round.
  const bool fromCompilerBinary = random.oneIn(2);
  const uint64_t localSize = sometimes(9000);
  // The limit is drawn before the size, which favours small programs. Under the last limit about
  // one program in five exceeds the usable ITCM, so launches that cannot run from there come up
  // too.
  const uint64_t codeLimits[] = {10 * kKiB, 45 * kKiB, 70 * kKiB, kUsableItcm * 5 / 4};
  TestKernel kernel{.sizes = {.constPoolSize = random.below(3) * 300,
                              .localMemSize = localSize,
                              .osgMemSize = sometimes(4) * 256,
                              .localMemPreloadSize = fromCompilerBinary ? random.between(0, localSize) : localSize,
                              .localMemPreload = fromCompilerBinary,
                              .argTableSize = sometimes(700),
                              .argTablePreload = true,
                              .privateMemPerLane = sometimes(100),
                              .privateMemPreload = !fromCompilerBinary,
                              .rvStackMemSize = sometimes(2000),
                              .programSize = random.between(1, random.pick(codeLimits))},
                    .poolHash = random.between(1, 2)};
  while (random.oneIn(2)) kernel.localArgs.push_back(random.between(1, 3000));
  return kernel;
}

// The graph must hold no commands yet, because the waits are command numbers counted from 0. The
// share of launches, the mix of engines and the reach of the waits are drawn once per graph, so
// that graphs differ in character and not just in detail.
void addRandomCommands(TestGraph& graph, Random& random, const std::vector<TestKernel>& kernels, bool withCpuCopies) {
  const size_t count = random.between(1, 90);
  const size_t launchRarity = random.between(2, 8);
  const size_t engineBias = random.between(2, 10);
  const size_t reach = random.between(2, 30);
  for (size_t number = 0; number < count; ++number) {
    TestCommand command = random.oneIn(engineBias) ? glsu() : edma();
    if (withCpuCopies && random.oneIn(8)) command = cpuCopy();
    if (random.oneIn(launchRarity)) command = launch({}, random.pick(kernels));
    command.usesSemaphore = random.oneIn(20);
    command.groups[0] = random.between(1, 4);
    // The first command has nothing before it to wait for, and the range below would be empty.
    // Later ones draw none to three waits, perhaps the same one twice: command 5 with a reach of 3
    // picks from commands 2 to 4.
    for (size_t waits = number == 0 ? 0 : random.below(4); waits > 0; --waits) {
      command.waits.push_back(number - random.between(1, std::min(number, reach)));
    }
    graph.add(command);
  }
}

// The returned ranges begin at 0 until the caller fills in the planned addresses, which it looks
// up by name after scheduling.
std::vector<PlacedRange> addRandomBuffers(TestGraph& graph, Random& random, BufferType type) {
  std::vector<PlacedRange> buffers(random.below(8));
  for (size_t i = 0; i < buffers.size(); ++i) {
    const uint64_t align = type == BufferType::kTcm ? graph.geometry.tcmAlign : uint64_t{1} << random.below(11);
    buffers[i] = {(type == BufferType::kTcm ? "tcm" : "l1") + std::to_string(i), 0, random.between(1, 50'000), align};
    graph.addBuffer(buffers[i].name, type, buffers[i].size, align);
  }
  return buffers;
}

// Loads that are each wanted by another command, much later, so that they cannot be merged and all want a link.
void addLoadsForLaterConsumers(TestGraph& graph, Random& random) {
  const size_t loads = random.between(60, 150);
  for (size_t i = 0; i < loads; ++i) graph.add(random.oneIn(2) ? edma() : glsu());
  // Each consumer waits for one load picked at random, so a load may have several consumers or
  // none. The picks are command numbers, so the loads must be the first commands of the graph.
  for (size_t i = 0; i < loads; ++i) {
    graph.add(random.oneIn(2) ? launch({random.below(loads)}) : glsu({random.below(loads)}));
  }
}

class RandomGraphs : public testing::TestWithParam<SortMethod> {};

// The merge pass, the move behind the next launch and the window of open links, worked out as plainly as they can be
// stated: every group search walks all groups, every member test walks the members.
class MergeModel {
 public:
  // Takes a list that is ordered, reduced and marked for compute, before any merging.
  explicit MergeModel(const CommandList& cmds) : mCount(cmds.size()) {
    // Everything is indexed by position. A dependency must stand earlier in the list than the
    // command that waits for it, or at() throws.
    for (const auto& cmd : cmds) {
      const uint64_t i = cmd->position;
      mIds.push_back(cmd->id);
      mIsLaunch.push_back(cmd->isNdr());
      mMergeable.push_back(cmd->isDmaCopy() && !cmd->cmdInfo.usesSemaphores());
      mEngine.push_back(cmd->isNdr() ? Engine::kOther : cmd->cmdInfo.engine);
      mWaitCompute.push_back(cmd->waitCompute);
      mNotify.emplace_back();
      for (const EnqueueCmd* dependency : cmd->dependencies) {
        // Turns dependencies round into lists of waiters. Positions rise along the list, so a look
        // at the last entry is enough to drop a dependency that is listed twice.
        Numbers& waiters = mNotify.at(dependency->position);
        if (waiters.empty() || waiters.back() != i) waiters.push_back(i);
      }
    }
  }

  // The steps build on one another: the groups give the heads, the heads steer the move, and the
  // window needs the final order. Nothing clears the groups, so a model is good for one run.
  void run(bool moveBehind) {
    mergePass();
    mMerged.assign(mCount, false);
    mEndBefore.assign(mCount, std::nullopt);
    mHeadOf.assign(mCount, 0);
    for (const auto& [key, group] : mGroups) {
      for (const uint64_t member : group.members) {
        // Groups grow from back to front, so the member added last stands earliest and is the
        // head. With members 9, 7 and 4, commands 9 and 7 are merged into 4.
        mHeadOf[member] = group.members.back();
        mMerged[member] = member != group.members.back();
      }
      if (group.members.back() < group.threshold) mEndBefore[group.members.back()] = group.threshold;
    }
    mOrder.resize(mCount);
    std::iota(mOrder.begin(), mOrder.end(), 0);
    if (moveBehind) postProcess();
    window();
  }

  // By recording id: the position, the recording ids of the merge target and of the end-before target, the mark.
  std::map<uint64_t, std::tuple<uint64_t, std::optional<uint64_t>, std::optional<uint64_t>, bool>> result() const {
    std::map<uint64_t, std::tuple<uint64_t, std::optional<uint64_t>, std::optional<uint64_t>, bool>> byId;
    for (uint64_t position = 0; position < mCount; ++position) {
      const uint64_t i = mOrder[position];
      const auto idOf = [&](std::optional<uint64_t> index) { return index ? std::optional(mIds[*index]) : index; };
      byId[mIds[i]] = {position, idOf(mMerged[i] ? std::optional(mHeadOf[i]) : std::optional<uint64_t>()),
                       idOf(mEndBefore[i]), mWaitCompute[i]};
    }
    return byId;
  }

 private:
  // The map key is the first member, which has the highest position. The threshold is fixed when
  // the group is made: the earliest waiter of that member, or its own position if it cannot merge
  // or nothing waits for it, and then no link results.
  struct Group {
    bool open;
    uint64_t threshold;
    Numbers members;
  };

  bool contains(const Numbers& list, uint64_t value) const {
    return std::find(list.begin(), list.end(), value) != list.end();
  }
  std::optional<uint64_t> groupHaving(uint64_t index) const {
    for (const auto& [key, group] : mGroups) {
      if (contains(group.members, index)) return key;
    }
    return std::nullopt;
  }
  uint64_t throughGroups(uint64_t index) const {
    const auto key = groupHaving(index);
    return key ? mGroups.at(*key).members.back() : index;
  }

  bool accepts(const Group& group, uint64_t i) const {
    if (mEngine[group.members.back()] != mEngine[i] || mWaitCompute[group.members.back()] != mWaitCompute[i]) {
      return false;
    }
    // A waiter before the threshold could start while the group still runs, unless it is a member
    // itself. If waiters lie at or behind the threshold, one must be exactly there, or the copy
    // would have to end sooner than it needs. With a threshold of 10, waiters 10 and 14 are
    // accepted, 12 alone is refused, and so is 8 from outside the group.
    bool reached = false, equal = false;
    for (const uint64_t waiter : mNotify[i]) {
      const uint64_t t = throughGroups(waiter);
      if (t < group.threshold && !contains(group.members, t)) return false;
      reached |= t >= group.threshold;
      equal |= t == group.threshold;
    }
    return !reached || equal;
  }

  // Closes the other groups that hold a waiter of k. A further member would stand before k and
  // pull the group there, so that the waiter would start before k has ended. The group of k itself
  // may stay open, as its members keep their order.
  void closeNotifyGroups(uint64_t k) {
    std::optional<uint64_t> owner;
    for (const auto& [key, group] : mGroups) {
      if (group.open && contains(group.members, k)) owner = key;
    }
    for (const uint64_t t : mNotify[k]) {
      for (auto& [key, group] : mGroups) {
        if (group.open && key != owner && key >= t && contains(group.members, t)) group.open = false;
      }
    }
  }

  void mergePass() {
    // Goes from back to front, so that the waiters of a command are already in groups when its
    // turn comes.
    for (uint64_t i = mCount; i-- > 0;) {
      if (mNotify[i].empty() || !mMergeable[i]) {
        mGroups[i] = {false, i, {i}};
      } else {
        // The group of the first waiter is tried first; the order is free.
        uint64_t first = mCount;
        for (const uint64_t waiter : mNotify[i]) first = std::min(first, throughGroups(waiter));
        std::vector<uint64_t> keys{*groupHaving(first)};
        for (const auto& [key, group] : mGroups) keys.push_back(key);
        bool joined = false;
        for (const uint64_t key : keys) {
          Group& group = mGroups.at(key);
          if (!group.open || !accepts(group, i)) continue;
          group.members.push_back(i);
          joined = true;
          break;
        }
        if (!joined) mGroups[i] = {true, first, {i}};
      }
      closeNotifyGroups(i);
      // A launch also closes the groups with a waiter of the launch before it. Otherwise copies
      // between the two launches could still join them until the walk reaches the earlier one.
      if (!mIsLaunch[i]) continue;
      for (uint64_t j = i; j-- > 0;) {
        if (mIsLaunch[j]) {
          closeNotifyGroups(j);
          break;
        }
      }
    }
  }

  // Tries to move marked copies behind the next launch, so that they need not wait for compute. A
  // move takes along whatever waits for the copy and stands before that launch, and is given up if
  // the launch itself depends on any of it.
  void postProcess() {
    std::vector<bool> snapshot(mCount);
    for (uint64_t i = 0; i < mCount; ++i) snapshot[i] = mWaitCompute[i] && !mIsLaunch[i];
    std::set<uint64_t> movedHeads;
    for (uint64_t i = mCount; i-- > 0;) {
      if (!snapshot[i]) continue;
      // Zero stands for no launch. It cannot be mistaken for a position, since the search begins
      // at 1 or later.
      uint64_t launch = 0;
      for (uint64_t k = i + 1; k < mCount && launch == 0; ++k) launch = mIsLaunch[k] ? k : 0;
      const Group& own = mGroups.at(*groupHaving(i));
      std::set<uint64_t> visited{*groupHaving(i)};
      Numbers work = own.members;
      bool stop = false;
      for (size_t p = 0; p < work.size() && !stop; ++p) {
        // The first sort covers the own group alone and later ones leave the visited part as it
        // is, so work.front() remains the head of that group.
        std::sort(work.begin() + p, work.end());
        if (launch == 0) stop = true;
        for (const uint64_t waiter : stop ? Numbers{} : mNotify[work[p]]) {
          const uint64_t t = mMerged[waiter] ? mHeadOf[waiter] : waiter;
          const uint64_t key = *groupHaving(t), head = mGroups.at(key).members.back();
          if (head == launch) stop = true;
          if (head < launch && visited.insert(key).second) {
            work.insert(work.end(), mGroups.at(key).members.begin(), mGroups.at(key).members.end());
          }
          if (stop) break;
        }
      }
      // If a group ends before a command that is to move, its end would move along. That is
      // refused when the launch, or a command before it that stays put, waits for the group as
      // well.
      for (const auto& [key, group] : mGroups) {
        if (stop || !contains(work, group.threshold)) continue;
        for (const uint64_t member : group.members) {
          for (const uint64_t waiter : mNotify[member]) {
            const uint64_t t = mMerged[waiter] ? mHeadOf[waiter] : waiter;
            if (t == launch || (t < launch && t > work.front() && !contains(work, t))) stop = true;
          }
        }
      }
      if (!stop) {
        for (const uint64_t key : visited) movedHeads.insert(mGroups.at(key).members.back());
        for (const uint64_t index : work) mWaitCompute[index] = false;
      }
      for (const uint64_t member : own.members) snapshot[member] = false;
    }

    // A moved head goes behind the next launch, and its members before that launch follow it in their order.
    const auto launchAfter = [&](uint64_t index) {
      while (index < mCount && !mIsLaunch[index]) ++index;
      return index;
    };
    // Take a moved group of 3, 5 and 9 and a launch at 7. Commands 3 and 5 are held back until the
    // launch is written, so the list goes on 4, 6, 7, 3, 5, 8, 9. Member 9 is behind the launch
    // already and stays.
    mOrder.clear();
    Numbers pending;
    for (uint64_t k = 0; k < mCount; ++k) {
      const uint64_t head = mHeadOf[k];
      if (movedHeads.contains(head) && k < launchAfter(head)) {
        if (k == head) pending.push_back(k);
        continue;
      }
      mOrder.push_back(k);
      if (!mIsLaunch[k]) continue;
      for (const uint64_t moved : pending) {
        for (uint64_t member = moved; member < k; ++member) {
          if (mHeadOf[member] == moved) mOrder.push_back(member);
        }
      }
      pending.clear();
    }
  }

  void window() {
    Numbers positionOf(mCount);
    for (uint64_t position = 0; position < mCount; ++position) positionOf[mOrder[position]] = position;
    std::vector<std::pair<uint64_t, uint64_t>> open;  // positions of source and target
    for (uint64_t i = 0; i < mCount; ++i) {
      const uint64_t c = mOrder[i];
      if (mMerged[c] || !mEndBefore[c]) {
        mEndBefore[c].reset();
      } else {
        // With no room left, the link that ends soonest is cut short to a command already passed,
        // which frees its place. For a link from 2 to 50 and i at 40, the search starts at 39 and
        // steps back over merged commands, since a link must lead to the head of a step. If it
        // gets back to 2, that link stays and the new copy goes without one.
        if (open.size() == kMaxOpenLinks) {
          const auto [a, b] = open.front();
          uint64_t k = std::min(i - 1, b - 1);
          while (a < k && mMerged[mOrder[k]]) --k;
          if (a < k) {
            open.erase(open.begin());
            mEndBefore[mOrder[a]] = mOrder[k];
          } else {
            mEndBefore[c].reset();
          }
        }
        // A merged target starts together with its head, so the link has to lead there.
        if (mEndBefore[c] && mMerged[*mEndBefore[c]]) mEndBefore[c] = mHeadOf[*mEndBefore[c]];
        if (mEndBefore[c]) {
          open.emplace_back(i, positionOf[*mEndBefore[c]]);
          std::stable_sort(open.begin(), open.end(), [](auto x, auto y) { return x.second < y.second; });
        }
      }
      // Done after command i is handled, so a link that ends at i still takes up a place while i
      // opens its own.
      std::erase_if(open, [&](auto link) { return link.second == i; });
    }
  }

  const uint64_t mCount;
  Numbers mIds;
  std::vector<bool> mIsLaunch, mMergeable, mWaitCompute, mMerged;
  std::vector<Engine> mEngine;
  std::vector<Numbers> mNotify;
  std::map<uint64_t, Group> mGroups;
  Numbers mHeadOf, mOrder;
  std::vector<std::optional<uint64_t>> mEndBefore;
};

// Schedules without merging, lets the model work on that list, then has the real pass merge the
// same list and compares the two.
TEST_P(RandomGraphs, MergeAsAPlainModelDoes) {
  const std::vector<TestKernel> kernels(1);
  for (uint64_t seed = 0; seed < 500 && !HasFailure(); ++seed) {
    Random random(seed);
    const bool moveBehind = !random.oneIn(4);
    TestGraph graph(outOfOrder(GetParam()));
    if (random.oneIn(4)) {
      addLoadsForLaterConsumers(graph, random);
    } else {
      addRandomCommands(graph, random, kernels, random.oneIn(5));
    }
    {
      const ScopedSetting noMerging(ConfigKey::kMergeCopies, 0), noCheck(ConfigKey::kCheckSchedule, 0);
      ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    }
    CommandList& cmds = const_cast<CommandList&>(graph.commands());
    // Must be built before the optimiser runs, which changes the list in place.
    MergeModel model(cmds);
    model.run(moveBehind);

    const ScopedSetting move(ConfigKey::kMoveCopiesBehind, moveBehind);
    DPCHOptimizer(graph.option).mergeCopyAndGenNotifyDependencies(cmds);
    // The optimiser names targets by instance id, the model by recording id. The map is built
    // after the merge, so that it holds the ids that the targets refer to.
    std::map<uint32_t, uint64_t> idOfInstance;
    for (const auto& cmd : cmds) idOfInstance[cmd->cmdInfo.instanceId] = cmd->id;
    const auto expected = model.result();
    for (const auto& cmd : cmds) {
      const auto [position, target, endBefore, waitCompute] = expected.at(cmd->id);
      SCOPED_TRACE(cmd->name);
      EXPECT_EQ(cmd->position, position);
      EXPECT_EQ(cmd->merged ? std::optional(idOfInstance.at(cmd->mergeTargetInstanceId)) : std::nullopt, target);
      EXPECT_EQ(cmd->endBefore.empty() ? std::nullopt : std::optional(idOfInstance.at(cmd->endBefore[0])), endBefore);
      EXPECT_EQ(cmd->waitCompute, waitCompute);
    }
  }
}

TEST_P(RandomGraphs, KeepEveryDependency) {
  const std::vector<TestKernel> kernels{{}, {.sizes = {.programSize = kUsableItcm}}};
  size_t merged = 0;
  for (uint64_t seed = 0; seed < 1500 && !HasFailure(); ++seed) {
    Random random(seed);
    // The optimiser's own check does not know that a copy on the CPU waits for the launch before it. It need not: a
    // batch that mixes the two is refused.
    const bool withCpuCopies = random.oneIn(5);
    const ScopedSetting check(ConfigKey::kCheckSchedule, !withCpuCopies);
    const ScopedSetting merge(ConfigKey::kMergeCopies, !random.oneIn(10));
    const ScopedSetting move(ConfigKey::kMoveCopiesBehind, !random.oneIn(5));
    TestGraph graph({.outOfOrder = !random.oneIn(10), .sortMethod = GetParam(), .useItcm = true});
    // From 65,500 on, a graph of 90 commands gets ids up to 65,589, beyond what 16 bits can hold.
    graph.firstInstanceId = random.oneIn(2) ? 0 : 65'500;
    addRandomCommands(graph, random, kernels, withCpuCopies);

    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    checkExecution(graph);
    for (const auto& cmd : graph.commands()) merged += cmd->merged;
    // Each engine step can be drawn as a cluster of its own.
    const GraphTexts drawings = DebugTool({.debugMask = kDrawGraphs}, 0).drawDependencies(graph.commands());
    ASSERT_NE(drawings[kUserForm], "");
  }
  // Guards against seeds that pass merely because hardly anything was merged.
  EXPECT_GT(merged, 1000u);
}

TEST_P(RandomGraphs, GiveEveryLaunchItsOwnMemoryAndCode) {
  for (uint64_t seed = 0; seed < 300 && !HasFailure(); ++seed) {
    Random random(seed);
    std::vector<TestKernel> kernels(random.between(1, 8));
    for (TestKernel& kernel : kernels) kernel = randomKernel(random);
    Option option = outOfOrder(GetParam());
    option.useItcm = !random.oneIn(20);
    option.planningMode = random.oneIn(10) ? PlanningMode::kPerLaunch : PlanningMode::kSections;
    option.l1PlacementOrder = static_cast<L1PlacementOrder>(random.below(2));
    ZVEC2Info geometry = kGeometry;
    // Launches have one to four groups, so the instance count is limited now by the groups and now
    // by this figure.
    geometry.instancesPerCore = random.between(1, 3);
    TestGraph graph(option, geometry);

    // Its address is chosen here and not by the planner, which has to work around it. An alignment
    // of 1 lets it begin anywhere.
    const PlacedRange system{"system", random.below(3000), random.between(1, 5000), 1};
    ASSERT_EQ(
        graph.scheduler().addSystemBuffer(system.begin, system.name, BufferType::kL1, system.size, false, false, 0),
        GOPT_SUCCESS);
    std::vector<PlacedRange> inL1 = addRandomBuffers(graph, random, BufferType::kL1);
    std::vector<PlacedRange> inTcm = addRandomBuffers(graph, random, BufferType::kTcm);
    addRandomCommands(graph, random, kernels, false);

    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    for (auto* buffers : {&inL1, &inTcm}) {
      for (PlacedRange& buffer : *buffers) buffer.begin = graph.addressOf(buffer.name);
    }
    inL1.push_back(system);
    checkL1(graph, inL1);
    checkRanges(inTcm, geometry.tcmSize);
    checkItcm(graph);
  }
}

TEST_P(RandomGraphs, KeepAtMost32LinksOpen) {
  size_t mostOpenLinks = 0;
  for (uint64_t seed = 0; seed < 50 && !HasFailure(); ++seed) {
    Random random(seed);
    TestGraph graph(outOfOrder(GetParam()));
    addLoadsForLaterConsumers(graph, random);
    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    mostOpenLinks = std::max(mostOpenLinks, checkExecution(graph));
  }
  // Equality shows that the limit was really reached. A count above it already fails inside
  // checkExecution.
  EXPECT_EQ(mostOpenLinks, 32u);
}

INSTANTIATE_TEST_SUITE_P(EverySortMethod, RandomGraphs,
                         testing::Values(SortMethod::kById, SortMethod::kLongestPath, SortMethod::kKernelGrouped,
                                         SortMethod::kEngineGrouped));

}  // namespace
}  // namespace zvec_test
