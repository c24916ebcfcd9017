#include "queue/thread_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

#include "core/logging.h"
#include "zvec_common/scope_exit.h"

namespace {

constexpr const char* kThreadName = "ZVECRT31POOL";

// The pool of a worker that is dropping a finished task and will look at the queue next. That is when a command submits
// its successor, which then needs no other worker to be woken.
constinit thread_local const rtThreadPool* tReturningTo = nullptr;

std::string keyOf(std::thread::id thread) { return concat(thread); }
std::string ownKey() { return keyOf(std::this_thread::get_id()); }

struct Scheduling {
  int policy = SCHED_OTHER;
  sched_param parameters{};

  static Scheduling ofCaller() {
    Scheduling own;
    if (pthread_getschedparam(pthread_self(), &own.policy, &own.parameters) == 0) return own;
    RT_WARNING("Get current thread scheduling parameters failed.");
    return {};
  }

  const char* policyName() const {
    switch (policy) {
      RT_NAME_CASE(SCHED_OTHER);
      RT_NAME_CASE(SCHED_FIFO);
      RT_NAME_CASE(SCHED_RR);
      default: return "???";
    }
  }
};

void setName(std::thread& thread) {
  if (pthread_setname_np(thread.native_handle(), kThreadName) == 0) {
    RT_INFO("Worker thread %s set name as %s\n", keyOf(thread.get_id()).c_str(), kThreadName);
  } else {
    RT_WARNING("Worker thread %s set name fail!\n", keyOf(thread.get_id()).c_str());
  }
}

void setScheduling(std::thread& thread, const Scheduling& scheduling) {
  const int priority = scheduling.parameters.sched_priority;
  if (pthread_setschedparam(thread.native_handle(), scheduling.policy, &scheduling.parameters) == 0) {
    RT_INFO("Worker thread %s set policy as %s priority as %d\n", keyOf(thread.get_id()).c_str(),
            scheduling.policyName(), priority);
  } else {
    RT_WARNING("Failed to set worker thread %s policy as %s priority as %d\n", keyOf(thread.get_id()).c_str(),
               scheduling.policyName(), priority);
  }
}

void abortTask(rtTask& task) {
  task.abort();
  RT_WARNING("Task %p is aborted\n", &task);
}

}  // namespace

rtThreadPool::rtThreadPool(rt_uint capacity) {
  zvec_common::ScopeExit stopOnFailure([this] { stop(); });
  setCapacity(capacity);
  stopOnFailure.dismiss();
}

void rtThreadPool::setCapacity(rt_uint capacity) {
  if (capacity < 1 || capacity > kMaxCapacity) {
    throw rtException(CL_INVALID_VALUE, "The capacity must be between 1 and 16!");
  }
  std::scoped_lock lock(mCapacityMutex);
  RT_INFO("Set thread pool capacity to %d\n", static_cast<int>(capacity));
  joinRetired();
  if (mCapacity < capacity) grow(capacity);
  for (; mCapacity > capacity; --mCapacity) addTask(std::make_shared<rtTask>(rtTask::Type::kKill));
}

void rtThreadPool::grow(rt_uint capacity) {
  const Scheduling scheduling = Scheduling::ofCaller();
  std::scoped_lock lock(mThreadMutex);
  for (; mCapacity < capacity; ++mCapacity) {
    std::thread thread(&rtThreadPool::worker, this);
    setName(thread);
    setScheduling(thread, scheduling);
    mWorkers.emplace(thread.get_id(), std::move(thread));
  }
}

std::set<rt_int> rtThreadPool::getThreads() const {
  std::scoped_lock lock(mThreadMutex);
  return mThreadIds;
}

size_t rtThreadPool::waitingWorkers() const {
  std::scoped_lock lock(mQueueMutex);
  return mSleepers.size();
}

void rtThreadPool::addTask(std::shared_ptr<rtTask>&& task) {
  const bool returning = tReturningTo == this;
  if (returning) tReturningTo = nullptr;
  if (const std::shared_ptr<Sleeper> sleeper = tryQueue(task, returning)) sleeper->wake.notifyOne();
  if (!task) return;  // queued
  abortTask(*task);
  std::scoped_lock lock(mQueueMutex);
  mAborted.push_back(std::move(task));
}

// Takes the task unless the pool has stopped, and picks the worker to wake for it. None is woken for a worker that is
// `returning` to the queue, nor when none waits: every worker looks at the queue before it waits again.
std::shared_ptr<rtThreadPool::Sleeper> rtThreadPool::tryQueue(std::shared_ptr<rtTask>& task, bool returning) {
  std::scoped_lock lock(mQueueMutex);
  if (!mRunning) return nullptr;
  mTasks.push_back(std::move(task));
  if (returning || mSleepers.empty()) return nullptr;
  std::shared_ptr<Sleeper> sleeper = std::move(mSleepers.back());
  mSleepers.pop_back();
  sleeper->woken = true;
  return sleeper;
}

void rtThreadPool::wakeAll() {
  std::vector<std::shared_ptr<Sleeper>> sleepers;
  {
    std::scoped_lock lock(mQueueMutex);
    sleepers.swap(mSleepers);
    for (const auto& sleeper : sleepers) sleeper->woken = true;
  }
  for (const auto& sleeper : sleepers) sleeper->wake.notifyOne();
}

void rtThreadPool::stop() {
  {
    std::scoped_lock lock(mQueueMutex);
    mRunning = false;
  }
  wakeAll();
  // Before the join, since a running task may wait for a queued one; and after it, for what the running ones added.
  dropUnrunTasks();
  joinAll();
  dropUnrunTasks();
}

// Dropping a command makes its successors ready, and they arrive in mAborted. So a chain is a loop, not a recursion.
void rtThreadPool::dropUnrunTasks() {
  while (true) {
    std::deque<std::shared_ptr<rtTask>> queued;
    std::vector<std::shared_ptr<rtTask>> aborted;
    {
      std::scoped_lock lock(mQueueMutex);
      queued.swap(mTasks);
      aborted.swap(mAborted);
    }
    if (queued.empty() && aborted.empty()) return;
    for (const auto& task : queued) abortTask(*task);
  }
}

void rtThreadPool::joinAll() {
  std::map<std::thread::id, std::thread> workers;
  {
    std::scoped_lock lock(mThreadMutex);
    workers.swap(mWorkers);
  }
  for (auto& [id, thread] : workers) {
    if (id == std::this_thread::get_id()) {
      thread.detach();  // a callback that calls exit() stops the pool from one of its own workers
    } else {
      thread.join();
    }
  }
  joinRetired();
}

void rtThreadPool::joinRetired() {
  std::vector<std::thread> retired;
  {
    std::scoped_lock lock(mThreadMutex);
    retired.swap(mRetired);
  }
  for (std::thread& thread : retired) thread.join();
}

void rtThreadPool::worker() {
  RT_INFO("Worker thread %s is started\n", ownKey().c_str());
  {
    std::scoped_lock lock(mThreadMutex);
    mThreadIds.insert(gettid());
  }
  const auto self = std::make_shared<Sleeper>();
  while (const std::shared_ptr<rtTask> task = takeTask(self)) {
    RT_INFO("Task %p is started on worker thread %s\n", task.get(), ownKey().c_str());
    task->run();
    RT_INFO("Task %p is complete\n", task.get());
    if (task->taskType() == rtTask::Type::kKill) {
      retire();
      break;
    }
    tReturningTo = this;
  }
  RT_INFO("Worker thread %s is terminated\n", ownKey().c_str());
}

// Null once the pool has stopped.
std::shared_ptr<rtTask> rtThreadPool::takeTask(const std::shared_ptr<Sleeper>& self) {
  tReturningTo = nullptr;
  std::unique_lock lock(mQueueMutex);
  while (mRunning && mTasks.empty()) {
    self->woken = false;
    mSleepers.push_back(self);
    self->wake.wait(lock, [&] { return self->woken; });
  }
  if (!mRunning) return nullptr;
  std::shared_ptr<rtTask> task = std::move(mTasks.front());
  mTasks.pop_front();
  return task;
}

void rtThreadPool::retire() {
  RT_INFO("Kill task is detected, exit worker thread %s\n", ownKey().c_str());
  std::scoped_lock lock(mThreadMutex);
  mThreadIds.erase(gettid());
  // The entry is gone when stop() has taken the threads, and then it does the joining.
  if (auto own = mWorkers.extract(std::this_thread::get_id())) mRetired.push_back(std::move(own.mapped()));
}
