/*
 * Puts rtThreadPool through task order, exceptions, growth, failed thread starts and stopping.
 * Tests queue work with add(), which wraps callbacks in a Task, and use meet() as a barrier that
 * needs the given number of workers inside tasks at once. The callbacks write to locals of the
 * test by reference, so results are read after a future, meet() or stop() has synchronised with
 * them.
 */
#include "queue/thread_pool.h"

#include <pthread.h>

#include <future>
#include <latch>
#include <map>

#include "support/api.h"

namespace zvec_test {
namespace {

using Function = std::function<void()>;

class Task : public rtTask {
 public:
  // onDrop runs from the destructor, so it fires when the last shared_ptr to the task goes.
  Task(Function onRun, Function onAbort, Function onDrop)
      : mOnRun(std::move(onRun)), mOnAbort(std::move(onAbort)), mOnDrop(std::move(onDrop)) {}
  ~Task() override { mOnDrop(); }

  void execute() override { mOnRun(); }
  void abort() override { mOnAbort(); }

 private:
  Function mOnRun, mOnAbort, mOnDrop;
};

void add(
    rtThreadPool& pool, Function onRun, Function onAbort = [] {}, Function onDrop = [] {}) {
  pool.addTask(std::make_shared<Task>(std::move(onRun), std::move(onAbort), std::move(onDrop)));
}

// Returns once the pool has run `count` tasks at the same time.
void meet(rtThreadPool& pool, int count) {
  // The extra count is for the caller. The latch is shared because workers may still be leaving it
  // when this function returns. Each task blocks its worker, so a pool with fewer than `count`
  // workers would hang here.
  const auto everyone = std::make_shared<std::latch>(count + 1);
  for (int i = 0; i < count; ++i) add(pool, [everyone] { everyone->arrive_and_wait(); });
  everyone->arrive_and_wait();
}

TEST(ThreadPool, RunsTasksInOrderAndSurvivesTheirExceptions) {
  const zvec_host::LogCapture log;
  rtThreadPool pool(1);
  std::string order;
  add(pool, [&] { order += 'a', throw rtException(CL_INVALID_VALUE, "first fails"); });
  add(pool, [&] { order += 'b', throw 1; });
  add(pool, [&] { order += 'c'; });
  // The single worker reaches this task behind the other three, so `order` is complete by then.
  meet(pool, 1);
  EXPECT_EQ(order, "abc");
  EXPECT_TRUE(log.contains("(const rtException &): first fails"));
  EXPECT_TRUE(log.contains("Caught an unknown exception"));
}

// Tasks that come one at a time go to the worker that ran the one before, whose cache is warm, and not round the pool.
TEST(ThreadPool, WakesTheWorkerThatWaitedLeast) {
  rtThreadPool pool(4);
  meet(pool, 4);  // all have started
  std::map<std::thread::id, int> runs;
  for (int i = 0; i < 20; ++i) {
    while (pool.waitingWorkers() < 4) std::this_thread::yield();  // the last to run waits again
    std::promise<std::thread::id> ran;
    add(pool, [&] { ran.set_value(std::this_thread::get_id()); });
    ++runs[ran.get_future().get()];
  }
  EXPECT_EQ(runs.size(), 1u);
}

TEST(ThreadPool, GrowsAndShrinks) {
  rtThreadPool pool(1);
  pool.setCapacity(16);
  meet(pool, 16);
  EXPECT_EQ(pool.getThreads().size(), 16u);
  pool.setCapacity(2);
  meet(pool, 2);
  while (pool.getThreads().size() > 2) std::this_thread::yield();
  pool.setCapacity(3);
  meet(pool, 3);
  EXPECT_EQ(pool.getThreads().size(), 3u);
}

TEST(ThreadPool, WorkersTakeTheSchedulingOfTheThreadThatGrowsThePool) {
  std::thread([] {
    const sched_param parameters{};
    // A thread of its own keeps the policy away from the test runner. SCHED_BATCH needs priority
    // 0, which the zeroed parameters give.
    ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters), 0);
    rtThreadPool pool(1);
    std::promise<int> policy;
    add(pool, [&] {
      int own = -1;
      sched_param ownParameters{};
      pthread_getschedparam(pthread_self(), &own, &ownParameters);
      policy.set_value(own);
    });
    EXPECT_EQ(policy.get_future().get(), SCHED_BATCH);
  }).join();
}

TEST(ThreadPool, CountsOnlyTheThreadsThatStarted) {
  rtThreadPool pool(2);
  pthread_attr_t usual, impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  pthread_attr_setstacksize(&impossible, size_t{1} << 62);
  pthread_setattr_default_np(&impossible);
  EXPECT_THROW(pool.setCapacity(8), std::system_error);
  // The default attributes hold for the whole process, so they go back before another thread
  // starts.
  pthread_setattr_default_np(&usual);

  EXPECT_EQ(pool.capacity(), 2u);
  pool.setCapacity(1);
  meet(pool, 1);
}

TEST(ThreadPool, StoppingAbortsWhatIsQueuedAndWhatThatSetsFree) {
  rtThreadPool pool(1);
  std::promise<void> started, aborted;
  // Holds the only worker until the queued task is aborted, so stop() must abort the queue before
  // it waits for the worker.
  add(pool, [&] { started.set_value(), aborted.get_future().wait(); });
  started.get_future().wait();

  // As with commands, dropping one task adds the next; 100,000 of them would overflow the stack if that recursed.
  constexpr int kChain = 100'000;
  int abortions = 0;
  // An abort counts before its task is dropped, so abortion 100,000 adds no successor and the
  // total is exactly kChain.
  const Function addNext = [&] {
    if (abortions < kChain)
      add(
          pool, [] { ADD_FAILURE(); }, [&] { ++abortions; }, addNext);
  };
  add(
      pool, [] { ADD_FAILURE(); }, [&] { aborted.set_value(); }, addNext);
  const zvec_host::LogCapture quiet;
  pool.stop();
  EXPECT_EQ(abortions, kChain);
}

}  // namespace
}  // namespace zvec_test
