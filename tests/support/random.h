#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zvec_test {

using Bytes = std::vector<uint8_t>;

// The same numbers on every machine. While it lives, failures on its thread print the seed.
class Random {
 public:
  explicit Random(uint64_t seed) : mEngine(seed), mTrace(__FILE__, __LINE__, "seed " + std::to_string(seed)) {}

  size_t below(size_t limit) { return mEngine() % limit; }
  // Both ends included.
  size_t between(size_t low, size_t high) { return low + below(high - low + 1); }
  bool oneIn(size_t n) { return below(n) == 0; }

  template <typename Items>
  auto& pick(Items& items) {
    return items[below(std::size(items))];
  }

  Bytes bytes(size_t count) {
    Bytes result(count);
    for (uint8_t& byte : result) byte = static_cast<uint8_t>(mEngine());
    return result;
  }

 private:
  std::mt19937_64 mEngine;
  testing::ScopedTrace mTrace;
};

}  // namespace zvec_test
