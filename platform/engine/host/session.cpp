/*
 * Hands out the memory of a session: pools, DRAM blocks, imports, views of on-chip memory and
 * parts of other blocks. Each request passes the allocation step once, where a test can hold it or
 * make it fail, and is then given to the DRAM or pool code or wrapped in a view. A request refused
 * here yields null.
 */
#include "zvec_sys/session.h"

#include "engine/host/dram.h"
#include "engine/host/hook_points.h"
#include "engine/host/memory_pool.h"
#include "zvec_common/checked.h"

using namespace zvec_sys::memory;

namespace {

bool mayAllocate() { return zvec_host::passStep(zvec_host::kAllocationStep); }

template <typename OnChipMemory, typename... Name>
ZvecMem makeView(uint32_t address, uint32_t size, const Name&... name) {
  // Nothing notes which addresses are in use, so views may overlap.
  if (!mayAllocate() || !zvec_common::rangeFits(address, size, OnChipMemory::maxSize)) return nullptr;
  return std::make_shared<OnChipMemory>(address, size, name...);
}

}  // namespace

Session::Session() : mOpen(zvec_host::passStep(zvec_host::kSessionStep)) {}

std::shared_ptr<MemoryPool> Session::createMemPool(uint64_t size, const std::string& name) {
  // `size` is the first reserve and also the least by which the pool grows later, until
  // setExtendSize changes it.
  return mayAllocate() ? zvec_host::createPool(size, name) : nullptr;
}

ZvecMem Session::memAlloc(uint32_t size, uint32_t align, const std::string& name, MemProperty property, bool) {
  // Only the high or low placement is taken from the property; cached and uncached memory are
  // allocated alike.
  const bool high = property == MemProperty::kUncachedHighAddress || property == MemProperty::kCachedHighAddress;
  return mayAllocate() ? zvec_host::allocateDram(size, align, high, name) : nullptr;
}

ZvecMem Session::cmdBufAlloc(uint32_t size, uint32_t align, const std::string& name, uint32_t) {
  // memAlloc passes the allocation step, so passing it here too would count one request twice.
  return memAlloc(size, align, name, MemProperty::kUncached, /*cpuMapped=*/true);
}

ZvecMem Session::memImport(int fd, uint32_t size, const std::string& name, bool) {
  return mayAllocate() ? zvec_host::importDram(fd, size, name) : nullptr;
}

ZvecMem Session::tcmAlloc(uint32_t address, uint32_t size, const std::string& name) {
  return makeView<TcmMemory>(address, size, name);
}

ZvecMem Session::l1Alloc(uint32_t address, uint32_t size, const std::string& name) {
  return makeView<L1Memory>(address, size, name);
}

ZvecMem Session::itcmAlloc(uint32_t address, uint32_t size) { return makeView<ItcmMemory>(address, size); }

ZvecMem Session::subMemAlloc(const ZvecMem& parent, uint32_t offset, uint32_t size, const std::string& name) {
  // The constructor of a view does not check its range, so it is done here, after the test for
  // null.
  if (!mayAllocate() || !parent || !zvec_common::rangeFits(offset, size, parent->getSize())) return nullptr;
  return std::make_shared<Memory>(parent, offset, size, name);
}
