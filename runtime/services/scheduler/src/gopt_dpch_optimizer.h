#pragma once

#include <cstddef>

#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// The end-before links that the engine can track at one time.
inline constexpr size_t kMaxOpenLinks = 32;

// Decides how the copies are dispatched beside the launches.
//
// The engine starts the steps of a batch in order. A launch runs in the background until the next launch, or a command
// with the wait-compute mark, is to start. A copy holds up the steps behind it unless it has an end-before link, and
// with one it holds up only the link's target. Both operations take a sorted list with reduced dependencies.
class DPCHOptimizer {
 public:
  explicit DPCHOptimizer(const Option& option) : mOutOfOrder(option.outOfOrder) {}

  // Marks the DMA copies that depend on the last launch before them; in an in-order batch, all of them.
  void setWaitCompute(const CommandList& cmds) const;
  // In an out-of-order batch, and as far as the settings allow: merges copies, moves them behind launches and links
  // them to the commands that they must end before.
  void mergeCopyAndGenNotifyDependencies(CommandList& cmds) const;

 private:
  const bool mOutOfOrder;
};

}  // namespace gopt
