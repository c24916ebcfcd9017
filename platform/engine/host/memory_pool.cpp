/*
 * Carves DRAM blocks out of larger reserves, so that acquire allocates DRAM only when no free
 * range fits. A Block wraps the range it was given, and its destructor returns the range through
 * takeBack. Each Block shares ownership of the pool, so the pool and its reserves outlive the
 * blocks. Reserves are kept until the pool itself goes.
 */
#include "engine/host/memory_pool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/host/dram.h"
#include "engine/host/hook_points.h"
#include "engine/host/range_allocator.h"
#include "zvec_common/checked.h"
#include "zvec_host/settings.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif

namespace zvec_host {
namespace {

using zvec_common::Checked;
using zvec_sys::memory::DramMemory;

uint64_t footprint(uint64_t size) {
  // A size of 0 still takes a granule, so that each block has an address of its own: 0 and 1 take
  // 128 bytes, 129 takes 256.
  return Checked(std::max<uint64_t>(size, 1)).alignedUp(RangeAllocator::kGranule).value();
}

// The address sanitizer sees a reserve as one allocation, so it has to be told which bytes of it belong to no block.
void markAccessible([[maybe_unused]] const zvec_sys::memory::Memory& memory, [[maybe_unused]] bool accessible) {
#ifdef ASAN_POISON_MEMORY_REGION
  ASAN_POISON_MEMORY_REGION(memory.getVA(), accessible ? 0 : memory.getSize());
  ASAN_UNPOISON_MEMORY_REGION(memory.getVA(), accessible ? memory.getSize() : 0);
#endif
}

class Pool final : public zvec_sys::memory::MemoryPool, public std::enable_shared_from_this<Pool> {
 public:
  Pool(uint64_t step, std::string name) : mName(std::move(name)), mStep(step) {}
  ~Pool() override {
    // No block is left by now, since each holds the pool. The bytes are opened again because their
    // next user knows nothing of this pool's marks.
    for (const auto& [address, reserve] : mReserves) markAccessible(*reserve, true);
  }

  bool reserveFirstStep() {
    std::scoped_lock lock(mMutex);
    // With a step of 0 the first reserve is made by acquire.
    return mStep == 0 || grow(mStep, DramMemory::defaultMemAlign);
  }

  void setExtendSize(uint32_t bytes) override {
    std::scoped_lock lock(mMutex);
    // Only later reserves change. With 0, a new one covers just the block at hand and its spare
    // bytes.
    mStep = bytes;
  }

  uint64_t getSize() const override {
    std::scoped_lock lock(mMutex);
    return mReservedBytes;
  }

  uint64_t getUsedSize() const override {
    std::scoped_lock lock(mMutex);
    return mUsedBytes;
  }

  ZvecMem acquire(uint64_t size, uint64_t align, const std::string& name) override {
    // The step is passed first, so requests refused for their size or alignment count too. An
    // alignment of 0 has no bit set and is refused.
    if (!passStep(kAllocationStep) || !std::has_single_bit(align) || size > UINT32_MAX) return nullptr;
    std::scoped_lock lock(mMutex);
    auto address = mFree.take(footprint(size), align);
    // The spare `align` bytes make sure that the new range is chosen, however the others are aligned.
    if (!address && grow(std::max(mStep, footprint(size) + align), align)) address = mFree.take(footprint(size), align);
    if (!address) return nullptr;

    // upper_bound gives the first reserve that starts above the address, so the one before it
    // holds the block.
    const ZvecMem& reserve = std::prev(mReserves.upper_bound(*address))->second;
    void* bytes = static_cast<uint8_t*>(reserve->getVA()) + (*address - reserve->getPA());
    mUsedBytes += size;
    return std::make_shared<Block>(shared_from_this(), *address, bytes, size, name);
  }

 private:
  class Block final : public DramMemory {
   public:
    Block(std::shared_ptr<Pool> pool, uint64_t address, void* bytes, uint64_t size, const std::string& name)
        : DramMemory(address, bytes, size, name), mPool(std::move(pool)) {
      // Must come before the memset, which would otherwise write to bytes still marked as
      // forbidden.
      markAccessible(*this, true);
      std::memset(bytes, poisonsUnwrittenMemory() ? kPoisonByte : 0, size);
    }
    ~Block() override {
      // Must come before takeBack: once the range is free, another thread may acquire it and open
      // the same bytes. mPool is let go only after this body, so the pool may die with its last
      // block, but not while takeBack holds its mutex.
      markAccessible(*this, false);
      mPool->takeBack(getPA(), getSize());
    }

   private:
    std::shared_ptr<Pool> mPool;
  };

  // DRAM blocks never touch, so the free ranges of two reserves are never joined.
  bool grow(uint64_t bytes, uint64_t align) {
    // The caller holds mMutex. The size is rounded up because RangeAllocator accepts only
    // multiples of its granule.
    const ZvecMem reserve = allocateDram(footprint(bytes), align, /*highAddress=*/false, mName);
    if (!reserve) return false;
    markAccessible(*reserve, false);
    mReserves.emplace(reserve->getPA(), reserve);
    mFree.release(reserve->getPA(), reserve->getSize());
    mReservedBytes += reserve->getSize();
    return true;
  }

  void takeBack(uint64_t address, uint64_t size) {
    std::scoped_lock lock(mMutex);
    // Rounds as acquire did: a block of 129 bytes gives back the 256 it took, while the used size
    // falls by 129.
    mFree.release(address, footprint(size));
    mUsedBytes -= size;
  }

  const std::string mName;

  mutable std::mutex mMutex;  // guards the rest
  uint64_t mStep;
  std::map<uint64_t, ZvecMem> mReserves;  // by device address
  RangeAllocator mFree;
  uint64_t mReservedBytes = 0;
  uint64_t mUsedBytes = 0;
};

}  // namespace

std::shared_ptr<zvec_sys::memory::MemoryPool> createPool(uint64_t step, const std::string& name) {
  // Blocks are made with shared_from_this, so a pool must be owned by a shared_ptr before its
  // first acquire.
  auto pool = std::make_shared<Pool>(step, name);
  return pool->reserveFirstStep() ? pool : nullptr;
}

}  // namespace zvec_host
