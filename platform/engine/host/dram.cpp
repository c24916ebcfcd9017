#include "engine/host/dram.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/host/address_map.h"
#include "engine/host/range_allocator.h"
#include "zvec_common/never_destroyed.h"
#include "zvec_host/hooks.h"
#include "zvec_host/settings.h"

namespace zvec_host {
namespace {

using zvec_common::alignUp;
using zvec_sys::memory::DramMemory;

constexpr uint64_t kHugePageSize = 2 << 20;

// The process memory behind one block.
class Storage {
 public:
  static Storage zeroed(uint64_t size, uint64_t align) {
    return size < kHugePageSize ? fromHeap(size, align) : fromHugePages(size);
  }

  static Storage ofFile(int fd, uint64_t size) {
    struct stat file {};
    if (fstat(fd, &file) != 0 || static_cast<uint64_t>(file.st_size) < size) return {};
    return mapped(std::max<uint64_t>(size, 1), MAP_SHARED, fd);
  }

  // Null when the memory could not be had.
  void* bytes() const { return mBytes; }

 private:
  struct Release {
    size_t mappedSize;  // 0 for heap memory

    void operator()(void* base) const {
      mappedSize == 0 ? std::free(base) : static_cast<void>(munmap(base, mappedSize));
    }
  };

  Storage() : Storage(nullptr, 0) {}
  Storage(void* base, size_t mappedSize) : mBase(base, Release{mappedSize}), mBytes(base) {}

  // Aligned allocation costs several times what malloc does, so the block is aligned inside a little more memory.
  static Storage fromHeap(uint64_t size, uint64_t align) {
    Storage storage(std::malloc(size + align - alignof(std::max_align_t)), 0);
    if (storage.mBytes == nullptr) return storage;
    storage.mBytes = reinterpret_cast<void*>(alignUp(reinterpret_cast<uintptr_t>(storage.mBytes), align));
    std::memset(storage.mBytes, 0, size);
    return storage;
  }

  // With small pages, touching a large block for the first time costs as much as dozens of copies of it.
  static Storage fromHugePages(uint64_t size) {
    const uint64_t wholePages = alignUp(size, kHugePageSize);
    Storage storage = mapped(wholePages + kHugePageSize, MAP_PRIVATE | MAP_ANONYMOUS, -1);
    if (storage.mBytes == nullptr) return storage;
    storage.mBytes = reinterpret_cast<void*>(alignUp(reinterpret_cast<uintptr_t>(storage.mBytes), kHugePageSize));
    madvise(storage.mBytes, wholePages, MADV_HUGEPAGE);
    return storage;
  }

  static Storage mapped(uint64_t size, int flags, int fd) {
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, fd, 0);
    return base == MAP_FAILED ? Storage() : Storage(base, size);
  }

  std::unique_ptr<void, Release> mBase;
  void* mBytes;
};

class DramBlock final : public DramMemory {
 public:
  DramBlock(uint64_t address, Storage storage, uint64_t size, const std::string& name)
      : DramMemory(address, storage.bytes(), size, name), mStorage(std::move(storage)) {}
  ~DramBlock() override;

 private:
  Storage mStorage;
};

// The device addresses of all live blocks.
class DramSpace {
 public:
  DramSpace() {
    mLow.release(kLowDramRange.base, kLowDramRange.size);
    mHigh.release(kHighDramRange.base, kHighDramRange.size);
  }

  // A block of `storage` at an address of its own; null when there is none or the memory is used up.
  ZvecMem enter(Storage storage, uint64_t size, uint64_t align, bool highAddress, const std::string& name) {
    std::scoped_lock lock(mMutex);
    if (!zvec_common::rangeFits(mUsedBytes, size, cfgReadKeyU32(ConfigKey::kGlobalMemorySize))) return nullptr;
    const auto address = (highAddress ? mHigh : mLow).take(footprint(size), align);
    if (!address) return nullptr;
    mUsedBytes += size;
    // The entry comes first: a block that is destroyed here would take the lock again.
    std::weak_ptr<zvec_sys::memory::Memory>& entry = mBlocks[*address];
    ZvecMem block = std::make_shared<DramBlock>(*address, std::move(storage), size, name);
    entry = block;
    return block;
  }

  void release(uint64_t address, uint64_t size) {
    std::scoped_lock lock(mMutex);
    mBlocks.erase(address);
    (address >= kHighDramRange.base ? mHigh : mLow).release(address, footprint(size));
    mUsedBytes -= size;
    mReleased.notify_all();
  }

  // The block that starts at or below `address`.
  ZvecMem blockAtOrBelow(uint64_t address) const {
    std::scoped_lock lock(mMutex);
    const auto above = mBlocks.upper_bound(address);
    return above == mBlocks.begin() ? nullptr : std::prev(above)->second.lock();
  }

  size_t blockCount() const {
    std::scoped_lock lock(mMutex);
    return mBlocks.size();
  }

  bool waitForBlockCount(size_t count) {
    std::unique_lock lock(mMutex);
    return mReleased.wait_for(lock, semaphoreTimeout(), [&] { return mBlocks.size() <= count; });
  }

 private:
  // The extra byte keeps blocks apart and gives an empty one an address of its own.
  static uint64_t footprint(uint64_t size) { return alignUp(size + 1, RangeAllocator::kGranule); }

  mutable std::mutex mMutex;  // guards the rest
  std::condition_variable mReleased;
  RangeAllocator mLow;
  RangeAllocator mHigh;
  std::map<uint64_t, std::weak_ptr<zvec_sys::memory::Memory>> mBlocks;
  uint64_t mUsedBytes = 0;
};

DramSpace& dramSpace() {
  static zvec_common::NeverDestroyed<DramSpace> instance;
  return *instance;
}

DramBlock::~DramBlock() { dramSpace().release(getPA(), getSize()); }

ZvecMem makeBlock(Storage storage, uint64_t size, uint64_t align, bool highAddress, const std::string& name) {
  if (storage.bytes() == nullptr) return nullptr;
  return dramSpace().enter(std::move(storage), size, align, highAddress, name);
}

}  // namespace

ZvecMem allocateDram(uint64_t size, uint64_t align, bool highAddress, const std::string& name) {
  if (!std::has_single_bit(align) || size > cfgReadKeyU32(ConfigKey::kGlobalMemorySize)) return nullptr;
  align = std::max(align, DramMemory::defaultMemAlign);
  return makeBlock(Storage::zeroed(size, align), size, align, highAddress, name);
}

ZvecMem importDram(int fd, uint64_t size, const std::string& name) {
  constexpr uint64_t kPageSize = 4096;
  return makeBlock(Storage::ofFile(fd, size), size, kPageSize, /*highAddress=*/false, name);
}

ZvecMem findDram(uint64_t address, uint64_t size) {
  ZvecMem block = dramSpace().blockAtOrBelow(address);
  return block && AddressRange{block->getPA(), block->getSize()}.contains(address, size) ? block : nullptr;
}

size_t liveDramBlocks() { return dramSpace().blockCount(); }

bool waitForLiveDramBlocks(size_t count) { return dramSpace().waitForBlockCount(count); }

}  // namespace zvec_host
