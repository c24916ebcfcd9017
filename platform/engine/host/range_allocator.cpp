#include "engine/host/range_allocator.h"

#include "zvec_common/checked.h"

namespace zvec_host {

using zvec_common::alignUp;

void RangeAllocator::release(uint64_t address, uint64_t size) {
  if (const auto above = mByAddress.find(address + size); above != mByAddress.end()) {
    size += above->second;
    erase(above);
  }
  if (auto below = mByAddress.lower_bound(address); below != mByAddress.begin()) {
    --below;
    if (below->first + below->second == address) {
      address = below->first;
      size += below->second;
      erase(below);
    }
  }
  insert(address, size);
}

std::optional<uint64_t> RangeAllocator::take(uint64_t size, uint64_t align) {
  // The tightest range serves if it is aligned well enough; failing that, one with room for any padding does.
  auto fit = mBySize.lower_bound({size, 0});
  if (fit != mBySize.end() && alignUp(fit->second, align) + size > fit->second + fit->first) {
    fit = mBySize.lower_bound({size + align - kGranule, 0});
  }
  if (fit == mBySize.end()) return std::nullopt;

  const auto [freeSize, freeAddress] = *fit;
  const uint64_t address = alignUp(freeAddress, align);
  erase(mByAddress.find(freeAddress));
  insert(freeAddress, address - freeAddress);
  insert(address + size, freeAddress + freeSize - (address + size));
  return address;
}

void RangeAllocator::insert(uint64_t address, uint64_t size) {
  if (size == 0) return;
  mByAddress.emplace(address, size);
  mBySize.emplace(size, address);
}

void RangeAllocator::erase(ByAddress::iterator range) {
  mBySize.erase({range->second, range->first});
  mByAddress.erase(range);
}

}  // namespace zvec_host
