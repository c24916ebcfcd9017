#include "services/schedule_checker.h"
#include "support/random.h"

namespace zvec_test {
namespace {

using namespace gopt;

std::vector<TestKernel> kernelsOf(const Numbers& codeKiB) {
  std::vector<TestKernel> kernels;
  for (const uint64_t size : codeKiB) kernels.push_back({.sizes = {.programSize = size * kKiB}});
  return kernels;
}

// For each launch its offset in KiB, or "dram". "|" starts a section, "!" waits for compute, "*" loads its code, and
// "i" and "o" are the ping and the pong buffer.
std::string planOf(const Numbers& codeKiB, std::string_view launches, const Option& option) {
  const std::vector<TestKernel> kernels = kernelsOf(codeKiB);
  TestGraph graph(option);
  for (const char letter : launches) graph.add(launch({}, kernels.at(letter - 'A')));
  EXPECT_EQ(graph.schedule(), GOPT_SUCCESS);
  std::string text;
  for (const auto& cmd : graph.commands()) {
    const NDR& ndr = *asNdr(*cmd);
    EXPECT_EQ(ndr.perLaunchPlan, option.planningMode == PlanningMode::kPerLaunch);
    text += text.empty() ? "" : " ";
    text += std::string(ndr.sectionStart, '|') + std::string(ndr.waitCompute, '!') + std::string(ndr.instPreload, '*');
    text += ndr.runsFromDram ? "dram" : std::to_string(ndr.itcmOffset / kKiB);
    text += std::string(ndr.ping, 'i') + std::string(ndr.pong, 'o');
  }
  return text;
}

TEST(InstructionPlan, PlacesCodeInAnItcmOf100KiB) {
  const struct {
    Numbers codeKiB;
    const char* launches;
    const char* plan;
    Option option = kInOrder;
  } cases[] = {
      {{30, 10}, "AABA", "|*0 0 *30 0"},
      {{36, 10, 35, 20}, "ABCD", "|*10i *0 *65o *10i"},
      {{100, 101}, "ABA", "|*0 dram 0"},
      // Two codes that fill the ITCM exactly both stay in it.
      {{60, 40}, "AB", "|*0 *60"},
      {{70, 60}, "ABAB", "|*0 |!*0 |!*0 |!*0"},
      {{70, 60, 101}, "ACB", "|*0 dram |*0"},
      // The small kernel is resident, and the others take turns above it.
      {{10, 40, 41, 42}, "ABBCABDAC", "|*0 *10i 10i *59o 0 10i *58o 0 *10i"},
      // Of two codes as frequent and as large, the one whose key comes first stays, and the other takes turns.
      {{30, 30, 20, 25}, "ABABCD", "|*0 *30i 0 30i *80o *30i"},
      // A section waits only when its first load lands on the running code.
      {{20, 30, 80}, "AABC", "|*0 0 *20 |!*0"},
      {{70, 25, 60, 50}, "AABCD", "|*0 0 *70 |*0 |!*0"},
      // Code that only touches the running code does not overwrite it, below it or above it.
      {{70, 25, 70, 50}, "AABCD", "|*0 0 *70 |*0 |!*0"},
      {{95, 10, 50, 20, 40}, "AABCDEBB", "|*0 0 |!*0 |*10i *80o *10i *0 0"},
      {{30, 101}, "AAB", "*0 *0 dram", {.useItcm = true, .planningMode = PlanningMode::kPerLaunch}},
      {{70, 60}, "AAB", "*0 0 *0", {.useItcm = true, .planningMode = PlanningMode::kWholeGraph}},
      {{1}, "AA", "|dram dram", {.useItcm = false}},
  };
  for (const auto& [codeKiB, launches, plan, option] : cases) EXPECT_EQ(planOf(codeKiB, launches, option), plan);
}

// A range that does not fit is split before its largest kernel from the third launch on.
void findSectionStarts(const std::vector<const TestKernel*>& launches, size_t begin, size_t end, Numbers& starts) {
  const TestKernel* previous = nullptr;
  bool fits = true;
  size_t split = begin + 1, largest = 0;
  for (size_t i = begin; i < end; ++i) {
    const uint64_t size = launches[i]->sizes.programSize;
    if (size > kUsableItcm) continue;
    if (previous != nullptr && previous != launches[i] && previous->sizes.programSize + size > kUsableItcm)
      fits = false;
    previous = launches[i];
    if (i >= begin + 2 && size > largest) std::tie(split, largest) = std::pair(i, size);
  }
  if (fits) return starts.push_back(begin);
  findSectionStarts(launches, begin, split, starts);
  findSectionStarts(launches, split, end, starts);
}

TEST(InstructionPlan, SplitsIntoTheSectionsOfAPlainModel) {
  for (uint64_t seed = 0; seed < 300 && !HasFailure(); ++seed) {
    Random random(seed);
    Numbers codeKiB(random.between(2, 10));
    for (uint64_t& size : codeKiB) size = 10 * random.between(1, random.oneIn(3) ? 12 : 5);
    const std::vector<TestKernel> kernels = kernelsOf(codeKiB);
    std::vector<const TestKernel*> launches(random.between(1, 60));
    TestGraph graph;
    for (const TestKernel*& kernel : launches) graph.add(launch({}, *(kernel = &random.pick(kernels))));
    ASSERT_EQ(graph.schedule(), GOPT_SUCCESS);

    Numbers expected, starts;
    findSectionStarts(launches, 0, launches.size(), expected);
    for (const auto& cmd : graph.commands()) {
      if (asNdr(*cmd)->sectionStart) starts.push_back(cmd->id);
    }
    EXPECT_EQ(starts, expected);
    checkItcm(graph);
  }
}

}  // namespace
}  // namespace zvec_test
