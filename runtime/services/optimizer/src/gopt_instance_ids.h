#pragma once

#include <span>
#include <string>

#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// Hands the instance ids of the commands out again so that they rise along the list. The merge targets, the end-before
// links and the graph drawings in `texts` follow.
void resetInstanceId(const CommandList& cmds, std::span<std::string> texts);

}  // namespace gopt
