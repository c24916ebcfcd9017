#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// The positions at which the layers of a sorted list begin, and then its length. Only the debug log shows them.
using Layers = std::vector<uint64_t>;

// Puts the commands into the order of execution. In the list that it is given, every command stands behind its
// dependencies, and so it does afterwards.
class CommandSorter {
 public:
  // Sets the longestPathLength of every command, which the sort reads.
  static void updateLongestPath(const CommandList& cmds);
  // Fills `layers` when it is not null.
  static ErrorCode sort(SortMethod method, CommandList& cmds, Layers* layers);

  // `order` holds every present position once, in the order wanted.
  static void reorder(CommandList& cmds, std::span<const uint64_t> order);
};

}  // namespace gopt
