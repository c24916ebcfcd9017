/*
 * Counts wake-ups and blocks threads until they can take one. startPack sets the number of members
 * and finishMember counts them down, and from this and the waiters a wait for a run's own id can
 * tell that nobody is left to wake it. A process-wide id may be posted from outside the run, so
 * that wait relies on a timeout instead. Once a member has failed, waits end with RunAbandoned.
 */
#include "engine/host/semaphores.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/host/descriptor_stream.h"
#include "zvec_common/never_destroyed.h"
#include "zvec_common/text.h"
#include "zvec_host/kernel.h"
#include "zvec_host/settings.h"

namespace zvec_host {
namespace {

using zvec_common::concat;

// A member may wait for an id of either kind and must still learn that its run has failed, so all share one mutex.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uint32_t, uint64_t> counts;  // of the process-wide ids, while they are not 0
};

Board& board() {
  static zvec_common::NeverDestroyed<Board> instance;
  return *instance;
}

void requireAssigned(uint32_t id) {
  if (id == Semaphores::kUnassignedId) throw Violation("a semaphore was never given its id");
}

}  // namespace

void postSemaphore(uint32_t id) {
  if (id < Semaphores::kRunIdCount || id == Semaphores::kUnassignedId) {
    throw std::invalid_argument(concat("semaphore ", id, " is not process-wide"));
  }
  std::scoped_lock lock(board().mutex);
  ++board().counts[id];
  board().changed.notify_all();
}

void Semaphores::startPack(size_t members) { mUnfinishedMembers = members; }

void Semaphores::finishMember(bool succeeded) {
  std::scoped_lock lock(board().mutex);
  mFailed |= !succeeded;
  // Waiters are woken after a success too, because with one member fewer all the others may now be
  // stuck.
  if (--mUnfinishedMembers > 0) board().changed.notify_all();
}

void Semaphores::wake(uint32_t id) {
  requireAssigned(id);
  // postSemaphore locks the mutex itself, so this must come before the lock below.
  if (id >= kRunIdCount) return postSemaphore(id);
  std::scoped_lock lock(board().mutex);
  ++mCounts[id];
  board().changed.notify_all();
}

void Semaphores::wait(uint32_t id) {
  requireAssigned(id);
  id < kRunIdCount ? waitForRunId(id) : waitForProcessId(id);
}

void Semaphores::waitForRunId(uint32_t id) {
  std::unique_lock lock(board().mutex);
  ++mWaiters[id];
  // This thread is already in mWaiters, so it counts itself. If two members are unfinished, one
  // asleep on id 3 and this one asking for id 5, both at 0, then two are stuck and this one throws
  // at once.
  board().changed.wait(lock, [&] { return mFailed || mCounts[id] > 0 || everyMemberIsStuck(); });
  --mWaiters[id];
  if (mFailed) throw RunAbandoned();
  if (mCounts[id] == 0) throw Violation(concat("nothing is left that could wake semaphore ", id));
  --mCounts[id];
}

void Semaphores::waitForProcessId(uint32_t id) {
  std::unique_lock lock(board().mutex);
  auto& counts = board().counts;
  if (!board().changed.wait_for(lock, semaphoreTimeout(), [&] { return mFailed || counts.contains(id); })) {
    throw Violation(concat("semaphore ", id, " was not woken within ", semaphoreTimeout().count(), " ms"));
  }
  if (mFailed) throw RunAbandoned();
  // An entry is erased at 0 because the wait above takes its mere presence as a wake-up to be had.
  if (--counts[id] == 0) counts.erase(id);
}

bool Semaphores::everyMemberIsStuck() const {
  size_t stuck = 0;
  // Waiters whose id has a count above 0 are about to go on. Those on a process-wide id are not in
  // mWaiters, so they keep the run from being called stuck.
  for (uint32_t id = 0; id < kRunIdCount; ++id) stuck += mCounts[id] == 0 ? mWaiters[id] : 0;
  return stuck == mUnfinishedMembers;
}

}  // namespace zvec_host
