#include <functional>

#include "services/schedule_checker.h"
#include "services/scheduler/src/gopt_dpch_optimizer.h"
#include "services/scheduler/src/gopt_schedule_check.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace gopt;
using zvec_host::ScopedSetting;

// The final list by recording numbers: "w" waits for compute, "+n" is merged into n, ">n" ends before n.
std::string dispatchOf(const std::vector<TestCommand>& commands, const Option& option = outOfOrder()) {
  TestGraph graph(option);
  EXPECT_EQ(graph.schedule(commands), GOPT_SUCCESS);
  checkExecution(graph);
  const Numbers order = graph.order();
  std::string text;
  for (const auto& cmd : graph.commands()) {
    text += (text.empty() ? "" : " ") + std::to_string(cmd->id) + (cmd->waitCompute ? "w" : "");
    if (cmd->merged) text += "+" + std::to_string(order.at(cmd->mergeTargetInstanceId));
    for (const uint32_t target : cmd->endBefore) {
      text += ">" + std::to_string(order.at(target));
      EXPECT_THAT(cmd->endBeforeKernelNos,
                  testing::ElementsAre(graph.recorded[order[target]].kernel ? TestGraph::kKernelNo : 65535));
    }
  }
  return text;
}

TEST(Dispatch, MergesLinksAndMovesCopies) {
  TestCommand signalling = edma(), waitingOnSemaphore = edma();
  signalling.usesSemaphore = true;
  waitingOnSemaphore.waitsOnSemaphore = true;
  const std::pair<std::vector<TestCommand>, const char*> cases[] = {
      {{edma(), edma(), launch({0, 1})}, "0>2 1+0 2"},
      {{edma(), edma({0}), launch({1})}, "0>2 1+0 2"},
      {{edma(), glsu(), launch({0, 1})}, "0>2 1>2 2"},
      {{signalling, cpuCopy(), edma(), edma(), launch({0, 1, 3})}, "0 1 2 3>4 4"},
      {{waitingOnSemaphore, edma(), launch({0, 1})}, "0 1>2 2"},
      // Joining would make copy 0 end sooner than it has to.
      {{edma(), edma(), launch({1}), launch({0})}, "0>3 1>2 2 3"},
      // A group reaches back over a launch, but not over the one that tells a member that its own has ended.
      {{edma(), launch(), edma(), launch({0, 2})}, "0>3 1 2+0 3"},
      {{launch(), edma(), launch(), edma({0}), launch({1, 3})}, "0 1>4 2 3>4 4"},
      // A waiting copy stays when the next launch needs it, and when there is none.
      {{launch(), edma({0}), launch({1}), edma({2})}, "0 1w>2 2 3w"},
      {{launch(), edma({0}), glsu({1}), edma({0}), launch(), launch({2})}, "0 4 1>2 2>5 3 5"},
      // It also stays when copy 1 would end with it, too late for the launch.
      {{launch(), glsu(), edma({0, 1}), launch({1})}, "0 1>2 2w 3"},
      // The members of a moved group stay behind their head.
      {{launch(), edma({0}), edma({1}), edma({2}), launch(), edma({3, 4})}, "0 4 1>2 2>5 3+2 5w"},
  };
  for (const auto& [commands, expected] : cases) EXPECT_EQ(dispatchOf(commands), expected);
}

TEST(Dispatch, DependentCopiesOfAMovedGroupRunInTheirOrder) {
  const std::vector<TestCommand> commands{launch(), edma({0}), launch(), edma({1}), edma({3}), edma({4, 2})};
  EXPECT_EQ(dispatchOf(commands, outOfOrder(SortMethod::kEngineGrouped)), "0 2 1>3 3>5 4+3 5w");
}

TEST(Dispatch, ACopyMovesUnlessTheLaunchWaitsForItThroughThousandsOfOthers) {
  // With 2048 copies the positions up to the launch fill whole bands of 1024, and the launch begins one of its own.
  for (const uint64_t lastCopy : {2500, 2048}) {
    for (const bool launchWaits : {false, true}) {
      SCOPED_TRACE(testing::Message() << lastCopy << (launchWaits ? " waited for" : ""));
      TestGraph graph(outOfOrder());
      graph.add(launch());
      for (uint64_t i = 0; i < lastCopy; ++i) graph.add(i % 2 == 0 ? edma({i}) : glsu({i}));
      ASSERT_EQ(graph.schedule({launchWaits ? launch({lastCopy}) : launch()}), GOPT_SUCCESS);
      checkExecution(graph);
      EXPECT_EQ(graph.command(lastCopy + 1).position, launchWaits ? lastCopy + 1 : 1);
    }
  }
}

TEST(Dispatch, FollowsTheBatchAndTheSettings) {
  const std::vector<TestCommand> commands{edma(), edma(), launch({0, 1}), edma({2}), launch()};
  EXPECT_EQ(dispatchOf(commands), "0>2 1+0 2 4 3");
  EXPECT_EQ(dispatchOf(commands, kInOrder), "0w 1w 2 3w 4");
  {
    const ScopedSetting noMerging(ConfigKey::kMergeCopies, 0);
    EXPECT_EQ(dispatchOf(commands), "0 1 2 3w 4");
  }
  const ScopedSetting noMoving(ConfigKey::kMoveCopiesBehind, 0);
  EXPECT_EQ(dispatchOf(commands), "0>2 1+0 2 3w 4");
}

TEST(Dispatch, OnlyGlsuAndEdmaCopiesWaitForCompute) {
  TestGraph graph;
  graph.addAll({launch(), edma({0}), glsu({0}), cpuCopy({0}), {.engine = Engine{3}, .waits = {0}}});
  DPCHOptimizer(kInOrder).setWaitCompute(graph.commands());
  std::vector<bool> marks;
  for (const auto& cmd : graph.commands()) marks.push_back(cmd->waitCompute);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, true, false, false}));
}

// 33 loads, each for a launch of its own.
std::string dispatchOfLoads(const std::function<uint64_t(uint64_t)>& loadOfLaunch) {
  std::vector<TestCommand> commands(33, edma());
  for (uint64_t i = 0; i < 33; ++i) commands.push_back(launch({loadOfLaunch(i)}));
  return dispatchOf(commands);
}

TEST(Dispatch, The33rdLinkShortensTheNearestOrIsDropped) {
  const std::string shortened = dispatchOfLoads([](uint64_t i) { return i; });
  EXPECT_THAT(shortened, testing::AllOf(testing::StartsWith("0>31 1>34 "), testing::HasSubstr(" 31>64 32>65 ")));
  const std::string dropped = dispatchOfLoads([](uint64_t i) { return 32 - i; });
  EXPECT_THAT(dropped, testing::AllOf(testing::StartsWith("0>65 "), testing::HasSubstr(" 31>34 32 33 ")));

  // A link is open up to its target, so a copy that is the target of one finds the window full.
  std::vector<TestCommand> intoACopy(32, edma());
  intoACopy.push_back(glsu({0}));
  for (uint64_t i = 1; i <= 32; ++i) intoACopy.push_back(launch({i}));
  EXPECT_THAT(dispatchOf(intoACopy), testing::StartsWith("0>31 1>33 "));

  // A shortened link ends at the last copy that runs by itself, not at one that is merged into it.
  std::vector<TestCommand> pastAMerge(32, edma());
  pastAMerge.insert(pastAMerge.end(), {edma({31}), edma()});
  for (uint64_t i = 0; i < 31; ++i) pastAMerge.push_back(launch({i}));
  pastAMerge.insert(pastAMerge.end(), {launch({32}), launch({33})});
  EXPECT_THAT(dispatchOf(pastAMerge), testing::AllOf(testing::StartsWith("0>31 "), testing::HasSubstr(" 32+31 ")));
}

TEST(ScheduleCheck, FindsEachKindOfBrokenSchedule) {
  const std::function<void(TestGraph&)> faults[] = {
      [](TestGraph& graph) { graph.command(0).endBefore = {4}; },
      [](TestGraph& graph) { graph.command(4).waitCompute = false; },
      [](TestGraph& graph) {
        auto& list = const_cast<CommandList&>(graph.commands());
        std::swap(list[1]->position, list[2]->position);
        std::swap(list[1], list[2]);
      },
      // The copy that follows the launch is put into the first step, before the launch; the next copy waits in its
      // stead.
      [](TestGraph& graph) {
        EnqueueCmd& copy = graph.command(4);
        copy.merged = true;
        copy.mergeTargetInstanceId = graph.command(0).cmdInfo.instanceId;
        copy.waitCompute = graph.command(0).waitCompute;
        graph.command(5).waitCompute = true;
      },
  };
  for (const auto& fault : faults) {
    TestGraph graph(outOfOrder());
    graph.addAll({edma(), edma({0}), edma({1}), launch({2}), edma({3}), glsu({3, 4})});
    ScheduleChecker checker, switchedOff;
    checker.scheduleCheckPrepare(graph.commands());
    const ScopedSetting off(ConfigKey::kCheckSchedule, 0);
    switchedOff.scheduleCheckPrepare(graph.commands());
    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    ASSERT_EQ(checker.scheduleCheck(graph.commands()), GOPT_SUCCESS);

    fault(graph);
    EXPECT_EQ(checker.scheduleCheck(graph.commands()), GOPT_SCHEDULE_FAIL);
    EXPECT_EQ(switchedOff.scheduleCheck(graph.commands()), GOPT_SUCCESS);
  }
}

}  // namespace
}  // namespace zvec_test
