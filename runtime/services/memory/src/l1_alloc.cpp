/*
 * Hands out address ranges from a pool that starts at 0 and keeps the books on them. L1FreeList
 * holds the free blocks sorted by address, with neighbours merged; L1Alloc searches it, cuts
 * ranges out and records named buffers in mUseMap. Freeing a buffer gives back its range together
 * with its reserves. setupInfo comes first, since it sets the pool's size and forgets all earlier
 * buffers.
 */
#include "services/memory/src/l1_alloc.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <tuple>
#include <utility>

#include "services/optimizer/src/gopt_log.h"
#include "zvec_common/checked.h"

namespace gopt {
namespace {

using zvec_common::Checked;
using zvec_common::concat;

// Null when no block holds `size` bytes at an aligned address.
const L1Range* firstFit(const std::vector<L1Range>& blocks, uint64_t size, uint64_t align, bool fromHighEnd) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    const L1Range& block = blocks[fromHighEnd ? blocks.size() - 1 - i : i];
    // This test serves both ends: if the lowest aligned address in the block leaves room, the
    // highest one does too.
    if ((Checked(block.begin).alignedUp(align) + size).fitsIn(block.end())) return &block;
  }
  return nullptr;
}

// The whole range that place() cut out, so that freeBuffer() returns exactly the same bytes.
L1Range withReserves(const L1MemBlock& buffer) {
  return {buffer.beginAddr - buffer.frontReserve, buffer.frontReserve + buffer.size + buffer.backReserve};
}

std::string describe(L1Range range) {
  return concat("  BeginAddr=0x", Hex{range.begin}, ", EndAddr=0x", Hex{range.end()}, ", Size=", range.size);
}

}  // namespace

void L1FreeList::reset(uint64_t totalSize) {
  mBlocks.clear();
  mFreeBytes = 0;
  // An empty pool gets no block, since give() would store a range of size 0 as one.
  if (totalSize != 0) give({0, totalSize});
}

// Cuts the range out of each free block it overlaps and skips bytes that are not free. Taking 30
// to 50 from a block of 0 to 100 leaves a front of 30 bytes and a back of 50, so mFreeBytes falls
// by 100 - 30 - 50 = 20.
void L1FreeList::take(L1Range range) {
  auto block = std::partition_point(mBlocks.begin(), mBlocks.end(), [&](L1Range b) { return b.end() <= range.begin; });
  while (block != mBlocks.end() && block->begin < range.end()) {
    const L1Range front{block->begin, std::max(block->begin, range.begin) - block->begin};
    const L1Range back{range.end(), std::max(block->end(), range.end()) - range.end()};
    mFreeBytes -= block->size - front.size - back.size;
    block = mBlocks.erase(block);
    for (const L1Range& rest : {front, back}) {
      // Insertion invalidates iterators, so the loop goes on from the returned one. Front before
      // back keeps the list sorted.
      if (rest.size != 0) block = std::next(mBlocks.insert(block, rest));
    }
  }
}

void L1FreeList::takeForSystem(L1Range range) {
  const bool hadBlocks = !mBlocks.empty();
  take(range);
  // When a system buffer takes the last free bytes, an empty block stays as a placeholder. No
  // allocation can land in it, because sizes of 0 are refused earlier.
  if (hadBlocks && mBlocks.empty()) mBlocks.push_back({0, 0});
}

void L1FreeList::give(L1Range range) {
  // The placeholder stands alone in the list and goes as soon as there is a real block.
  if (!mBlocks.empty() && mBlocks.front().size == 0) mBlocks.erase(mBlocks.begin());
  // Counted before the merge below, which enlarges the range by bytes that are already counted.
  mFreeBytes += range.size;
  auto next = std::partition_point(mBlocks.begin(), mBlocks.end(), [&](L1Range b) { return b.end() <= range.begin; });
  // Merges with the block behind first, then with the one in front. With 0 to 10 and 20 to 30
  // free, giving 10 to 20 first makes 10 to 30 and then a single block of 0 to 30.
  if (next != mBlocks.end() && next->begin == range.end()) {
    range.size += next->size;
    next = mBlocks.erase(next);
  }
  if (next != mBlocks.begin() && std::prev(next)->end() == range.begin) {
    std::prev(next)->size += range.size;
  } else {
    mBlocks.insert(next, range);
  }
}

void L1Alloc::setupInfo(uint64_t usableSize) {
  mFreeList.reset(usableSize);
  mUseMap.clear();
  mTotalBytes = usableSize;
  mSystemBytes = 0;
}

ErrorCode L1Alloc::checkNew(const std::string& name, uint64_t size) const {
  if (size == 0) return GOPT_INVALID_VALUE;
  return mUseMap.contains(name) ? GOPT_INVALID_BUFFER : GOPT_SUCCESS;
}

std::optional<L1MemBlock> L1Alloc::place(uint64_t size, uint64_t align, L1AllocType type) {
  // An alignment of 0 means none; the division below needs at least 1.
  align = std::max<uint64_t>(align, 1);
  const bool fromHighEnd = type == L1AllocType::kHigh || type == L1AllocType::kHighWithReserve;
  const L1Range* block = firstFit(mFreeList.blocks(), size, align, fromHighEnd);
  if (block == nullptr) return std::nullopt;

  // In a free block of 20 to 100, 30 bytes aligned to 16 start at 32 from the low end and at 70 /
  // 16 * 16 = 64 from the high end. The reserve types also claim the gap towards that end: 12
  // bytes in front of 32, or the 6 bytes from 94 to 100.
  const uint64_t start =
      fromHighEnd ? (block->end() - size) / align * align : zvec_common::alignUp(block->begin, align);
  const L1MemBlock buffer{.beginAddr = static_cast<uint32_t>(start),
                          .size = size,
                          .frontReserve = type == L1AllocType::kLowWithReserve ? start - block->begin : 0,
                          .backReserve = type == L1AllocType::kHighWithReserve ? block->end() - start - size : 0};
  // Must follow the last use of `block`, which points into the list that this changes.
  mFreeList.take(withReserves(buffer));
  return buffer;
}

ErrorCode L1Alloc::allocBuffer(const std::string& name, uint64_t size, uint64_t align, uint32_t& address,
                               L1AllocType type) {
  // Checked before place(), so that a refused name takes no bytes from the free list.
  if (const ErrorCode code = checkNew(name, size); code != GOPT_SUCCESS) return code;
  const std::optional<L1MemBlock> buffer = place(size, align, type);
  if (!buffer) return GOPT_L1_ALLOC_FAIL;
  mUseMap.emplace(name, *buffer);
  address = buffer->beginAddr;
  return GOPT_SUCCESS;
}

// Nothing is entered in mUseMap, so freeBuffer() cannot find a range taken here.
ErrorCode L1Alloc::allocRange(uint64_t size, uint64_t align, bool fromHighEnd, uint32_t& address) {
  if (size == 0) return GOPT_INVALID_VALUE;
  const std::optional<L1MemBlock> range = place(size, align, fromHighEnd ? L1AllocType::kHigh : L1AllocType::kLow);
  if (!range) return GOPT_L1_ALLOC_FAIL;
  address = range->beginAddr;
  return GOPT_SUCCESS;
}

// A sub-buffer lies in its parent's bytes, so the free list is not touched. Only one level is
// allowed: neither a sub-buffer nor a system buffer can be a parent.
ErrorCode L1Alloc::addSubBuffer(const std::string& name, uint64_t size, const std::string& parentName, uint64_t offset,
                                uint32_t& address) {
  if (const ErrorCode code = checkNew(name, size); code != GOPT_SUCCESS) return code;
  const auto entry = mUseMap.find(parentName);
  if (entry == mUseMap.end()) return GOPT_INVALID_BUFFER;
  L1MemBlock& parent = entry->second;
  if (parent.isSystem || parent.parent != nullptr) return GOPT_INVALID_BUFFER;

  // The entry keeps a pointer to the parent's entry, which must therefore stay in place while
  // subBufferCount is not 0.
  mUseMap.emplace(
      name, L1MemBlock{.beginAddr = static_cast<uint32_t>(parent.beginAddr + offset), .size = size, .parent = &parent});
  ++parent.subBufferCount;
  address = parent.beginAddr;
  return GOPT_SUCCESS;
}

// The caller picks the address, so there is no search; the range only has to lie within the pool.
ErrorCode L1Alloc::addSystemBuffer(const std::string& name, uint64_t size, uint32_t address) {
  if (!zvec_common::rangeFits(address, size, mTotalBytes)) return GOPT_INVALID_VALUE;
  if (const ErrorCode code = checkNew(name, size); code != GOPT_SUCCESS) return code;
  mUseMap.emplace(name, L1MemBlock{.beginAddr = address, .size = size, .isSystem = true});
  mFreeList.takeForSystem({address, size});
  mSystemBytes += size;
  return GOPT_SUCCESS;
}

ErrorCode L1Alloc::freeBuffer(const std::string& name) {
  const auto entry = mUseMap.find(name);
  if (entry == mUseMap.end()) return GOPT_INVALID_BUFFER;
  const L1MemBlock& buffer = entry->second;
  // System buffers stay until the next setupInfo(), and a parent can go only after its
  // sub-buffers.
  if (buffer.isSystem || buffer.subBufferCount != 0) return GOPT_INVALID_BUFFER;

  if (buffer.parent != nullptr) {
    --buffer.parent->subBufferCount;
  } else {
    mFreeList.give(withReserves(buffer));
  }
  // Comes last, because `buffer` refers into this entry.
  mUseMap.erase(entry);
  return GOPT_SUCCESS;
}

void L1Alloc::display(Listing ranges) const {
  if (!isDebugLogged()) return;
  std::string freeBlocks;
  for (const L1Range& block : mFreeList.blocks()) freeBlocks += describe(block) + "\n";
  GOPT_LIST("");
  GOPT_LIST(" ---- FreeList ---- ");
  GOPT_LIST("  (used: ", mTotalBytes - freeBytes(), ", free:", freeBytes(), ")");
  GOPT_LIST(freeBlocks);

  Listing used = std::move(ranges);
  for (const auto& [name, buffer] : mUseMap) {
    used.emplace_back(buffer.beginAddr, buffer.size, name);
    if (buffer.frontReserve != 0) {
      used.emplace_back(buffer.beginAddr - buffer.frontReserve, buffer.frontReserve, name + ":front_reserve");
    }
    if (buffer.backReserve != 0) {
      used.emplace_back(buffer.beginAddr + buffer.size, buffer.backReserve, name + ":back_reserve");
    }
  }
  // Sorts by address first, which puts each reserve next to its buffer.
  std::sort(used.begin(), used.end());
  GOPT_LIST("");
  GOPT_LIST(kUseMapHeading);
  for (const auto& [begin, size, name] : used) GOPT_LIST(describe({begin, size}), ", BufferName=", name);
  GOPT_LIST(kListingRule);
}

}  // namespace gopt
