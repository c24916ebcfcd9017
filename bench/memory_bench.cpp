// Memory, as the growth of the resident set: the heap, and device memory that has been touched.
#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include "workbench.h"

namespace {

// Free pages of the heap are given back first, or what earlier benchmarks left there would hide the growth.
double residentBytes() {
  malloc_trim(0);
  double totalPages = 0, residentPages = 0;
  if (!(std::ifstream("/proc/self/statm") >> totalPages >> residentPages)) throw std::runtime_error("no /proc");
  return residentPages * sysconf(_SC_PAGESIZE);
}

void batchMemory(benchmark::State& state) {
  const Workbench bench;
  for ([[maybe_unused]] auto iteration : state) {
    const double before = residentBytes();
    const Batch batch = bench.graph(Shape::kLayers, 10'000);
    state.counters["bytes"] = residentBytes() - before;
  }
}

void enqueueGrowth(benchmark::State& state) {
  const Workbench bench;
  const auto enqueue = [&](int count) {
    for (int i = 0; i < count; ++i) i % 2 == 0 ? bench.enqueueCopy() : bench.enqueueLaunch();
    bench.finish();
  };
  enqueue(1'000);
  for ([[maybe_unused]] auto iteration : state) {
    const double before = residentBytes();
    enqueue(100'000);
    state.counters["bytes"] = residentBytes() - before;
  }
}

BENCHMARK(batchMemory)->Iterations(1)->Repetitions(1);
BENCHMARK(enqueueGrowth)->Iterations(1)->Repetitions(1);

}  // namespace
