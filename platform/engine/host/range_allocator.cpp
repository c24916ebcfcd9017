#include "engine/host/range_allocator.h"

#include "zvec_common/checked.h"

namespace zvec_host {

using zvec_common::alignUp;

void RangeAllocator::release(uint64_t address, uint64_t size) {
  const auto above = mByAddress.lower_bound(address);
  const auto below = above == mByAddress.begin() ? mByAddress.end() : std::prev(above);
  const bool joinsAbove = above != mByAddress.end() && above->first == address + size;
  const bool joinsBelow = below != mByAddress.end() && below->first + below->second == address;

  if (joinsAbove) size += above->second;
  if (joinsBelow) {
    if (joinsAbove) erase(above);
    replace(below, below->first, below->second + size);
  } else if (joinsAbove) {
    replace(above, address, size);
  } else {
    insert(address, size);
  }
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
  replace(mByAddress.find(freeAddress), address + size, freeAddress + freeSize - (address + size));
  insert(freeAddress, address - freeAddress);
  return address;
}

void RangeAllocator::insert(uint64_t address, uint64_t size) {
  if (size == 0) return;
  mByAddress.emplace(address, size);
  mBySize.emplace(size, address);
}

// Every enqueue takes and releases several ranges, so their nodes are used again rather than freed and allocated.
void RangeAllocator::replace(ByAddress::iterator range, uint64_t address, uint64_t size) {
  if (size == 0) return erase(range);
  auto bySize = mBySize.extract({range->second, range->first});
  bySize.value() = {size, address};
  mBySize.insert(std::move(bySize));

  auto byAddress = mByAddress.extract(range);
  byAddress.key() = address;
  byAddress.mapped() = size;
  mByAddress.insert(std::move(byAddress));
}

void RangeAllocator::erase(ByAddress::iterator range) {
  mBySize.erase({range->second, range->first});
  mByAddress.erase(range);
}

}  // namespace zvec_host
