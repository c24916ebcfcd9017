/*
 * Builds the records of launches and copies, and picks buffers out of the graph's map in a
 * repeatable order.
 */
#include "services/optimizer/src/gopt_records.h"

#include <algorithm>
#include <utility>

namespace gopt {

std::vector<MemBuffer*> buffersById(BufferMap& buffers, bool (*isWanted)(const MemBuffer&)) {
  std::vector<MemBuffer*> wanted;
  for (auto& [name, buffer] : buffers) {
    if (isWanted(buffer)) wanted.push_back(&buffer);
  }
  // The map has no fixed order, so without the sort, placement could differ from run to run.
  std::ranges::sort(wanted, {}, &MemBuffer::id);
  return wanted;
}

// Emptying the kernel's argument lists lets its next launch start afresh, while this launch keeps
// what was set for it. A second launch therefore needs its arguments set again.
NDR::NDR(uint64_t id, std::string name, const WorkRange& range, Kernel& kernel, const CmdInfo& info,
         Dependencies dependencies)
    : EnqueueCmd(id, std::move(name), info, std::move(dependencies)),
      range(range),
      kernel(kernel),
      sMem(std::exchange(kernel.sMem, {})),
      nsMem(std::exchange(kernel.nsMem, {})) {}

bool NDR::hasPreload(PreloadKind kind) const {
  return std::any_of(dmaDescriptors.begin(), dmaDescriptors.end(),
                     [kind](const DmaDescriptor& preload) { return preload.kind == kind; });
}

CopyBuffer::CopyBuffer(uint64_t id, std::string name, std::vector<std::string> srcNames,
                       std::vector<std::string> dstNames, const CmdInfo& info, Dependencies dependencies)
    : EnqueueCmd(id, std::move(name), info, std::move(dependencies)),
      srcNames(std::move(srcNames)),
      dstNames(std::move(dstNames)) {}

}  // namespace gopt
