#include "core/condition.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long futex(std::atomic<uint32_t>& word, int operation, uint32_t value) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}

}  // namespace

// The kernel sleeps only while the count is still `seen`, so a notification between the load and the sleep is not
// lost. A signal or a stale value ends the sleep early, and the caller tests again.
void rtCondition::sleepUnlessChangedSince(uint32_t seen) {
  ++mSleepers;
  futex(mChanges, FUTEX_WAIT_PRIVATE, seen);
  --mSleepers;
}

// A sleeper that the load below misses has not yet entered the kernel, where it finds the count changed.
void rtCondition::notify(int threads) {
  ++mChanges;
  if (mSleepers.load() != 0) futex(mChanges, FUTEX_WAKE_PRIVATE, static_cast<uint32_t>(threads));
}
