#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zvec_host {

// Hands out pieces of address ranges in logarithmic time: the tightest free range that fits, and only when none does,
// the highest free range. Not thread-safe.
class RangeAllocator {
 public:
  // Every address and size given to the allocator is a multiple of this.
  static constexpr uint64_t kGranule = 128;

  // Makes a range available, joining it to the free ranges that it touches.
  void release(uint64_t address, uint64_t size);

  // Takes `size` bytes (not 0) at a multiple of `align`.
  std::optional<uint64_t> take(uint64_t size, uint64_t align);

 private:
  // From the end of a free range to its start. Blocks are taken from the start of a range and a released block most
  // often joins the range above it, so the key of a range seldom changes.
  using ByEnd = std::map<uint64_t, uint64_t>;

  ByEnd::iterator bestFit(uint64_t size, uint64_t align);
  bool isHighest(ByEnd::iterator range) const { return std::next(range) == mByEnd.end(); }

  void insert(uint64_t start, uint64_t end);
  void moveStart(ByEnd::iterator range, uint64_t start);
  void moveEnd(ByEnd::iterator range, uint64_t end);
  void erase(ByEnd::iterator range);

  // The free ranges by their end, and all but the highest as size and start. The highest is most often the rest of
  // the space, from which blocks are taken and to which they go back without a change to the sizes.
  ByEnd mByEnd;
  std::set<std::pair<uint64_t, uint64_t>> mBySize;
};

}  // namespace zvec_host
