/*
 * Checks how the sorter orders commands and divides them into layers, how dependencies are chained
 * and reduced, and how faulty graphs are reported. Small graphs have their results written out,
 * while random ones are compared with plain models: ancestor sets for the reduction and SortModel
 * for the two grouping methods. The longest path lengths have to be updated before a SortModel is
 * built, since it copies them. Another test schedules very long chains on a thread with a small
 * stack, which a recursive walk would overflow.
 */
#include <pthread.h>

#include <bitset>
#include <deque>
#include <functional>
#include <numeric>
#include <set>
#include <tuple>

#include "services/schedule_checker.h"
#include "services/scheduler/src/gopt_cmd_sorter.h"
#include "services/scheduler/src/gopt_dep_checker.h"
#include "support/random.h"
#include "zvec_host/log.h"

namespace zvec_test {
namespace {

using namespace gopt;

// The sorter and the checks work on a list that the test may change.
CommandList& listOf(TestGraph& graph) { return const_cast<CommandList&>(graph.commands()); }

Numbers dependenciesOf(const EnqueueCmd& cmd) {
  Numbers ids;
  for (const EnqueueCmd* dependency : cmd.dependencies) ids.push_back(dependency->id);
  return ids;
}

TEST(Ordering, EachMethodGivesItsOrderAndLayers) {
  const std::vector<TestCommand> mixed{edma(), launch({0}), glsu(), launch({1}), edma({3}), edma()};
  const std::vector<TestCommand> uneven{edma(), edma(), edma({1}), launch({0, 2})};
  const struct {
    SortMethod method;
    std::vector<TestCommand> commands;
    Numbers order;
    // Holds the start of each layer and then the command count: {0, 1, 2, 4, 5} puts positions 2
    // and 3 into one layer.
    Layers layers;
  } cases[] = {
      {SortMethod::kById, {edma(), launch(), edma(), edma(), launch()}, {0, 1, 2, 3, 4}, {0, 1, 2, 4, 5}},
      {SortMethod{7}, mixed, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 6}},
      {SortMethod::kLongestPath, uneven, {0, 1, 2, 3}, {0, 2, 3, 4}},
      {SortMethod::kLongestPath, {launch(), edma(), edma()}, {1, 2, 0}, {0, 2, 3}},
      {SortMethod::kKernelGrouped, mixed, {0, 1, 3, 4, 2, 5}, {0, 1, 2, 3, 4, 6}},
      {SortMethod::kKernelGrouped, uneven, {1, 0, 2, 3}, {0, 1, 3, 4}},
      // A second consumer of a launch's producer joins its group.
      {SortMethod::kKernelGrouped, {edma(), edma(), launch({1}), glsu({1})}, {1, 3, 2, 0}, {0, 1, 2, 3, 4}},
      {SortMethod::kEngineGrouped, mixed, {0, 5, 2, 1, 3, 4}, {0, 3, 4, 5, 6}},
      // While an EDMA copy waits, the launches go one at a time.
      {SortMethod::kEngineGrouped, {launch(), launch({0}), edma({0}), edma({1})}, {0, 2, 1, 3}, {0, 1, 2, 3, 4}},
      {SortMethod::kEngineGrouped, {cpuCopy(), edma({0}), launch(), cpuCopy()}, {2, 0, 1, 3}, {0, 1, 4}},
  };
  for (const auto& [method, commands, order, layers] : cases) {
    TestGraph graph;
    graph.addAll(commands);
    Layers found;
    CommandSorter::updateLongestPath(graph.commands());
    ASSERT_EQ(CommandSorter::sort(method, listOf(graph), &found), GOPT_SUCCESS);
    EXPECT_EQ(graph.order(), order);
    EXPECT_EQ(found, layers);
  }
}

TEST(Ordering, AnEmptyGraphIsScheduledByEveryMethod) {
  for (uint32_t method = 0; method < 4; ++method) {
    EXPECT_EQ(TestGraph(outOfOrder(SortMethod{method})).schedule(), GOPT_SUCCESS);
  }
}

TEST(Dependencies, AreChainedAndThenReducedInTheirOrder) {
  TestCommand signalling = edma();
  signalling.usesSemaphore = true;
  TestGraph graph(outOfOrder());
  ASSERT_EQ(
      graph.schedule({signalling, launch(), edma(), launch(), signalling, edma({3, 2, 1, 2, 4, 0, 3}), launch({3})}),
      GOPT_SUCCESS);
  EXPECT_EQ(dependenciesOf(graph.command(3)), Numbers{1});
  EXPECT_EQ(dependenciesOf(graph.command(4)), Numbers{0});
  // The list loses its repeated 2 and 3, and also 1 and 0, which the chains from 3 to 1 and from 4
  // to 0 already imply. The rest keeps the order of first mention: 3, 2, 4.
  EXPECT_EQ(dependenciesOf(graph.command(5)), (Numbers{3, 2, 4}));
  // The drawings colour the edges that the chains added, and a launch that waits for the one before needs none.
  EXPECT_EQ(graph.command(3).ndrPredecessor, &graph.command(1));
  EXPECT_EQ(graph.command(4).hsePredecessor, &graph.command(0));
  EXPECT_EQ(graph.command(6).ndrPredecessor, nullptr);
}

TEST(Dependencies, ReductionOfALargeGraphKeepsJustTheEdgesThatNothingImplies) {
  constexpr size_t kNodes = 3000;
  Random random(1);
  IndexGraph graph(kNodes), expected(kNodes);
  std::vector<std::bitset<kNodes>> ancestors(kNodes);
  for (size_t node = 1; node < kNodes; ++node) {
    for (size_t edges = random.below(6); edges > 0; --edges) {
      // Edges go to lower numbers, so there is no cycle and the ancestors of a target are complete
      // by now. About half of the edges reach at most 40 back, the others up to any earlier node.
      graph[node].push_back(node - random.between(1, std::min(node, random.oneIn(2) ? 40 : kNodes)));
      // The target itself is left out, so the set holds just what is reached in two steps or more.
      ancestors[node] |= ancestors[graph[node].back()];
    }
    for (const uint64_t to : graph[node]) {
      // An edge stays unless its target is reached through another edge or was listed before.
      // Setting the bit afterwards is what drops the second of two equal edges.
      if (!ancestors[node][to]) expected[node].push_back(to);
      ancestors[node][to] = true;
    }
  }
  DependencyOptimizer::optimizeDependencies(graph);
  EXPECT_EQ(graph, expected);
}

TEST(Dependencies, ACycleAndAForwardEdgeAreNamedButPathsThatMeetAreNoCycle) {
  TestGraph graph;
  graph.addAll({edma(), edma(), edma({0})});
  graph.command(0).dependencies = {&graph.command(1)};
  graph.command(1).dependencies = {&graph.command(2)};
  const zvec_host::LogCapture log;
  EXPECT_EQ(DependencyChecker::cyclicDetection(graph.commands()), GOPT_CMD_DEPENDENCIES_FAIL);
  // In the logged sequence each command is waited for by the next: 1 waits for 2, 0 for 1, and 2
  // for 0, which closes the circle.
  EXPECT_TRUE(log.contains("cyclic graph!\nInvalid sequence id:2 1 0 2 \n"));
  EXPECT_EQ(DependencyChecker::verifyEdge({{}, {0}, {1, 2}}), GOPT_CMD_DEPENDENCIES_FAIL);
  EXPECT_TRUE(log.contains("invalid edge from index 2 pointer to index 2!"));
  EXPECT_EQ(DependencyChecker::verifyEdge({{1}, {}}), GOPT_CMD_DEPENDENCIES_FAIL);
  EXPECT_TRUE(log.contains("invalid edge from index 0 pointer to index 1!"));

  // Two paths that meet again are no cycle, even where the edges point forwards.
  TestGraph diamond;
  diamond.addAll({edma(), edma(), edma(), edma()});
  diamond.command(0).dependencies = {&diamond.command(1), &diamond.command(2)};
  diamond.command(1).dependencies = {&diamond.command(3)};
  diamond.command(2).dependencies = {&diamond.command(3)};
  EXPECT_EQ(DependencyChecker::cyclicDetection(diamond.commands()), GOPT_SUCCESS);

  // Each command of the ladder waits for the next two, so the number of paths grows as the Fibonacci numbers do. A
  // search that walked a finished command again would never end.
  constexpr size_t kRungs = 100;
  TestGraph ladder;
  ladder.addAll(std::vector<TestCommand>(kRungs, edma()));
  for (size_t rung = 0; rung + 2 < kRungs; ++rung) {
    ladder.command(rung).dependencies = {&ladder.command(rung + 1), &ladder.command(rung + 2)};
  }
  EXPECT_EQ(DependencyChecker::cyclicDetection(ladder.commands()), GOPT_SUCCESS);

  TestGraph itself;
  itself.addAll({edma(), edma()});
  itself.command(1).dependencies = {&itself.command(1)};
  EXPECT_EQ(DependencyChecker::cyclicDetection(itself.commands()), GOPT_CMD_DEPENDENCIES_FAIL);
  EXPECT_TRUE(log.contains("Invalid sequence id:1 1 \n"));
}

// Every launch is a section of its own, and the largest is always the last that is left.
void* scheduleDeepGraph(void*) {
  std::vector<TestKernel> kernels(700);
  // Even the two smallest exceed the ITCM together, by 192 bytes. As the sizes grow with i, a
  // split before the largest cuts a single launch off the end, so a recursive split would nest
  // about 700 deep.
  for (size_t i = 0; i < kernels.size(); ++i) kernels[i].sizes.programSize = kUsableItcm / 2 + 64 * (i + 1);
  const zvec_host::LogCapture quiet;
  for (uint32_t method = 0; method < 4; ++method) {
    TestGraph graph(outOfOrder(SortMethod{method}));
    graph.add(edma());
    // Command i + 1 waits for command i, which makes one chain of 8001 commands.
    for (uint64_t i = 0; i < 8000; ++i) graph.add(i < kernels.size() ? launch({i}, kernels[i]) : edma({i}));
    EXPECT_EQ(graph.schedule(), GOPT_SUCCESS);
    checkExecution(graph);
  }
  return nullptr;
}

TEST(Ordering, ADeepGraphNeedsNoDeepStack) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Spread over 8001 commands, 128 KiB are about 16 bytes each, too little for one stack frame per
  // command.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * kKiB), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, scheduleDeepGraph, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// The two grouping orders worked out as plainly as they can be stated, on positions.
struct SortModel {
  explicit SortModel(const CommandList& cmds) {
    for (const auto& cmd : cmds) {
      ids.push_back(cmd->id);
      distances.push_back(cmd->longestPathLength);
      // The class numbers are also the order in which engineGrouped visits them: EDMA, GLSU,
      // launches, everything else.
      classes.push_back(cmd->isNdr() ? 2 : cmd->isCopyOn(Engine::kEdma) ? 0 : cmd->isCopyOn(Engine::kGlsu) ? 1 : 3);
      predecessors.emplace_back();
      successors.emplace_back();
      for (const EnqueueCmd* dependency : cmd->dependencies) predecessors.back().push_back(dependency->position);
    }
    for (uint64_t i = 0; i < ids.size(); ++i) {
      for (const uint64_t d : predecessors[i]) successors[d].push_back(i);
    }
  }

  // Breadth first from each node, keeping the first of repeated entries.
  static void reduce(std::vector<Numbers>& graph) {
    for (Numbers& list : graph) {
      Numbers direct;
      for (const uint64_t key : list) {
        if (std::find(direct.begin(), direct.end(), key) == direct.end()) direct.push_back(key);
      }
      // The direct entries count as visited from the start, so meeting one during the walk means
      // that another entry leads to it. With {3, 1} where 3 lists 1, the 1 is redundant and {3}
      // remains.
      std::set<uint64_t> redundant, visited(direct.begin(), direct.end());
      std::deque<uint64_t> queue(direct.begin(), direct.end());
      for (; !queue.empty(); queue.pop_front()) {
        for (const uint64_t key : graph[queue.front()]) {
          if (visited.insert(key).second) {
            queue.push_back(key);
          } else if (std::find(direct.begin(), direct.end(), key) != direct.end()) {
            redundant.insert(key);
          }
        }
      }
      std::erase_if(direct, [&](uint64_t key) { return redundant.contains(key); });
      list = direct;
    }
  }

  // Tells whether s can join the group being built: it is no launch, and nothing it still needs,
  // directly or further back, is an unplaced launch. The walk does not go past placed commands,
  // since visited starts as a copy of placed.
  bool pulls(uint64_t s, const std::vector<bool>& placed) const {
    if (classes[s] == 2) return false;
    std::vector<bool> visited = placed;
    for (std::deque<uint64_t> queue{s}; !queue.empty(); queue.pop_front()) {
      for (const uint64_t d : predecessors[queue.front()]) {
        if (classes[d] == 2 && !placed[d]) return false;
        if (!visited[d]) queue.push_back(d);
        visited[d] = true;
      }
    }
    return true;
  }

  // Builds a group around each launch in turn, moves the members as late as their consumers allow
  // and sorts by the resulting distance. It changes predecessors, successors and distances, so a
  // model serves for one call.
  Numbers kernelGrouped() {
    const uint64_t n = ids.size();
    reduce(predecessors);
    reduce(successors);
    std::vector<bool> placed(n);
    std::vector<Numbers> groups;
    for (uint64_t k = 0; k < n; ++k) {
      if (classes[k] != 2) continue;
      Numbers& group = groups.emplace_back();
      placed[k] = true;
      for (Numbers level{k}; !level.empty();) {
        Numbers next;
        for (const uint64_t c : level) {
          // What a member needs joins without a test. Launches among it stand earlier in the list
          // and were already placed as the start of their own groups.
          for (const uint64_t d : predecessors[c]) {
            if (!placed[d]) next.push_back(d);
            placed[d] = true;
          }
          for (const uint64_t s : successors[c]) {
            // A consumer that is turned down stays unplaced and may join a later group, once the
            // launch it lacks is placed.
            if (!placed[s] && pulls(s, placed)) next.push_back(s);
            if (std::count(next.begin(), next.end(), s) != 0) placed[s] = true;
          }
        }
        group.insert(group.end(), level.begin(), level.end());
        level = next;
      }
    }
    for (const Numbers& group : groups) {
      for (const uint64_t c : group) {
        uint64_t latest = n;
        // One step before the nearest consumer is the latest possible place; n stands for no
        // consumer and leaves the distance alone. In the graph "uneven" above, command 0 moves
        // from the start to the distance of command 2, one below launch 3, which gives the order
        // 1, 0, 2, 3.
        for (const uint64_t s : successors[c]) latest = std::min(latest, distances[s] - 1);
        if (latest != n) distances[c] = latest;
      }
    }
    // Commands outside the groups go behind the grouped ones, as no path is longer than the n
    // commands.
    for (uint64_t i = 0; i < n; ++i) distances[i] += placed[i] ? 0 : n;
    Numbers order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
      return std::tuple(distances[a], classes[a] == 2, ids[a]) < std::tuple(distances[b], classes[b] == 2, ids[b]);
    });
    return order;
  }

  // Passes over the classes until a pass places nothing. While the earlier classes are used up, a
  // class places whatever is ready. Otherwise it places one command and the pass starts over,
  // since that command may have freed one of an earlier class.
  Numbers engineGrouped() const {
    std::vector<Numbers> pending(4);
    for (uint64_t i = 0; i < ids.size(); ++i) pending[classes[i]].push_back(i);
    std::vector<bool> placed(ids.size());
    Numbers order;
    for (bool placedAny = true; placedAny;) {
      placedAny = false;
      bool earlierAreFinished = true;
      for (Numbers& commands : pending) {
        Numbers noted;
        for (const uint64_t p : commands) {
          if (!std::all_of(predecessors[p].begin(), predecessors[p].end(), [&](uint64_t d) { return placed[d]; })) {
            continue;
          }
          placed[p] = true;
          noted.push_back(p);
          // Take launch 0, launch 1 and copy 2 waiting for 0, and copy 3 waiting for 1. Launch 0
          // goes alone because copies are pending, copy 2 gets its turn before launch 1, and the
          // order is 0, 2, 1, 3.
          if (!earlierAreFinished) break;
        }
        std::erase_if(commands, [&](uint64_t p) { return placed[p]; });
        order.insert(order.end(), noted.begin(), noted.end());
        placedAny |= !noted.empty();
        if (!earlierAreFinished && !noted.empty()) break;
        earlierAreFinished &= commands.empty();
      }
    }
    return order;
  }

  // Indexed by position in the command list, not by id.
  Numbers ids, distances, classes;
  std::vector<Numbers> predecessors, successors;
};

TEST(Ordering, TheGroupingMethodsOrderAsAPlainModelDoes) {
  for (uint64_t seed = 0; seed < 500 && !HasFailure(); ++seed) {
    Random random(seed);
    TestGraph graph;
    const size_t count = random.between(1, 60), reach = random.between(1, 20);
    for (uint64_t number = 0; number < count; ++number) {
      const std::function<TestCommand(Numbers)> kinds[] = {edma, glsu, cpuCopy,
                                                           [](Numbers waits) { return launch(waits); }};
      Numbers waits;
      for (size_t i = number == 0 ? 0 : random.below(4); i > 0; --i) {
        waits.push_back(number - random.between(1, std::min<uint64_t>(number, reach)));
      }
      graph.add(kinds[random.below(4)](waits));
    }
    CommandSorter::updateLongestPath(graph.commands());
    for (const SortMethod method : {SortMethod::kKernelGrouped, SortMethod::kEngineGrouped}) {
      // The second method sorts the list that the first has already reordered, so the model is
      // built anew from the current positions, and its result is turned into ids for the
      // comparison.
      SortModel model(graph.commands());
      Numbers expected;
      for (const uint64_t position :
           method == SortMethod::kKernelGrouped ? model.kernelGrouped() : model.engineGrouped()) {
        expected.push_back(model.ids[position]);
      }
      Layers layers;
      ASSERT_EQ(CommandSorter::sort(method, listOf(graph), &layers), GOPT_SUCCESS);
      EXPECT_EQ(graph.order(), expected);
    }
  }
}

}  // namespace
}  // namespace zvec_test
