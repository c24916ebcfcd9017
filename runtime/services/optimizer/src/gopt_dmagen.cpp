/*
 * Walks the commands in list order and attaches to each launch the loads it needs, as pairs of
 * address and size in L1 or the ITCM. It only reads addresses that planning has already set, so it
 * has to run after both memories are planned.
 */
#include "services/optimizer/src/gopt_dmagen.h"

#include <set>

namespace gopt {
namespace {

void requestL1(NDR& launch, PreloadKind kind, uint32_t address, uint64_t size) {
  launch.dmaDescriptors.push_back({kind, BufferType::kL1, address, size});
}

void requestInstanceMemory(NDR& launch, const InstanceAddr& addresses) {
  const Kernel& kernel = launch.kernel;
  // A size of 0 adds no descriptor even when preloading is asked for.
  if (kernel.argTablePreload && kernel.argTableSize != 0) {
    requestL1(launch, PreloadKind::kArgTable, addresses.argTable, kernel.argTablePreloadSize);
  }
  if (kernel.privateMemPreload && kernel.privateMemSize != 0) {
    requestL1(launch, PreloadKind::kPrivateMem, addresses.pmem, kernel.privateMemSize);
  }
}

}  // namespace

void DescriptorGen::genAllDescriptor(const CommandList& cmds) {
  // Shared by all launches of the list, so that a pool used by three of them is loaded by the
  // first only.
  std::set<const MemBuffer*> loadedPools;
  for (const auto& cmd : cmds) {
    NDR* launch = asNdr(*cmd);
    if (launch == nullptr) continue;
    // Two for each instance, the pool and the code.
    launch->dmaDescriptors.reserve(2 * launch->instanceAddrs.size() + 2);
    if (const MemBuffer* pool = launch->kernel.constPool; pool != nullptr && loadedPools.insert(pool).second) {
      requestL1(*launch, PreloadKind::kConstPool, pool->address, pool->size);
    }
    for (const InstanceAddr& addresses : launch->instanceAddrs) requestInstanceMemory(*launch, addresses);
    if (launch->instPreload) {
      // The size is that of the program itself, without the padding that the ITCM plan adds.
      launch->dmaDescriptors.push_back({PreloadKind::kKernelInstruction, BufferType::kItcm,
                                        static_cast<uint32_t>(launch->itcmOffset), launch->kernel.programSize});
    }
  }
}

}  // namespace gopt
