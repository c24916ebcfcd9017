// Judges a scheduled graph by what the device would do with it. It knows what the test recorded and what the batch
// layer reads back, and shares no code with the optimiser.
#pragma once

#include <string>
#include <vector>

#include "services/test_graph.h"

namespace zvec_test {

struct PlacedRange {
  std::string name;
  uint64_t begin;
  uint64_t size;
  uint64_t align;
};

// Runs the steps with everything ending as late as the marks allow, and expects each command to find all that it must
// follow finished. Returns the most end-before links that were open at once.
size_t checkExecution(const TestGraph& graph);

// Expects the ranges to be aligned, inside `limit` bytes and disjoint.
void checkRanges(std::vector<PlacedRange> ranges, uint64_t limit);

// Expects that of all that is in L1 during each launch, and that the preloads fill the right ranges.
void checkL1(const TestGraph& graph, std::vector<PlacedRange> buffers);

// Replays the code preloads, and expects each launch to run its own code, undisturbed by the next one's preload.
void checkItcm(const TestGraph& graph);

}  // namespace zvec_test
