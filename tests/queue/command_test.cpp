// When commands run and how they end, shown by commands that call a function of the test.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "core/context.h"
#include "queue/command_queue.h"
#include "support/buffers.h"
#include "support/fresh_process.h"
#include "support/held_command.h"
#include "support/trace_sections.h"

namespace zvec_test {
namespace {

using testing::HasSubstr;

class Probe : public rtCommand {
 public:
  using Work = std::function<cl_int()>;

  Probe(std::shared_ptr<rtCommandQueue> queue, Work work)
      : rtCommand(std::move(queue), CL_COMMAND_NATIVE_KERNEL, "Probe"), mWork(std::move(work)) {}

 private:
  void execute() override { setError(mWork()); }

  const Work mWork;
};

// A probe that leaves an object behind for a thread that finishes its queue. The object tells which thread freed it.
class Leaver final : public Probe {
 public:
  struct Leftover {
    explicit Leftover(std::promise<std::thread::id>& freedOn) : freedOn(freedOn) {}
    ~Leftover() { freedOn.set_value(std::this_thread::get_id()); }

    std::promise<std::thread::id>& freedOn;
  };

  Leaver(std::shared_ptr<rtCommandQueue> queue, Work work, std::promise<std::thread::id>& freedOn)
      : Probe(std::move(queue), std::move(work)), mFreedOn(freedOn) {}
  ~Leaver() override { queue()->leaveToFinisher(*this, std::make_shared<Leftover>(mFreedOn)); }

 private:
  std::promise<std::thread::id>& mFreedOn;
};

rtEnqueueArgs after(const std::vector<cl_event>& waits, Event& event) {
  return {static_cast<cl_uint>(waits.size()), waits.empty() ? nullptr : waits.data(), event.out()};
}

Event probe(cl_command_queue value, const std::vector<cl_event>& waits, const Probe::Work& work) {
  const auto queue = rtCommandQueue::get(value);
  Event event;
  EXPECT_CL(queue->enqueue(after(waits, event), [&] { return std::make_shared<Probe>(queue, work); }));
  return event;
}

// Several threads add probes, markers and barriers to shared queues, and each probe checks that all the probes that
// must precede it have run. Some probes also have a callback for their completion.
class RandomGraph {
 public:
  explicit RandomGraph(cl_context context) {
    for (const auto kind : {kInOrder, kInOrder, kOutOfOrder, kOutOfOrder}) mQueues.push_back(makeQueue(context, kind));
  }

  void addCommands(uint64_t seed, int count) {
    Random random(seed);
    std::vector<Lane> lanes(mQueues.size());
    for (int i = 0; i < count; ++i) {
      const size_t queue = random.oneIn(5) ? random.below(kInOrderQueues) : kInOrderQueues + random.below(2);
      addCommand(random, queue, lanes[queue]);
      if (random.oneIn(50)) {
        EXPECT_CL(clFinish(mQueues[queue]));
        expectDone(lanes[queue].all);
      }
    }
  }

  void expectEachRanOnce() {
    for (const Queue& queue : mQueues) EXPECT_CL(clFinish(queue));
    for (const int runs : mRuns) ASSERT_EQ(runs, 1);
    for (const Node& node : mNodes) ASSERT_EQ(statusOf(node.event), CL_COMPLETE);
    for (int ran = *mCallbacksRun; ran < mCallbacksDue; ran = *mCallbacksRun) mCallbacksRun->wait(ran);
    EXPECT_EQ(*mCallbacksRun, mCallbacksDue);
  }

 private:
  static constexpr size_t kInOrderQueues = 2;

  // The run counts of some probes. They are not atomic, so the thread sanitizer checks the ordering too.
  using Probes = std::set<const int*>;

  struct Node {
    Event event;
    Probes done;  // by the time that the event completes
  };

  // What a callback is told. The count outlives the graph, which may go as soon as the last callback has counted.
  struct Watch {
    std::shared_ptr<std::atomic<int>> ran;
    const int* runs;
  };

  // What one thread knows of one queue.
  struct Lane {
    Probes all;
    Probes beforeNext;
  };

  static void add(Probes& to, const Probes& from) { to.insert(from.begin(), from.end()); }

  static void expectDone(const Probes& probes) {
    EXPECT_TRUE(std::all_of(probes.begin(), probes.end(), [](const int* runs) { return *runs == 1; }));
  }

  std::vector<cl_event> chooseWaits(Random& random, Probes& before) {
    std::scoped_lock lock(mMutex);
    std::vector<cl_event> waits(mNodes.empty() ? 0 : random.below(4));
    for (cl_event& wait : waits) {
      const Node& recent = mNodes[mNodes.size() - 1 - random.below(std::min<size_t>(mNodes.size(), 12))];
      wait = recent.event;
      add(before, recent.done);
    }
    return waits;
  }

  Node addProbe(cl_command_queue queue, const std::vector<cl_event>& waits, const Probes& before, bool watched) {
    int* const runs = [this] {
      std::scoped_lock lock(mMutex);
      return &mRuns.emplace_back();
    }();
    const auto work = [runs, before] {
      expectDone(before);
      std::this_thread::yield();
      ++*runs;
      return CL_SUCCESS;
    };
    Node node{probe(queue, waits, work), {runs}};
    if (watched) watchCompletion(node.event, runs);
    return node;
  }

  // The callback of a probe's completion sees that the probe has run, on whichever callback worker runs it.
  void watchCompletion(cl_event event, const int* runs) {
    const auto notify = [](cl_event, cl_int status, void* data) {
      const auto& watch = *static_cast<const Watch*>(data);
      EXPECT_EQ(status, CL_COMPLETE);
      EXPECT_EQ(*watch.runs, 1);
      const std::shared_ptr<std::atomic<int>> ran = watch.ran;
      ++*ran;
      ran->notify_all();
    };
    void* const data = [&] {
      std::scoped_lock lock(mMutex);
      return &mWatches.emplace_back(Watch{mCallbacksRun, runs});
    }();
    ++mCallbacksDue;
    EXPECT_CL(clSetEventCallback(event, CL_COMPLETE, notify, data));
  }

  void addCommand(Random& random, size_t queue, Lane& lane) {
    Node node{{}, lane.beforeNext};
    const std::vector<cl_event> waits = chooseWaits(random, node.done);
    const bool isProbe = !random.oneIn(4), isBarrier = !isProbe && random.oneIn(2);
    if (isProbe) {
      node = addProbe(mQueues[queue], waits, node.done, random.oneIn(3));
    } else {
      const rtEnqueueArgs args = after(waits, node.event);
      const auto enqueue = isBarrier ? clEnqueueBarrierWithWaitList : clEnqueueMarkerWithWaitList;
      EXPECT_CL(enqueue(mQueues[queue], args.numEvents, args.waitList, args.event));
      if (waits.empty()) add(node.done, lane.all);
    }
    add(lane.all, node.done);
    if (isBarrier || queue < kInOrderQueues) add(lane.beforeNext, node.done);
    std::scoped_lock lock(mMutex);
    mNodes.push_back(std::move(node));
  }

  std::vector<Queue> mQueues;
  std::mutex mMutex;  // guards the growth of the next three
  std::deque<Node> mNodes;
  std::deque<int> mRuns;
  std::deque<Watch> mWatches;  // the user data of the callbacks
  std::atomic<int> mCallbacksDue = 0;
  const std::shared_ptr<std::atomic<int>> mCallbacksRun = std::make_shared<std::atomic<int>>(0);
};

using CommandTest = QueueTest;

TEST_F(CommandTest, RandomGraphsRunInOrderWhileThePoolsAreResized) {
  constexpr uint64_t kThreads = 4;
  for (uint64_t round = 0; round < 6; ++round) {
    RandomGraph graph(mContext);
    std::vector<std::thread> threads;
    for (uint64_t i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] { graph.addCommands(round * kThreads + i, 120); });
    }
    // Both pools end at their sizes of start-up.
    constexpr std::pair<cl_uint, cl_uint> kSizes[] = {{1, 3}, {16, 1}, {2, 5}, {7, 2}, {1, 4}, {4, 1}};
    for (const auto& [commandWorkers, callbackWorkers] : kSizes) {
      EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_COMMAND_QBX, commandWorkers));
      EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_CALLBACK_QBX, callbackWorkers));
      graph.addCommands(1000 + round * 100 + commandWorkers * 10 + callbackWorkers, 10);
    }
    for (std::thread& thread : threads) thread.join();
    graph.expectEachRanOnce();
  }
}

// As when a group's enqueue is refused after its command was made. The queue's next command must not find its turn
// taken, nor its place in the queue given up.
TEST_F(CommandTest, CommandThatWasNeverPushedGivesUpNothing) {
  HeldCommand held(mContext, mQueue);
  {
    const auto unpushed = std::make_shared<Probe>(rtCommandQueue::get(mQueue), [] { return CL_SUCCESS; });
  }
  std::thread next([&] {
    const Event after = probe(mQueue, {}, [] { return CL_SUCCESS; });
    EXPECT_EQ(statusOf(held.event()), CL_COMPLETE);
    EXPECT_EQ(finalStatusOf(after), CL_COMPLETE);
  });
  held.letGo();
  next.join();
  EXPECT_CL(clFinish(mQueue));
}

// Every leftover is freed before clFinish returns. Nothing shows that clFinish has begun to wait, so the command is
// repeated until one ends while it does, and it is then freed by the thread in clFinish.
TEST_F(CommandTest, TheThreadInFinishFreesWhatTheCommandLeavesBehind) {
  const auto queue = rtCommandQueue::get(mQueue);
  bool freedByFinisher = false;
  for (int attempt = 0; attempt < 10'000 && !freedByFinisher; ++attempt) {
    std::promise<std::thread::id> freedOn;
    const auto work = [] {
      std::this_thread::yield();
      return CL_SUCCESS;
    };
    EXPECT_CL(queue->enqueue({0, nullptr, nullptr}, [&] { return std::make_shared<Leaver>(queue, work, freedOn); }));
    EXPECT_CL(clFinish(mQueue));
    std::future<std::thread::id> freed = freedOn.get_future();
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "attempt " << attempt;
    freedByFinisher = freed.get() == std::this_thread::get_id();
  }
  EXPECT_TRUE(freedByFinisher);
}

// A thread that waits in clFinish for another command too must not keep the leftover of one that ends first meanwhile,
// whether the other was pushed after it or before it. The leaver runs once clFinish has begun.
TEST(CommandFinishTest, ALeftoverIsNotKeptForAFinishThatWaitsForMore) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogTraceSections}}, [] {
    const size_t dramBlocksBefore = zvec_host::liveDramBlocks();
    Context context = makeContext();
    for (const bool leaverFirst : {true, false}) {
      const Queue outOfOrder = makeQueue(context, kOutOfOrder);
      const auto queue = rtCommandQueue::get(outOfOrder);
      std::promise<std::thread::id> freedOn;
      std::promise<void> letRun;
      const auto work = [wait = letRun.get_future().share()] {
        wait.wait();
        return CL_SUCCESS;
      };
      std::optional<HeldCommand> other;
      if (!leaverFirst) other.emplace(context, outOfOrder);
      EXPECT_CL(queue->enqueue({0, nullptr, nullptr}, [&] { return std::make_shared<Leaver>(queue, work, freedOn); }));
      if (leaverFirst) other.emplace(context, outOfOrder);
      const zvec_host::TraceCapture trace;
      std::thread finisher([&] { EXPECT_CL(clFinish(outOfOrder)); });
      awaitSection(trace, "clFinish");
      letRun.set_value();
      std::future<std::thread::id> freed = freedOn.get_future();
      const bool freedMeanwhile = freed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      const std::thread::id finisherId = finisher.get_id();
      other->letGo();
      finisher.join();
      ASSERT_TRUE(freedMeanwhile) << leaverFirst;
      EXPECT_NE(freed.get(), finisherId) << leaverFirst;
    }
    context.reset();
    EXPECT_FALSE(applicationHoldsHandles());
    EXPECT_TRUE(zvec_host::waitForLiveDramBlocks(dramBlocksBefore)) << "device memory was left behind";
  });
}

TEST_F(CommandTest, FailureBecomesTheStatusOfTheEvent) {
  const std::pair<Probe::Work, cl_int> cases[] = {
      {[] { return CL_INVALID_MEM_OBJECT; }, CL_INVALID_MEM_OBJECT},
      {[]() -> cl_int { throw rtException(CL_OUT_OF_RESOURCES, "ours"); }, CL_OUT_OF_RESOURCES},
      {[]() -> cl_int { throw PlatformException("module", "theirs", false); }, CL_STANDARD_EXCEPTION_QBX},
      {[]() -> cl_int { throw std::out_of_range("standard"); }, CL_STANDARD_EXCEPTION_QBX},
      {[]() -> cl_int { throw 1; }, CL_INVALID_VALUE},
  };
  for (const auto& [work, status] : cases) EXPECT_EQ(finalStatusOf(probe(mQueue, {}, work)), status);
}

TEST_F(CommandTest, FinishReportsAFailureThatItSeesGo) {
  // Nothing shows that clFinish has begun to wait, so the failure is repeated until one falls inside a call.
  cl_int result = CL_SUCCESS;
  const zvec_host::LogCapture log;
  for (int attempt = 0; attempt < 10'000 && result == CL_SUCCESS; ++attempt) {
    probe(mQueue, {}, [] {
      std::this_thread::yield();
      return CL_INVALID_MEM_OBJECT;
    });
    result = clFinish(mQueue);
  }
  EXPECT_EQ(result, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
  EXPECT_TRUE(log.contains("get event status: -38"));
  EXPECT_CL(clFinish(mQueue));
}

TEST_F(CommandTest, EventOfABatchCannotBeWaitedFor) {
  struct BareEvent : rtEventBase {
    BareEvent(EventType type, cl_context context) : rtEventBase(type, rtContext::get(context)) {}
  };
  for (const auto type : {rtEventBase::EventType::kBatch, rtEventBase::EventType::kBatchGroup}) {
    cl_int err = CL_SUCCESS;
    const Event event(rtEventBase::allocateHdl(std::make_shared<BareEvent>(type, mContext), err));
    const cl_event value = event;
    EXPECT_EQ(clWaitForEvents(1, &value), CL_INVALID_EVENT);
  }
}

TEST(CommandTraceTest, SectionEndsAlsoWhenTheCommandThrows) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogTraceSections}}, [] {
    const Queue queue = makeQueue(makeContext());
    const zvec_host::TraceCapture trace;
    finalStatusOf(probe(queue, {}, []() -> cl_int { throw 1; }));
    EXPECT_THAT(trace.sections(), testing::IsSupersetOf({"Push cmd Probe 0", "Probe 0"}));
    EXPECT_EQ(trace.openSections(), 0);
  });
}

TEST(CommandExitTest, ExitAbortsALongChainOfPendingCommands) {
  const std::string output = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors}}, [] {
    const Context context = makeContext();
    const Queue queue = makeQueue(context, kOutOfOrder);
    ASSERT_CL(clSetThreadPoolSizeQBX(theDevice(), CL_THREAD_POOL_COMMAND_QBX, 1));
    // The only worker runs the head of the chain, which waits for a command behind it until the exit aborts that one.
    const auto started = std::make_shared<std::atomic<bool>>(false);
    Event last = probe(queue, {}, [started, value = queue.get()] {
      const Event behind = probe(value, {}, [] { return CL_SUCCESS; });
      *started = true;
      started->notify_one();
      std::printf("behind: %d\n", finalStatusOf(behind));
      return CL_SUCCESS;
    });
    started->wait(false);
    for (int i = 0; i < 100'000; ++i) last = probe(queue, {last}, [] { return std::puts("the chain ran"); });
    last.release();
  });
  EXPECT_THAT(output, HasSubstr("behind: -777"));
  EXPECT_THAT(output, testing::Not(HasSubstr("the chain ran")));
  EXPECT_THAT(output, HasSubstr("(type is HDL_EVENT)"));
}

TEST(CommandExitTest, CallbackMayEndTheProcess) {
  const std::string output = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors}}, [] {
    const Context context = makeContext();
    const Event event(clCreateUserEvent(context, nullptr));
    const auto leave = [](cl_event, cl_int, void* returned) {
      // No call may be under way when the library shuts down.
      static_cast<std::atomic<bool>*>(returned)->wait(false);
      std::exit(EXIT_SUCCESS);
    };
    std::atomic<bool> returned = false;
    ASSERT_CL(clSetEventCallback(event, CL_QUEUED, leave, &returned));
    returned = true;
    returned.notify_one();
    while (true) pause();
  });
  EXPECT_THAT(output, HasSubstr("(type is HDL_EVENT)"));
}

}  // namespace
}  // namespace zvec_test
