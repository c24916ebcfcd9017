#include "engine/host/arena.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "zvec_common/never_destroyed.h"
#include "zvec_host/settings.h"
#include "zvec_sys/memory.h"

namespace zvec_host {

// One size serves every memory: pages that are never touched cost nothing.
struct Arena::Storage {
  alignas(zvec_sys::memory::TcmMemory::defaultMemAlign) uint8_t bytes[zvec_sys::memory::TcmMemory::maxSize];
};

namespace {

struct Shelf {
  std::mutex mutex;
  std::vector<std::unique_ptr<Arena::Storage>> idle;  // guarded by mutex
};

Shelf& shelf() {
  static zvec_common::NeverDestroyed<Shelf> instance;
  return *instance;
}

std::unique_ptr<Arena::Storage> borrow() {
  std::scoped_lock lock(shelf().mutex);
  if (shelf().idle.empty()) return std::make_unique_for_overwrite<Arena::Storage>();
  auto storage = std::move(shelf().idle.back());
  shelf().idle.pop_back();
  return storage;
}

}  // namespace

Arena::Arena(size_t size) : mStorage(borrow().release()), mSize(size) {
  if (poisonsUnwrittenMemory()) std::memset(mStorage->bytes, kPoisonByte, size);
}

std::span<uint8_t> Arena::bytes() const { return {mStorage ? mStorage->bytes : nullptr, mSize}; }

void Arena::GiveBack::operator()(Storage* storage) const {
  std::scoped_lock lock(shelf().mutex);
  shelf().idle.emplace_back(storage);
}

}  // namespace zvec_host
