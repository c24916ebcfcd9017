#include "core/condition.h"

#include <thread>
#include <vector>

#include "support/api.h"

namespace zvec_test {
namespace {

// A wake-up that is lost hangs the test.
TEST(Condition, PassesTheTurnBackAndForthWithoutLosingAWakeUp) {
  constexpr int kRounds = 5'000;
  std::mutex mutex;
  rtCondition changed;
  int turn = 0;  // even: the main thread's; odd: the other's

  const auto play = [&](int parity) {
    for (int round = 0; round < kRounds; ++round) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return turn % 2 == parity; });
      ++turn;
      lock.unlock();
      changed.notifyOne();
    }
  };
  std::thread other(play, 1);
  play(0);
  other.join();
  EXPECT_EQ(turn, 2 * kRounds);
}

// Each waiter has tested its predicate before the one notification, so most of them sleep through it unless it wakes
// them all.
TEST(Condition, NotifyAllWakesEveryWaiter) {
  constexpr int kWaiters = 4;
  std::mutex mutex;
  rtCondition changed;
  int waiting = 0;
  bool go = false;

  std::vector<std::thread> waiters;
  for (int waiter = 0; waiter < kWaiters; ++waiter) {
    waiters.emplace_back([&] {
      std::unique_lock lock(mutex);
      ++waiting;
      changed.notifyAll();
      changed.wait(lock, [&] { return go; });
    });
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting == kWaiters; });
    go = true;
  }
  changed.notifyAll();
  for (std::thread& waiter : waiters) waiter.join();
}

}  // namespace
}  // namespace zvec_test
