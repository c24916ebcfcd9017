// First-fit placement of named ranges in L1. It deals in offsets and never touches device memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "services/optimizer/src/gopt_error.h"

namespace gopt {

enum class L1AllocType : uint32_t {
  kLow = 0,
  kHigh = 1,
  // These keep the slack that alignment leaves towards their end of L1 with the buffer, and not in the free list.
  kLowWithReserve = 2,
  kHighWithReserve = 3,
};

struct L1Range {
  uint64_t begin;
  uint64_t size;

  uint64_t end() const { return begin + size; }
};

// The free ranges by ascending address. No two touch, and none is empty but the one that takeForSystem() may leave.
class L1FreeList {
 public:
  void reset(uint64_t totalSize);
  // Takes out whatever part of `range` is free.
  void take(L1Range range);
  // No part of `range` is free.
  void give(L1Range range);
  // Takes out what a system buffer covers. When nothing is left free, one empty block stands for the free list until
  // something is given back, as the report shows.
  void takeForSystem(L1Range range);

  const std::vector<L1Range>& blocks() const { return mBlocks; }
  uint64_t freeBytes() const { return mFreeBytes; }

 private:
  std::vector<L1Range> mBlocks;
  uint64_t mFreeBytes = 0;
};

struct L1MemBlock {
  uint32_t beginAddr = 0;
  uint64_t size = 0;
  bool isSystem = false;
  uint64_t frontReserve = 0;
  uint64_t backReserve = 0;
  L1MemBlock* parent = nullptr;  // of a sub-buffer
  uint64_t subBufferCount = 0;
};

// A call that fails changes nothing and reports nothing. A size of 0 is GOPT_INVALID_VALUE, and a name that is taken is
// GOPT_INVALID_BUFFER.
class L1Alloc {
 public:
  // Forgets everything, the system buffers too.
  void setupInfo(uint64_t usableSize);

  // GOPT_L1_ALLOC_FAIL when no free block has room.
  ErrorCode allocBuffer(const std::string& name, uint64_t size, uint64_t align, uint32_t& address, L1AllocType type);
  // A window of a placed top-level buffer. `address` receives the start of the parent.
  ErrorCode addSubBuffer(const std::string& name, uint64_t size, const std::string& parentName, uint64_t offset,
                         uint32_t& address);
  // A range at a fixed address, which nothing else occupies. It is never freed.
  ErrorCode addSystemBuffer(const std::string& name, uint64_t size, uint32_t address);
  // GOPT_INVALID_BUFFER for an unknown name, a system buffer and a buffer that has sub-buffers.
  ErrorCode freeBuffer(const std::string& name);
  bool contains(const std::string& name) const { return mUseMap.contains(name); }

  // A range without a name and without reserves, which only its owner knows of and gives back. GOPT_L1_ALLOC_FAIL
  // when no free block has room.
  ErrorCode allocRange(uint64_t size, uint64_t align, bool fromHighEnd, uint32_t& address);
  void freeRange(L1Range range) { mFreeList.give(range); }

  uint64_t totalBytes() const { return mTotalBytes; }
  uint64_t freeBytes() const { return mFreeList.freeBytes(); }
  uint64_t systemBytes() const { return mSystemBytes; }

  // The start, size and name of a range, as the listing shows it.
  using Listing = std::vector<std::tuple<uint64_t, uint64_t, std::string>>;

  // Lists the free and the placed ranges in the debug log, with the caller's own ranges among them.
  void display(Listing ranges = {}) const;

 private:
  ErrorCode checkNew(const std::string& name, uint64_t size) const;
  // Takes the block from the free list. Empty when no free block has room.
  std::optional<L1MemBlock> place(uint64_t size, uint64_t align, L1AllocType type);

  L1FreeList mFreeList;
  std::unordered_map<std::string, L1MemBlock> mUseMap;
  uint64_t mTotalBytes = 0;
  uint64_t mSystemBytes = 0;
};

}  // namespace gopt
