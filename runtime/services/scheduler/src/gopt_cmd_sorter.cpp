#include "services/scheduler/src/gopt_cmd_sorter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <tuple>

#include "services/optimizer/src/gopt_log.h"
#include "services/scheduler/src/gopt_dep_checker.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/scheduler/src/gopt_cmd_sorter";

using Positions = std::vector<uint64_t>;

// Each launch is a layer, and so is each run of copies.
Layers layersAroundLaunches(const CommandList& cmds) {
  Layers layers;
  layers.reserve(cmds.size() + 1);
  layers.push_back(0);
  for (size_t i = 1; i <= cmds.size(); ++i) {
    if (i == cmds.size() || cmds[i]->isNdr() || cmds[i - 1]->isNdr()) layers.push_back(i);
  }
  return layers;
}

Positions orderById(const CommandList& cmds) {
  Positions order(cmds.size());
  for (const auto& cmd : cmds) order[cmd->id] = cmd->position;
  return order;
}

struct DistanceData {
  uint64_t distance;
  bool isKernel;
  uint64_t id;
  uint64_t enqueueIndex;

  bool operator<(const DistanceData& other) const {
    return std::tie(distance, isKernel, id) < std::tie(other.distance, other.isKernel, other.id);
  }
};

std::vector<DistanceData> longestPathRecords(const CommandList& cmds) {
  std::vector<DistanceData> records;
  records.reserve(cmds.size());
  for (const auto& cmd : cmds) records.push_back({cmd->longestPathLength, cmd->isNdr(), cmd->id, cmd->position});
  return records;
}

// By distance, with the copies before the launches at each. Returns the records in the new order.
std::vector<DistanceData> topologySort(CommandList& cmds, std::vector<DistanceData> records) {
  std::sort(records.begin(), records.end());
  Positions order;
  order.reserve(records.size());
  for (const DistanceData& record : records) order.push_back(record.enqueueIndex);
  CommandSorter::reorder(cmds, order);
  return records;
}

// Each launch is a layer, and so is each run of copies at one distance.
Layers layersByDistance(const std::vector<DistanceData>& sorted) {
  Layers layers;
  layers.reserve(sorted.size() + 1);
  layers.push_back(0);
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].isKernel || sorted[i].distance != sorted[i - 1].distance) layers.push_back(i);
  }
  layers.push_back(sorted.size());
  return layers;
}

// For each command, the position of the last launch among itself and all that it waits for; 0 when there is none.
Positions lastLaunchNeeded(const CommandList& cmds, const IndexGraph& predecessors) {
  Positions last(cmds.size());
  for (uint64_t i = 0; i < cmds.size(); ++i) {
    if (cmds[i]->isNdr()) last[i] = i;
    for (const uint64_t predecessor : predecessors[i]) last[i] = std::max(last[i], last[predecessor]);
  }
  return last;
}

// Each launch in turn gathers, breadth first, what feeds its group and those consumers of the group that need no later
// launch. Returns the members of all groups in the order in which they joined.
Positions gatherAroundLaunches(const CommandList& cmds, const IndexGraph& predecessors, const IndexGraph& successors) {
  const Positions lastLaunch = lastLaunchNeeded(cmds, predecessors);
  Positions members;
  std::vector<bool> placed(cmds.size());
  const auto join = [&](uint64_t position) {
    if (!placed[position]) members.push_back(position);
    placed[position] = true;
  };

  size_t next = 0;
  for (uint64_t launch = 0; launch < cmds.size(); ++launch) {
    if (!cmds[launch]->isNdr()) continue;
    for (join(launch); next < members.size(); ++next) {
      const uint64_t member = members[next];
      for (const uint64_t producer : predecessors[member]) join(producer);
      for (const uint64_t consumer : successors[member]) {
        if (lastLaunch[consumer] <= launch) join(consumer);
      }
    }
  }
  return members;
}

// A command in the group of a launch comes as late as its consumers allow. The others follow behind all groups.
std::vector<DistanceData> kernelGroupedRecords(const CommandList& cmds) {
  IndexGraph predecessors = predecessorLists(cmds, &EnqueueCmd::position);
  DependencyOptimizer::optimizeDependencies(predecessors);
  const IndexGraph successors = reversed(predecessors);

  std::vector<DistanceData> records = longestPathRecords(cmds);
  std::vector<bool> grouped(cmds.size());
  for (const uint64_t member : gatherAroundLaunches(cmds, predecessors, successors)) {
    grouped[member] = true;
    if (successors[member].empty()) continue;
    uint64_t latest = cmds.size();
    for (const uint64_t consumer : successors[member]) latest = std::min(latest, records[consumer].distance - 1);
    records[member].distance = latest;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!grouped[i]) records[i].distance += cmds.size();
  }
  return records;
}

// The classes of the engine-grouped order, the most urgent first.
enum CommandType : size_t { kEdmaCopy, kGlsuCopy, kLaunch, kOtherCopy, kCommandTypeCount };

CommandType classOf(const EnqueueCmd& cmd) {
  if (cmd.isNdr()) return kLaunch;
  if (cmd.isCopyOn(Engine::kEdma)) return kEdmaCopy;
  return cmd.isCopyOn(Engine::kGlsu) ? kGlsuCopy : kOtherCopy;
}

// A class is taken as a block once the classes before it are finished. Until then it gives only one command at a time,
// after which they get their chance again.
class EngineGroupedOrder {
 public:
  explicit EngineGroupedOrder(const CommandList& cmds)
      : mCommands(cmds), mSuccessors(reversed(predecessorLists(cmds, &EnqueueCmd::position))) {
    for (const auto& cmd : cmds) {
      Class& commandClass = mClasses[classOf(*cmd)];
      ++commandClass.pending;
      mWaitCounts.push_back(cmd->dependencies.size());
      if (cmd->dependencies.empty()) commandClass.ready.push(cmd->position);
    }
  }

  Positions build() && {
    while (mOrder.size() < mCommands.size()) runPass();
    return std::move(mOrder);
  }

 private:
  struct Class {
    std::priority_queue<uint64_t, Positions, std::greater<>> ready;
    size_t pending = 0;  // ready or not
  };

  void runPass() {
    bool earlierAreFinished = true;
    for (Class& commandClass : mClasses) {
      while (!commandClass.ready.empty()) {
        placeFirstOf(commandClass);
        if (!earlierAreFinished) return;
      }
      if (commandClass.pending != 0) earlierAreFinished = false;
    }
  }

  void placeFirstOf(Class& commandClass) {
    const uint64_t position = commandClass.ready.top();
    commandClass.ready.pop();
    --commandClass.pending;
    mOrder.push_back(position);
    for (const uint64_t waiter : mSuccessors[position]) {
      if (--mWaitCounts[waiter] == 0) mClasses[classOf(*mCommands[waiter])].ready.push(waiter);
    }
  }

  const CommandList& mCommands;
  const IndexGraph mSuccessors;
  std::vector<size_t> mWaitCounts;
  std::array<Class, kCommandTypeCount> mClasses;
  Positions mOrder;
};

}  // namespace

void CommandSorter::updateLongestPath(const CommandList& cmds) {
  for (const auto& cmd : cmds) {
    cmd->longestPathLength = 0;
    for (const EnqueueCmd* dependency : cmd->dependencies) {
      cmd->longestPathLength = std::max(cmd->longestPathLength, dependency->longestPathLength + 1);
    }
  }
}

ErrorCode CommandSorter::sort(SortMethod method, CommandList& cmds, Layers* layers) {
  switch (method) {
    case SortMethod::kLongestPath:
    case SortMethod::kKernelGrouped: {
      const bool grouped = method == SortMethod::kKernelGrouped;
      const auto sorted = topologySort(cmds, grouped ? kernelGroupedRecords(cmds) : longestPathRecords(cmds));
      if (layers != nullptr) *layers = layersByDistance(sorted);
      if (grouped) GOPT_TRY(DependencyChecker::verifyEdge(predecessorLists(cmds, &EnqueueCmd::position)));
      break;
    }
    case SortMethod::kEngineGrouped:
      reorder(cmds, EngineGroupedOrder(cmds).build());
      if (layers != nullptr) *layers = layersAroundLaunches(cmds);
      break;
    default:
      reorder(cmds, orderById(cmds));
      if (layers != nullptr) *layers = layersAroundLaunches(cmds);
  }
  return GOPT_SUCCESS;
}

void CommandSorter::reorder(CommandList& cmds, std::span<const uint64_t> order) {
  if (std::is_sorted(order.begin(), order.end())) return;
  CommandList reordered(cmds.size());
  for (size_t i = 0; i < order.size(); ++i) {
    reordered[i] = std::move(cmds[order[i]]);
    reordered[i]->position = i;
  }
  cmds = std::move(reordered);
}

}  // namespace gopt
