// Eight threads that share all that can be shared. They do not synchronise with each other, so that the thread
// sanitizer sees only the library's own ordering.
#include <array>
#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "trust/workload.h"

namespace zvec_test {
namespace {

using namespace workload;

constexpr size_t kThreads = 8;
constexpr size_t kRounds = 6;

// The argument of the "tally" kernel, which every thread changes at will. A whole one has equal lanes.
using Stamp = std::array<int32_t, 4>;

Stamp stampOf(int32_t value) { return {value, value, value, value}; }

class Threads : public QueueTest {
 protected:
  // What one thread brings to an activity.
  struct Turn {
    size_t thread;
    Random& random;
    cl_command_queue queue;  // its own, or one of the shared ones
    int32_t amount = static_cast<int32_t>(random.below(100));
  };
  using Activity = void (Threads::*)(const Turn&);

  Threads() {
    const Kernel add = makeAdd();
    mPipeline = Pipeline::record(mContext, add, mStations);
    EXPECT_CL(clFinalizeBatchQBX(mPipeline));
    mLoadedPipeline = loadBatch(mContext, binaryOf(mPipeline));
    Pipeline::setArguments(mLoadedPipeline, mStations.in, mStations.out, 0);
    // No group has settled its semaphores: the threads race for that.
    mPack = Pack::record(mContext, add, mStations);
    EXPECT_CL(mPack.finalize());

    setArgs(mTally, stampOf(0));
    recordLaunch(mTallyBatch, mTally);
    EXPECT_CL(clFinalizeBatchQBX(mTallyBatch));
    mLoadedTally = loadBatch(mContext, binaryOf(mTallyBatch));
    mTallyGroup = groupOf(mContext, {mTallyBatch});
    EXPECT_CL(clFinalizeBatchGroupQBX(mTallyGroup));
  }

  ~Threads() override {
    EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_COMMAND_QBX, 4));
    EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_CALLBACK_QBX, 1));
  }

  // Each thread does every activity in each round, in an order of its own.
  void work(size_t thread) {
    std::vector<Activity> activities = {
        &Threads::launch,         &Threads::recordAndRun,    &Threads::runSharedBatchesInAGroup,
        &Threads::saveLoadAndRun, &Threads::tallyEveryWay,   &Threads::writeOwnPartOfHostMemory,
        &Threads::resizePools,    &Threads::abandonAContext,
    };
    Random random(thread);
    const Queue own = makeQueue(mContext);
    const cl_command_queue queues[] = {own, mQueue, mOutOfOrderQueue};
    for (size_t round = 0; round < kRounds; ++round) {
      for (size_t left = activities.size(); left > 0; --left) {
        std::swap(activities[random.below(left)], activities[left - 1]);
        (this->*activities[left - 1])({thread, random, random.pick(queues)});
      }
    }
    EXPECT_CL(clFinish(own));
  }

  void expectEveryTallyCounted() {
    EXPECT_CL(clFinish(mQueue));
    EXPECT_CL(clFinish(mOutOfOrderQueue));
    EXPECT_CL(clFinalizeBatchQBX(mCommonRecording));
    EXPECT_CL(runBatch(mQueue, mCommonRecording));
    EXPECT_EQ(mTallied, mTalliesDue);
  }

 private:
  // The kernels of one program share their code and all that is known of them.
  Kernel makeAdd() const {
    cl_int err = CL_INVALID_VALUE;
    Kernel kernel(clCreateKernel(mProgram, "add", &err));
    EXPECT_CL(err);
    return kernel;
  }

  static Bytes readAfter(cl_command_queue queue, cl_event event, cl_mem buffer) {
    Bytes bytes(kSize);
    EXPECT_CL(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, kSize, bytes.data(), 1, &event, nullptr));
    EXPECT_EQ(statusOf(event), CL_COMPLETE);
    return bytes;
  }

  // The kernel is released in flight, and the wait crosses queues.
  void launch(const Turn& turn) {
    const Buffer out = makeBuffer(mContext, kSize);
    Event done;
    ASSERT_CL(
        enqueueAdd(turn.queue, turn.random.oneIn(2) ? makeAdd() : makeCompiledAdd(), mInput, out, turn.amount, done));
    EXPECT_EQ(readAfter(mOutOfOrderQueue, done, out), resultOf(mInputBytes, turn.amount));
  }

  Kernel makeCompiledAdd() const { return makeKernel(mContext, mCompiledAdd, Toolchain::kCompilerBinary); }

  // The batch and its input are released in flight.
  void runAndRelease(const Turn& turn, Batch pipeline) {
    const Bytes input = turn.random.bytes(kSize);
    const Buffer out = makeBuffer(mContext, kSize);
    Pipeline::setArguments(pipeline, makeBufferWith(mContext, input), out, turn.amount);
    Event done;
    ASSERT_CL(clEnqueueBatchQBX(turn.queue, pipeline, 0, nullptr, done.out()));
    pipeline.reset();
    EXPECT_EQ(readAfter(mQueue, done, out), resultOf(input, turn.amount));
  }

  // Every batch binds the shared on-chip buffers, and unbinds them on whichever thread drops it.
  void recordAndRun(const Turn& turn) {
    Batch pipeline = Pipeline::record(mContext, makeAdd(), mStations);
    ASSERT_CL(clFinalizeBatchQBX(pipeline));
    runAndRelease(turn, std::move(pipeline));
  }

  // Saving undoes the patches that other threads' instances have just made.
  void saveLoadAndRun(const Turn& turn) {
    Bytes binary(1 << 16);
    size_t size = 0;
    ASSERT_CL(clGetBatchInfoQBX(mPipeline, CL_BATCH_BINARY_QBX, binary.size(), binary.data(), &size));
    binary.resize(size);
    runAndRelease(turn, loadBatch(mContext, binary));
  }

  // All instances of a batch patch the same records. The group is released during its second run.
  void runSharedBatchesInAGroup(const Turn& turn) {
    const Buffer first = makeBuffer(mContext, kSize), second = makeBuffer(mContext, kSize);
    Event done;
    {
      const Chain chain(mContext, mPack, turn.random.oneIn(2) ? mPipeline : mLoadedPipeline);
      ASSERT_CL(clFinalizeBatchGroupQBX(chain.group()));
      chain.setArguments(mInput, first, turn.amount);
      ASSERT_CL(runGroup(turn.queue, chain.group()));
      chain.setArguments(first, second, 1);
      ASSERT_CL(clEnqueueBatchGroupQBX(turn.queue, chain.group(), 0, nullptr, done.out()));
    }
    EXPECT_EQ(readAfter(turn.queue, done, second), Chain::resultOf(Chain::resultOf(mInputBytes, turn.amount), 1));
  }

  // One kernel, one batch and one group for all. Nobody waits for these runs.
  void tallyEveryWay(const Turn& turn) {
    const Stamp stamp = stampOf(turn.amount);
    setArgs(mTally, stamp);
    EXPECT_CL(clEnqueueTask(turn.queue, mTally, 0, nullptr, nullptr));
    recordLaunch(mCommonRecording, mTally);
    for (const cl_batch_qbx batch : {mTallyBatch.get(), mLoadedTally.get()}) {
      EXPECT_CL(clSetBatchArgQBX(batch, 0, sizeof stamp, &stamp));
      EXPECT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_PRIORITY_QBX, turn.thread));
    }
    EXPECT_CL(clEnqueueBatchQBX(turn.queue, mTallyBatch, 0, nullptr, nullptr));
    mTalliesDue.fetch_add(3, std::memory_order_relaxed);

    // These two take one run at a time, and refuse another meanwhile.
    for (const cl_int err : {clEnqueueBatchQBX(turn.queue, mLoadedTally, 0, nullptr, nullptr),
                             clEnqueueBatchGroupQBX(turn.queue, mTallyGroup, 0, nullptr, nullptr)}) {
      EXPECT_THAT(err, testing::AnyOf(CL_SUCCESS, CL_INVALID_SCHEDULER_QBX));
      mTalliesDue.fetch_add(err == CL_SUCCESS, std::memory_order_relaxed);
    }
  }

  // Such a buffer is synchronised whole, whichever part of it a command touches.
  void writeOwnPartOfHostMemory(const Turn& turn) {
    const Buffer part = makeSubBuffer(mOverHost, turn.thread * kSize, kSize);
    const Bytes bytes = turn.random.bytes(kSize);
    writeBuffer(turn.queue, part, bytes);
    EXPECT_EQ(readBuffer(turn.queue, part), bytes);
  }

  // With a boost, each run also registers the workers of the moment.
  void resizePools(const Turn& turn) {
    EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_COMMAND_QBX, turn.random.between(1, 8)));
    EXPECT_CL(clSetThreadPoolSizeQBX(mDevice, CL_THREAD_POOL_CALLBACK_QBX, turn.random.between(1, 3)));
    EXPECT_CL(clSetRingBufferSizeQBX(mDevice, CL_RING_BUF_ARG_TABLE_QBX, turn.random.between(1, 1 << 16)));
    EXPECT_GT(usedPoolBytes(), 0u);
    EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, turn.amount));
  }

  // Everything is released in flight, the context too, so that a worker may be the one to destroy it.
  void abandonAContext(const Turn& turn) {
    Bytes result(kSize);
    std::promise<void> promise;
    const std::future<void> outIsGone = promise.get_future();
    {
      const Context context = makeContext();
      const Buffer out = makeBuffer(context, kSize, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, result.data());
      const auto notify = [](cl_mem, void* waiting) {
        std::promise<void>(std::move(*static_cast<std::promise<void>*>(waiting))).set_value();
      };
      ASSERT_CL(clSetMemObjectDestructorCallback(out, notify, &promise));
      Event done;
      EXPECT_CL(enqueueAdd(makeQueue(context), makeKernel(context, mAdd), makeBufferWith(context, mInputBytes), out,
                           turn.amount, done));
    }
    outIsGone.wait();
    EXPECT_EQ(result, resultOf(mInputBytes, turn.amount));
  }

  const KernelDescription mAdd = describeAdd(Toolchain::kKernelLanguage);
  const KernelDescription mCompiledAdd = describeAdd(Toolchain::kCompilerBinary);
  const Program mProgram = makeProgram(mContext, {.kernels = {mAdd}});
  const Queue mOutOfOrderQueue = makeQueue(mContext, kOutOfOrder);

  // The threads race to give it its device memory.
  const Bytes mInputBytes = Random(kThreads).bytes(kSize);
  const Buffer mInput = bufferWith(mInputBytes);
  Bytes mHostMemory = Bytes(kThreads * kSize);
  const Buffer mOverHost =
      makeBuffer(mContext, mHostMemory.size(), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, mHostMemory.data());

  const Stations mStations{mContext};
  Batch mPipeline, mLoadedPipeline;
  Pack mPack;

  std::atomic<size_t> mTallied = 0, mTalliesDue = 0;
  const Kernel mTally = makeKernel(mContext, {.name = "tally", .parameters = {zvec_host::value<int32_t>("stamp", 4)}},
                                   [this](KernelCall& call, const Offsets& at) {
                                     const auto stamp = call.arg<Stamp>(at[0]);
                                     EXPECT_EQ(stamp, stampOf(stamp[0]));
                                     mTallied.fetch_add(1, std::memory_order_relaxed);
                                   });
  const Batch mTallyBatch = makeBatch(mContext);
  const Batch mCommonRecording = makeBatch(mContext);
  Batch mLoadedTally;
  Group mTallyGroup;
};

TEST_F(Threads, EightShareAContextItsKernelsAndItsBatches) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (size_t thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      work(thread);
    });
  }
  for (std::thread& thread : threads) thread.join();
  expectEveryTallyCounted();
}

}  // namespace
}  // namespace zvec_test
