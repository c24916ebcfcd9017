#include "services/schedule_checker.h"
#include "support/random.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace gopt;
using zvec_host::ScopedSetting;

// A kernel as either of the two toolchains describes it.
TestKernel randomKernel(Random& random) {
  const auto sometimes = [&](uint64_t limit) { return random.oneIn(3) ? 0 : random.between(1, limit); };
  const bool fromCompilerBinary = random.oneIn(2);
  const uint64_t localSize = sometimes(9000);
  const uint64_t codeLimits[] = {10 * kKiB, 45 * kKiB, 70 * kKiB, kUsableItcm * 5 / 4};
  TestKernel kernel{.sizes = {.constPoolSize = random.below(3) * 300,
                              .localMemSize = localSize,
                              .osgMemSize = sometimes(4) * 256,
                              .localMemPreloadSize = fromCompilerBinary ? random.between(0, localSize) : localSize,
                              .localMemPreload = fromCompilerBinary,
                              .argTableSize = sometimes(700),
                              .argTablePreload = true,
                              .privateMemPerLane = sometimes(100),
                              .privateMemPreload = !fromCompilerBinary,
                              .rvStackMemSize = sometimes(2000),
                              .programSize = random.between(1, random.pick(codeLimits))},
                    .poolHash = random.between(1, 2)};
  while (random.oneIn(2)) kernel.localArgs.push_back(random.between(1, 3000));
  return kernel;
}

void addRandomCommands(TestGraph& graph, Random& random, const std::vector<TestKernel>& kernels, bool withCpuCopies) {
  const size_t count = random.between(1, 90);
  const size_t launchRarity = random.between(2, 8);
  const size_t engineBias = random.between(2, 10);
  const size_t reach = random.between(2, 30);
  for (size_t number = 0; number < count; ++number) {
    TestCommand command = random.oneIn(engineBias) ? glsu() : edma();
    if (withCpuCopies && random.oneIn(8)) command = cpuCopy();
    if (random.oneIn(launchRarity)) command = launch({}, random.pick(kernels));
    command.usesSemaphore = random.oneIn(20);
    command.groups[0] = random.between(1, 4);
    for (size_t waits = number == 0 ? 0 : random.below(4); waits > 0; --waits) {
      command.waits.push_back(number - random.between(1, std::min(number, reach)));
    }
    graph.add(command);
  }
}

std::vector<PlacedRange> addRandomBuffers(TestGraph& graph, Random& random, BufferType type) {
  std::vector<PlacedRange> buffers(random.below(8));
  for (size_t i = 0; i < buffers.size(); ++i) {
    const uint64_t align = type == BufferType::kTcm ? graph.geometry.tcmAlign : uint64_t{1} << random.below(11);
    buffers[i] = {(type == BufferType::kTcm ? "tcm" : "l1") + std::to_string(i), 0, random.between(1, 50'000), align};
    graph.addBuffer(buffers[i].name, type, buffers[i].size, align);
  }
  return buffers;
}

class RandomGraphs : public testing::TestWithParam<SortMethod> {};

TEST_P(RandomGraphs, KeepEveryDependency) {
  const std::vector<TestKernel> kernels{{}, {.sizes = {.programSize = kUsableItcm}}};
  size_t merged = 0;
  for (uint64_t seed = 0; seed < 1500 && !HasFailure(); ++seed) {
    Random random(seed);
    // The optimiser's own check does not know that a copy on the CPU waits for the launch before it. It need not: a
    // batch that mixes the two is refused.
    const bool withCpuCopies = random.oneIn(5);
    const ScopedSetting check(ConfigKey::kCheckSchedule, !withCpuCopies);
    const ScopedSetting merge(ConfigKey::kMergeCopies, !random.oneIn(10));
    const ScopedSetting move(ConfigKey::kMoveCopiesBehind, !random.oneIn(5));
    TestGraph graph({.outOfOrder = !random.oneIn(10), .sortMethod = GetParam(), .useItcm = true});
    graph.firstInstanceId = random.oneIn(2) ? 0 : 65'500;
    addRandomCommands(graph, random, kernels, withCpuCopies);

    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    checkExecution(graph);
    for (const auto& cmd : graph.commands()) merged += cmd->merged;
  }
  EXPECT_GT(merged, 1000u);
}

TEST_P(RandomGraphs, GiveEveryLaunchItsOwnMemoryAndCode) {
  for (uint64_t seed = 0; seed < 300 && !HasFailure(); ++seed) {
    Random random(seed);
    std::vector<TestKernel> kernels(random.between(1, 8));
    for (TestKernel& kernel : kernels) kernel = randomKernel(random);
    Option option = outOfOrder(GetParam());
    option.useItcm = !random.oneIn(20);
    option.planningMode = random.oneIn(10) ? PlanningMode::kPerLaunch : PlanningMode::kSections;
    option.l1PlacementOrder = static_cast<L1PlacementOrder>(random.below(2));
    ZVEC2Info geometry = kGeometry;
    geometry.instancesPerCore = random.between(1, 3);
    TestGraph graph(option, geometry);

    const PlacedRange system{"system", random.below(3000), random.between(1, 5000), 1};
    ASSERT_EQ(
        graph.scheduler().addSystemBuffer(system.begin, system.name, BufferType::kL1, system.size, false, false, 0),
        GOPT_SUCCESS);
    std::vector<PlacedRange> inL1 = addRandomBuffers(graph, random, BufferType::kL1);
    std::vector<PlacedRange> inTcm = addRandomBuffers(graph, random, BufferType::kTcm);
    addRandomCommands(graph, random, kernels, false);

    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    for (auto* buffers : {&inL1, &inTcm}) {
      for (PlacedRange& buffer : *buffers) buffer.begin = graph.addressOf(buffer.name);
    }
    inL1.push_back(system);
    checkL1(graph, inL1);
    checkRanges(inTcm, geometry.tcmSize);
    checkItcm(graph);
  }
}

// Loads that are each wanted by another command, much later, so that they cannot be merged and all want a link.
TEST_P(RandomGraphs, KeepAtMost32LinksOpen) {
  size_t mostOpenLinks = 0;
  for (uint64_t seed = 0; seed < 50 && !HasFailure(); ++seed) {
    Random random(seed);
    TestGraph graph(outOfOrder(GetParam()));
    const size_t loads = random.between(60, 150);
    for (size_t i = 0; i < loads; ++i) graph.add(random.oneIn(2) ? edma() : glsu());
    for (size_t i = 0; i < loads; ++i) {
      TestCommand consumer = random.oneIn(2) ? launch({random.below(loads)}) : glsu({random.below(loads)});
      graph.add(consumer);
    }
    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);
    mostOpenLinks = std::max(mostOpenLinks, checkExecution(graph));
  }
  EXPECT_EQ(mostOpenLinks, 32u);
}

INSTANTIATE_TEST_SUITE_P(EverySortMethod, RandomGraphs,
                         testing::Values(SortMethod::kById, SortMethod::kLongestPath, SortMethod::kKernelGrouped,
                                         SortMethod::kEngineGrouped));

}  // namespace
}  // namespace zvec_test
