#pragma once

#include <cstdint>
#include <vector>

#include "services/optimizer/src/gopt_records.h"
#include "services/scheduler/src/gopt_merge_groups.h"

namespace gopt {

// A copy that waits for the launch before it holds up the start of the next one. Behind that next launch it has nothing
// left to wait for and runs beside it. This finds the copies that can go there, with all that waits for them, and
// clears their wait-compute marks. Returns the new order, for CommandSorter::reorder.
std::vector<uint64_t> moveCopiesBehindLaunches(const CommandList& cmds, const MergeGroups& groups);

}  // namespace gopt
