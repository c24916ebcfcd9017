// A condition variable for threads that wait under a std::mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Used as std::condition_variable is: the waiter tests its predicate under the mutex, and the notifier changes what the
// predicate reads under the same mutex, then notifies, with the mutex held or not. Spurious wake-ups are allowed for.
// The object must outlive every call of wait and notify.
//
// One difference: a thread that it wakes takes the mutex back as any other thread would. glibc's condition variable
// takes it back marked as contended, whether it is or not, so that the next unlock costs a system call that wakes
// nobody: two of them in each plain enqueue with clFinish.
class rtCondition {
 public:
  template <typename Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate done) {
    while (!done()) {
      const uint32_t seen = mChanges.load();
      lock.unlock();
      sleepUnlessChangedSince(seen);
      lock.lock();
    }
  }

  void notifyOne() { notify(1); }
  void notifyAll() { notify(kEveryone); }

 private:
  static constexpr int kEveryone = INT32_MAX;

  // Returns at once when a notification has come since `seen` was read.
  void sleepUnlessChangedSince(uint32_t seen);
  void notify(int threads);

  std::atomic<uint32_t> mChanges = 0;   // one more with each notification
  std::atomic<uint32_t> mSleepers = 0;  // threads in sleepUnlessChangedSince; with none, notify makes no system call
};
