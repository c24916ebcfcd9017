#include "engine/host/range_allocator.h"

#include "zvec_common/checked.h"

namespace zvec_host {

using zvec_common::alignUp;

void RangeAllocator::release(uint64_t address, uint64_t size) {
  const uint64_t end = address + size;
  // The free ranges are apart from the released one, so the first that ends at or above it is the one just above.
  auto above = mByEnd.lower_bound(address);
  auto below = mByEnd.end();
  if (above != mByEnd.end() && above->first == address) below = above++;
  const bool joinsAbove = above != mByEnd.end() && above->second == end;
  const bool joinsBelow = below != mByEnd.end();

  if (joinsAbove) {
    const uint64_t start = joinsBelow ? below->second : address;
    if (joinsBelow) erase(below);
    moveStart(above, start);
  } else if (joinsBelow) {
    moveEnd(below, end);
  } else {
    insert(address, end);
  }
}

std::optional<uint64_t> RangeAllocator::take(uint64_t size, uint64_t align) {
  // The tightest range serves if it is aligned well enough; failing that, one with room for any padding does.
  auto fit = mBySize.lower_bound({size, 0});
  if (fit != mBySize.end() && alignUp(fit->second, align) + size > fit->second + fit->first) {
    fit = mBySize.lower_bound({size + align - kGranule, 0});
  }
  if (fit == mBySize.end()) return std::nullopt;

  const auto [freeSize, freeStart] = *fit;
  const uint64_t address = alignUp(freeStart, align);
  moveStart(mByEnd.find(freeStart + freeSize), address + size);
  if (address > freeStart) insert(freeStart, address);
  return address;
}

void RangeAllocator::insert(uint64_t start, uint64_t end) {
  mByEnd.emplace(end, start);
  mBySize.emplace(end - start, start);
}

// Every enqueue takes and releases several ranges, so their nodes are used again rather than freed and allocated.
void RangeAllocator::moveStart(ByEnd::iterator range, uint64_t start) {
  const auto [end, oldStart] = *range;
  if (start == end) return erase(range);
  auto bySize = mBySize.extract({end - oldStart, oldStart});
  bySize.value() = {end - start, start};
  mBySize.insert(std::move(bySize));
  range->second = start;
}

void RangeAllocator::moveEnd(ByEnd::iterator range, uint64_t end) {
  const auto [oldEnd, start] = *range;
  auto bySize = mBySize.extract({oldEnd - start, start});
  bySize.value() = {end - start, start};
  mBySize.insert(std::move(bySize));

  auto byEnd = mByEnd.extract(range);
  byEnd.key() = end;
  mByEnd.insert(std::move(byEnd));
}

void RangeAllocator::erase(ByEnd::iterator range) {
  mBySize.erase({range->first - range->second, range->second});
  mByEnd.erase(range);
}

}  // namespace zvec_host
