#pragma once

#include <cstdint>
#include <vector>

#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// For each node, the indices of its neighbours.
using IndexGraph = std::vector<std::vector<uint64_t>>;

// The dependencies of the commands, with each command as the node numbered by `index`: its id or its position.
IndexGraph predecessorLists(const CommandList& cmds, const uint64_t EnqueueCmd::*index);
// The same edges in the other direction. Each list ascends.
IndexGraph reversed(const IndexGraph& graph);

// Both report the first fault that they find and return GOPT_CMD_DEPENDENCIES_FAIL.
class DependencyChecker {
 public:
  static ErrorCode cyclicDetection(const CommandList& cmds);
  // Every edge must lead to a lower index.
  static ErrorCode verifyEdge(const IndexGraph& graph);
};

// Removes the edges that are repeated or that other edges imply. Those that stay keep their order.
class DependencyOptimizer {
 public:
  // Every command depends only on commands with lower ids.
  static void optimizeDependencies(const CommandList& cmds);
  // Every edge leads to a lower index.
  static void optimizeDependencies(IndexGraph& graph);
};

}  // namespace gopt
