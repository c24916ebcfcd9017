// The whole life of an optimiser: describing a graph to it, scheduling that, and destroying it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "services/optimizer/src/gopt.h"

namespace {

using namespace gopt;

constexpr uint32_t kKiB = 1024;
constexpr ZVEC2Info kGeometry{.l1Size = 1024 * kKiB,
                              .l1Align = 128,
                              .ciArgTableAlign = 128,
                              .privateMemAlign = 128,
                              .itcmSize = 128 * kKiB,
                              .itcmAlign = 64,
                              .superloopSize = 16 * kKiB,
                              .tcmSize = 4096 * kKiB,
                              .tcmAlign = 128};
constexpr uint64_t kBufferSize = 4 * kKiB;

struct TestKernel {
  std::string name;
  uint32_t codeSize;
};

TestKernel gSmallKernels[] = {{"blur", 4 * kKiB}, {"sharpen", 6 * kKiB}, {"scale", 9 * kKiB}};
// The two do not fit the ITCM together.
TestKernel gLargeKernels[] = {{"encode", 70 * kKiB}, {"decode", 60 * kKiB}};

struct Command {
  std::string name;
  TestKernel* kernel;  // null for a copy
  std::vector<EventKey> waits;
};

// The address of a command is its event, so a graph is made at its full size and then filled in.
using Graph = std::vector<Command>;

// Loads, launches and stores, each waiting for the one before.
void chain(Graph& graph, size_t i) {
  if (i % 3 == 1) graph[i].kernel = &gSmallKernels[i / 3 % 3];
  if (i > 0) graph[i].waits = {&graph[i - 1]};
}

// Layers of copies and of launches in turn. Each command waits for three of the layer before.
void layers(Graph& graph, size_t i) {
  constexpr size_t kWidth = 20;
  const size_t layer = i / kWidth;
  if (layer % 2 == 1) graph[i].kernel = &gSmallKernels[i % 3];
  if (layer == 0) return;
  for (const size_t step : {0, 1, 7}) graph[i].waits.push_back(&graph[(layer - 1) * kWidth + (i + step) % kWidth]);
}

void loadsThenLaunches(Graph& graph, size_t i) {
  const size_t loads = graph.size() / 2;
  if (i < loads) return;
  graph[i].kernel = &gSmallKernels[i % 3];
  graph[i].waits = {&graph[i - loads]};
}

void alternatingLargeKernels(Graph& graph, size_t i) { graph[i].kernel = &gLargeKernels[i % 2]; }

// Stores that wait for one launch, each feeding a chain of copies that the next launch does not need.
void storesIntoAChain(Graph& graph, size_t i) {
  if (i == 0 || i + 1 == graph.size()) {
    graph[i].kernel = &gSmallKernels[0];
  } else if (i % 2 == 1) {
    graph[i].waits = {&graph[0]};
  } else {
    graph[i].waits = {&graph[i - 1], &graph[i - 2]};
  }
}

using Shape = void (*)(Graph&, size_t);

Graph makeGraph(Shape shape, size_t count) {
  Graph graph(count);
  for (size_t i = 0; i < count; ++i) {
    shape(graph, i);
    graph[i].name = (graph[i].kernel ? graph[i].kernel->name + ":" : "") + "auto_suffix_name_" + std::to_string(i);
  }
  return graph;
}

ErrorCode addLaunch(GOPT& optimiser, const Command& command, const CmdInfo& info) {
  const auto kernel = reinterpret_cast<cl_kernel>(command.kernel);
  const uint32_t codeSize = command.kernel->codeSize;
  optimiser.scheduler().createKernel(kernel, command.kernel->name, codeSize, {codeSize});
  optimiser.scheduler().setKernelMemSize(kernel, {.constPoolSize = 512,
                                                  .argTableSize = 256,
                                                  .argTablePreload = true,
                                                  .privateMemPerLane = 16,
                                                  .privateMemPreload = true,
                                                  .rvStackMemSize = kKiB,
                                                  .programSize = codeSize});
  optimiser.setKernelArg(kernel, "in", MemType::kGlobal, kBufferSize, "source");
  optimiser.setKernelArg(kernel, "out", MemType::kGlobal, kBufferSize, "result");
  const size_t offset = 0, global = 1024, local = 64;
  return optimiser.addNdr(&command, command.name, kernel, 1, &offset, &global, &local, info, command.waits.size(),
                          command.waits.data());
}

bool optimise(const Graph& graph, const Option& option) {
  GOPT optimiser;
  ZVEC2Info geometry = kGeometry;
  optimiser.setupInfo(geometry, option);
  optimiser.addBuffer(BufferType::kDram, "source", kBufferSize, 1, true, true, 1);
  optimiser.addBuffer(BufferType::kDram, "result", kBufferSize, 1, true, true, 2);
  CmdInfo info{.engine = Engine::kEdma};
  for (const Command& command : graph) {
    const ErrorCode code = command.kernel ? addLaunch(optimiser, command, info)
                                          : optimiser.addCopyBuffer(&command, command.name, {"source"}, {"result"},
                                                                    info, command.waits.size(), command.waits.data());
    if (code != GOPT_SUCCESS) return false;
    ++info.instanceId;
  }
  return optimiser.prepareGraph(option) == GOPT_SUCCESS;
}

void measure(benchmark::State& state, const Graph& graph, const Option& option) {
  for ([[maybe_unused]] auto iteration : state) {
    if (!optimise(graph, option)) return state.SkipWithError("the graph was refused");
  }
}

// The two sort methods that an out-of-order batch can ask for.
void largeGraph(benchmark::State& state, Shape shape) {
  const Option option{.outOfOrder = true, .sortMethod = static_cast<SortMethod>(state.range(1)), .useItcm = true};
  measure(state, makeGraph(shape, state.range(0)), option);
}

void sizesAndMethods(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"commands", "method"})->Unit(benchmark::kMillisecond);
  benchmark->ArgsProduct(
      {{1'000, 10'000},
       {static_cast<int64_t>(SortMethod::kKernelGrouped), static_cast<int64_t>(SortMethod::kEngineGrouped)}});
}

BENCHMARK_CAPTURE(largeGraph, chain, chain)->Apply(sizesAndMethods);
BENCHMARK_CAPTURE(largeGraph, layers, layers)->Apply(sizesAndMethods);
BENCHMARK_CAPTURE(largeGraph, loadsThenLaunches, loadsThenLaunches)->Apply(sizesAndMethods);
BENCHMARK_CAPTURE(largeGraph, alternatingLargeKernels, alternatingLargeKernels)->Apply(sizesAndMethods);
BENCHMARK_CAPTURE(largeGraph, storesIntoAChain, storesIntoAChain)->Apply(sizesAndMethods);

// What every plain enqueue pays.
void oneCommand(benchmark::State& state, Shape shape) { measure(state, makeGraph(shape, 1), {.useItcm = true}); }

BENCHMARK_CAPTURE(oneCommand, copy, chain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(oneCommand, launch, alternatingLargeKernels)->Unit(benchmark::kMicrosecond);

}  // namespace
