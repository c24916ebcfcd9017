// What the benchmarks of the public API share. A call that fails throws, and ends the program.
#pragma once

#include <benchmark/benchmark.h>

#include "camera/opencl.h"

using Event = Owner<cl_event, clReleaseEvent>;

inline constexpr size_t kSmallCopySize = 64;

// Graphs of copies and launches in equal numbers.
enum class Shape {
  kChain,             // each command waits for the one before
  kLayers,            // layers of 20 copies and of 20 launches in turn; each waits for three of the layer before
  kLoadsThenLaunches  // all the copies, then one launch behind each
};

// A context, an in-order queue, two small buffers that become batch arguments, and an empty kernel whose three
// arguments are those buffers and a number.
class Workbench {
 public:
  Workbench();

  cl_context context() const { return mContext.get(); }
  cl_command_queue queue() const { return mQueue.get(); }
  cl_mem source() const { return mSource.get(); }

  // Every page of the buffer has been written.
  Buffer warmBuffer(size_t size, cl_mem_flags flags = 0) const;

  void enqueueCopy(cl_event* event = nullptr) const;
  void enqueueLaunch(cl_event* event = nullptr) const;
  void finish() const { check(clFinish(queue())); }

  // Finalised batches. The first two run in order, and the graph out of order.
  Batch batchOfCopies(size_t count) const;
  Batch batchOfLaunches(size_t count) const;
  Batch graph(Shape shape, size_t count) const;

  // Times `enqueue(event)` with a clFinish behind it. Two untimed rounds come first, and must end in CL_COMPLETE.
  template <typename Enqueue>
  void measure(benchmark::State& state, Enqueue enqueue) const {
    for (int round = 0; round < 2; ++round) {
      cl_event event = nullptr;
      enqueue(&event);
      expectCompletion(Event(event));
    }
    for ([[maybe_unused]] auto iteration : state) {
      enqueue(nullptr);
      finish();
    }
  }

 private:
  using Waits = std::vector<cl_batch_event_qbx>;

  void expectCompletion(const Event& event) const;
  Batch emptyBatch(cl_batch_flags_qbx flags) const;
  void recordCopy(cl_batch_qbx batch, size_t index, const Waits& waits, cl_batch_event_qbx* event) const;
  void recordLaunch(cl_batch_qbx batch, const Waits& waits, cl_batch_event_qbx* event) const;

  cl_device_id mDevice = nullptr;
  Context mContext;
  Queue mQueue;
  Buffer mSource;
  Buffer mResult;
  Kernel mKernel;
};

// The size of the workbench's two buffers, which its recorded copies walk through.
inline constexpr size_t kSmallBufferSize = 1'000 * kSmallCopySize;
