#include "engine/host/range_allocator.h"

#include "zvec_common/checked.h"

namespace zvec_host {

using zvec_common::alignUp;

namespace {

bool fits(uint64_t start, uint64_t end, uint64_t size, uint64_t align) { return alignUp(start, align) + size <= end; }

}  // namespace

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
  const auto range = bestFit(size, align);
  if (range == mByEnd.end()) return std::nullopt;

  const uint64_t freeStart = range->second;
  const uint64_t address = alignUp(freeStart, align);
  moveStart(range, address + size);
  if (address > freeStart) insert(freeStart, address);
  return address;
}

// The tightest range serves if it is aligned well enough; failing that, one with room for any padding does.
RangeAllocator::ByEnd::iterator RangeAllocator::bestFit(uint64_t size, uint64_t align) {
  auto fit = mBySize.lower_bound({size, 0});
  if (fit != mBySize.end() && !fits(fit->second, fit->second + fit->first, size, align)) {
    fit = mBySize.lower_bound({size + align - kGranule, 0});
  }
  if (fit != mBySize.end()) return mByEnd.find(fit->second + fit->first);

  const auto highest = mByEnd.empty() ? mByEnd.end() : std::prev(mByEnd.end());
  return highest != mByEnd.end() && fits(highest->second, highest->first, size, align) ? highest : mByEnd.end();
}

void RangeAllocator::insert(uint64_t start, uint64_t end) {
  const auto range = mByEnd.emplace(end, start).first;
  if (!isHighest(range)) {
    mBySize.emplace(end - start, start);
  } else if (range != mByEnd.begin()) {
    const auto [formerEnd, formerStart] = *std::prev(range);
    mBySize.emplace(formerEnd - formerStart, formerStart);
  }
}

// Every enqueue takes and releases several ranges, so their nodes are used again rather than freed and allocated.
void RangeAllocator::moveStart(ByEnd::iterator range, uint64_t start) {
  const auto [end, oldStart] = *range;
  if (start == end) return erase(range);
  if (!isHighest(range)) {
    auto bySize = mBySize.extract({end - oldStart, oldStart});
    bySize.value() = {end - start, start};
    mBySize.insert(std::move(bySize));
  }
  range->second = start;
}

// The range stays below the free range above it, if there is one, so it stays the highest or not.
void RangeAllocator::moveEnd(ByEnd::iterator range, uint64_t end) {
  const auto [oldEnd, start] = *range;
  if (!isHighest(range)) {
    auto bySize = mBySize.extract({oldEnd - start, start});
    bySize.value() = {end - start, start};
    mBySize.insert(std::move(bySize));
  }
  auto byEnd = mByEnd.extract(range);
  byEnd.key() = end;
  mByEnd.insert(std::move(byEnd));
}

void RangeAllocator::erase(ByEnd::iterator range) {
  if (!isHighest(range)) {
    mBySize.erase({range->first - range->second, range->second});
  } else if (range != mByEnd.begin()) {
    const auto [newEnd, newStart] = *std::prev(range);
    mBySize.erase({newEnd - newStart, newStart});
  }
  mByEnd.erase(range);
}

}  // namespace zvec_host
