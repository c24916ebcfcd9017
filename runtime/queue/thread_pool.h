#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/condition.h"
#include "queue/task.h"

// Worker threads that take tasks from one first-in, first-out queue. Thread-safe.
//
// The pool runs, aborts and drops tasks with none of its locks held, and addTask never drops one: a command's
// destructor takes the very locks under which commands are added. A task's destructor may add tasks, but must not wait
// for them.
class rtThreadPool {
 public:
  static constexpr rt_uint kMaxCapacity = 16;

  explicit rtThreadPool(rt_uint capacity);
  ~rtThreadPool() { stop(); }

  // Throws CL_INVALID_VALUE outside 1 to kMaxCapacity. Surplus workers leave once the tasks now queued have been taken.
  // When a thread cannot be started, the pool keeps those that could and the system's error is rethrown.
  void setCapacity(rt_uint capacity);
  rt_uint capacity() const { return mCapacity; }

  // The kernel's ids of the workers that have started.
  std::set<rt_int> getThreads() const;
  // How many workers wait for a task now.
  size_t waitingWorkers() const;

  // Queues the task, or aborts it at once when the pool has stopped.
  void addTask(std::shared_ptr<rtTask>&& task);

  // Aborts the queued tasks and waits for the running ones. May be called again.
  void stop();

 private:
  void grow(rt_uint capacity);
  void joinRetired();
  void joinAll();
  void dropUnrunTasks();

  // A worker that waits for a task. The one that waited least is woken first: its cache and its core are the warmest.
  struct Sleeper {
    rtCondition wake;
    bool woken = false;  // set by the thread that took it off mSleepers
  };

  std::shared_ptr<Sleeper> tryQueue(std::shared_ptr<rtTask>& task, bool returning);
  void worker();
  std::shared_ptr<rtTask> takeTask(const std::shared_ptr<Sleeper>& self);
  void wakeAll();
  void retire();

  std::mutex mCapacityMutex;  // held for a whole resize, and taken before the other two
  std::atomic<rt_uint> mCapacity = 0;

  mutable std::mutex mThreadMutex;  // guards the next three
  std::map<std::thread::id, std::thread> mWorkers;
  std::vector<std::thread> mRetired;  // took a kill task, and wait to be joined
  std::set<rt_int> mThreadIds;

  mutable std::mutex mQueueMutex;                   // guards the rest
  std::vector<std::shared_ptr<Sleeper>> mSleepers;  // the one that began to wait last, last
  std::deque<std::shared_ptr<rtTask>> mTasks;
  std::vector<std::shared_ptr<rtTask>> mAborted;  // added too late; stop() drops them
  bool mRunning = true;
};
