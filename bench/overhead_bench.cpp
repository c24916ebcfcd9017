// What the run-time itself costs, on work that is too small to matter.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "workbench.h"

namespace {

using Group = Owner<cl_batch_group_qbx, clReleaseBatchGroupQBX>;

constexpr size_t kReplayedCommands = 1'000;

// The yardstick: the least that it takes to have another thread do something, and to hear back.
void handOff(benchmark::State& state) {
  enum class Turn { kCaller, kWorker, kNobody };
  std::mutex mutex;
  std::condition_variable changed;
  Turn turn = Turn::kCaller;

  const auto passTo = [&](Turn next) {
    {
      const std::scoped_lock lock(mutex);
      turn = next;
    }
    changed.notify_one();
  };
  const auto waitWhile = [&](Turn other) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return turn != other; });
    return turn;
  };

  const std::jthread worker([&] {
    while (waitWhile(Turn::kCaller) == Turn::kWorker) passTo(Turn::kCaller);
  });
  for ([[maybe_unused]] auto iteration : state) {
    passTo(Turn::kWorker);
    waitWhile(Turn::kWorker);
  }
  passTo(Turn::kNobody);
}

void blockingWrite(benchmark::State& state) {
  const Workbench bench;
  const cl_uint word = 1;
  for ([[maybe_unused]] auto iteration : state) {
    check(clEnqueueWriteBuffer(bench.queue(), bench.source(), CL_TRUE, 0, sizeof word, &word, 0, nullptr, nullptr));
  }
}

void plainCopy(benchmark::State& state) {
  const Workbench bench;
  bench.measure(state, [&](cl_event* event) { bench.enqueueCopy(event); });
}

void plainLaunch(benchmark::State& state) {
  const Workbench bench;
  bench.measure(state, [&](cl_event* event) { bench.enqueueLaunch(event); });
}

void rerunGroup(benchmark::State& state, Batch (Workbench::*record)(size_t) const) {
  const Workbench bench;
  const Batch batch = (bench.*record)(kReplayedCommands);
  const auto group = create<Group>(clCreateBatchGroupQBX, bench.context(), "bench", nullptr);
  check(clAddBatchToBatchGroupQBX(group.get(), batch.get(), 0, nullptr, nullptr));
  check(clFinalizeBatchGroupQBX(group.get()));
  bench.measure(state,
                [&](cl_event* event) { check(clEnqueueBatchGroupQBX(bench.queue(), group.get(), 0, nullptr, event)); });
}

// The argument is the source of every copy.
void changeArgumentAndEnqueue(benchmark::State& state) {
  const Workbench bench;
  const Batch batch = bench.batchOfCopies(kReplayedCommands);
  const Buffer other = bench.warmBuffer(kSmallBufferSize, CL_MEM_BATCH_INPUT_OUTPUT_QBX);
  cl_mem current = bench.source(), next = other.get();
  bench.measure(state, [&](cl_event* event) {
    std::swap(current, next);
    check(clSetBatchArgQBX(batch.get(), 0, sizeof current, &current));
    check(clEnqueueBatchQBX(bench.queue(), batch.get(), 0, nullptr, event));
  });
}

// Releasing the batch is not timed. Nor is a first round, in which the heap grows: how many rounds would share that
// cost depends on the size.
void record(benchmark::State& state, Shape shape) {
  const Workbench bench;
  bench.graph(shape, state.range(0));
  for ([[maybe_unused]] auto iteration : state) {
    Batch batch = bench.graph(shape, state.range(0));
    state.PauseTiming();
    batch.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(handOff)->UseRealTime();
BENCHMARK(blockingWrite)->UseRealTime();
BENCHMARK(plainCopy)->UseRealTime();
BENCHMARK(plainLaunch)->UseRealTime();
BENCHMARK_CAPTURE(rerunGroup, copies, &Workbench::batchOfCopies)->UseRealTime();
BENCHMARK_CAPTURE(rerunGroup, launches, &Workbench::batchOfLaunches)->UseRealTime();
BENCHMARK(changeArgumentAndEnqueue)->UseRealTime();
BENCHMARK_CAPTURE(record, chain, Shape::kChain)->Arg(1'000)->Arg(10'000)->UseRealTime();
BENCHMARK_CAPTURE(record, layers, Shape::kLayers)->Arg(1'000)->Arg(10'000)->UseRealTime();
BENCHMARK_CAPTURE(record, loads, Shape::kLoadsThenLaunches)->Arg(1'000)->Arg(10'000)->UseRealTime();

}  // namespace
