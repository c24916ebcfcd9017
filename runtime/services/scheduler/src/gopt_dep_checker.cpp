/*
 * Turns the dependencies of a command list into index graphs, checks them and thins them out. The
 * cycle check takes commands with ids in whatever order, while the reduction relies on each edge
 * leading to a lower index and would miss edges otherwise. Reducing a command list goes through a
 * graph of ids, whose surviving edges are then written back as pointers.
 */
#include "services/scheduler/src/gopt_dep_checker.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/scheduler/src/gopt_dep_checker";

struct Visit {
  uint64_t node;
  size_t nextNeighbour = 0;
};

// The top of `stack` depends on `start`, which is further down in it.
std::string cycleText(const std::vector<Visit>& stack, uint64_t start) {
  // With 5, 3, 1 on the stack and 1 depending on 5, this gives "5 1 3 5 ": each number is a
  // dependency of the one after it.
  std::string text = std::to_string(start) + " ";
  for (auto visit = stack.rbegin(); visit != stack.rend(); ++visit) {
    text += std::to_string(visit->node) + " ";
    if (visit->node == start) break;
  }
  return text;
}

void removeRepeatedEdges(IndexGraph& graph) {
  // The size of the graph is no node, so it stands for "not listed yet". A list {2, 0, 2} shrinks
  // in place to {2, 0}, as the write index never passes the element being read.
  std::vector<uint64_t> lastListedBy(graph.size(), graph.size());
  for (uint64_t node = 0; node < graph.size(); ++node) {
    size_t kept = 0;
    for (const uint64_t to : graph[node]) {
      if (std::exchange(lastListedBy[to], node) != node) graph[node][kept++] = to;
    }
    graph[node].resize(kept);
  }
}

// Ancestors are tracked for one band of nodes at a time, so that the memory grows with the graph and not its square.
constexpr uint64_t kBandSize = 1024;
using Band = std::bitset<kBandSize>;

// Removes the implied edges that lead into the band beginning at `first`.
void removeImpliedEdges(IndexGraph& graph, uint64_t first, std::vector<Band>& ancestors) {
  const auto isInBand = [first](uint64_t node) { return node >= first && node - first < kBandSize; };
  for (uint64_t node = first; node < graph.size(); ++node) {
    Band reached;
    for (const uint64_t to : graph[node]) {
      // Entries below the band are left over from an earlier band and must not be read. Such nodes
      // cannot reach this band anyway, since edges lead downwards.
      if (to >= first) reached |= ancestors[to];
    }
    // Direct neighbours are not in the set yet, so an edge goes only if another neighbour reaches
    // its end. With 1 -> 0 and 2 -> {1, 0}, node 2 loses the edge to 0 and keeps the one to 1.
    std::erase_if(graph[node], [&](uint64_t to) { return isInBand(to) && reached[to - first]; });
    for (const uint64_t to : graph[node]) {
      if (isInBand(to)) reached[to - first] = true;
    }
    ancestors[node] = reached;
  }
}

}  // namespace

IndexGraph predecessorLists(const CommandList& cmds, const uint64_t EnqueueCmd::*index) {
  IndexGraph graph(cmds.size());
  for (const auto& cmd : cmds) {
    // The chosen index must number the commands from 0 without gaps or repeats, because it selects
    // the list directly.
    std::vector<uint64_t>& list = graph[*cmd.*index];
    list.reserve(cmd->dependencies.size());
    for (const EnqueueCmd* dependency : cmd->dependencies) list.push_back(dependency->*index);
  }
  return graph;
}

IndexGraph reversed(const IndexGraph& graph) {
  IndexGraph result(graph.size());
  for (uint64_t node = 0; node < graph.size(); ++node) {
    for (const uint64_t to : graph[node]) result[to].push_back(node);
  }
  return result;
}

ErrorCode DependencyChecker::cyclicDetection(const CommandList& cmds) {
  // Ids fall along every path of such a graph, so none can lead back. The optimiser's own graphs are all like this.
  const auto waitsOnlyForEarlier = [](const auto& cmd) {
    return std::all_of(cmd->dependencies.begin(), cmd->dependencies.end(),
                       [&](const EnqueueCmd* dependency) { return dependency->id < cmd->id; });
  };
  if (std::all_of(cmds.begin(), cmds.end(), waitsOnlyForEarlier)) return GOPT_SUCCESS;

  enum class State : uint8_t { kNew, kOnStack, kDone };
  std::vector<const Dependencies*> dependenciesById(cmds.size());
  for (const auto& cmd : cmds) dependenciesById[cmd->id] = &cmd->dependencies;
  std::vector<State> states(cmds.size(), State::kNew);
  std::vector<Visit> stack;
  const auto enterIfNew = [&](uint64_t node) {
    if (states[node] != State::kNew) return;
    states[node] = State::kOnStack;
    stack.push_back({node});
  };

  // Every id serves as a root, since a cycle need not be reachable from the others.
  for (uint64_t root = cmds.size(); root-- > 0;) {
    enterIfNew(root);
    while (!stack.empty()) {
      Visit& top = stack.back();
      const Dependencies& dependencies = *dependenciesById[top.node];
      if (top.nextNeighbour == dependencies.size()) {
        states[top.node] = State::kDone;
        stack.pop_back();
        continue;
      }
      // The counter advances before the neighbour is entered, because the push may reallocate the
      // stack and leave the reference to its top dangling.
      const uint64_t neighbour = dependencies[top.nextNeighbour++]->id;
      if (states[neighbour] == State::kOnStack) {
        return GOPT_FAIL(GOPT_CMD_DEPENDENCIES_FAIL, "cyclicDetection",
                         "a failure to generate HGC program with a cyclic graph!\nInvalid sequence id:",
                         cycleText(stack, neighbour));
      }
      enterIfNew(neighbour);
    }
  }
  return GOPT_SUCCESS;
}

ErrorCode DependencyChecker::verifyEdge(const IndexGraph& graph) {
  for (uint64_t node = 0; node < graph.size(); ++node) {
    for (const uint64_t to : graph[node]) {
      // An edge from a node to itself fails too.
      if (to < node) continue;
      return GOPT_FAIL(GOPT_CMD_DEPENDENCIES_FAIL, "verifyEdge", "invalid edge from index ", node, " pointer to index ",
                       to, "!");
    }
  }
  return GOPT_SUCCESS;
}

void DependencyOptimizer::optimizeDependencies(IndexGraph& graph) {
  // Repeats must go first: the next step sees two equal edges as direct neighbours and would keep
  // both.
  removeRepeatedEdges(graph);
  std::vector<Band> ancestors(graph.size());
  for (uint64_t first = 0; first < graph.size(); first += kBandSize) removeImpliedEdges(graph, first, ancestors);
}

void DependencyOptimizer::optimizeDependencies(const CommandList& cmds) {
  // A lone dependency can be neither repeated nor implied by another.
  if (std::all_of(cmds.begin(), cmds.end(), [](const auto& cmd) { return cmd->dependencies.size() <= 1; })) return;
  IndexGraph graph = predecessorLists(cmds, &EnqueueCmd::id);
  optimizeDependencies(graph);

  std::vector<const EnqueueCmd*> byId(cmds.size());
  for (const auto& cmd : cmds) byId[cmd->id] = cmd.get();
  for (const auto& cmd : cmds) {
    cmd->dependencies.clear();
    for (const uint64_t id : graph[cmd->id]) cmd->dependencies.push_back(byId[id]);
  }
}

}  // namespace gopt
