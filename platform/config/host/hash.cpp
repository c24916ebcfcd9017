#include "zvec_util/hash.h"

#include <algorithm>
#include <cstring>

namespace zvec_util::v3::genHash {
namespace {

// The fractional bits of the square roots of 3, 5 and 7: odd numbers with no pattern in them.
constexpr uint64_t kFirstMultiplier = 0xbb67ae8584caa73b;
constexpr uint64_t kSecondMultiplier = 0x3c6ef372fe94f82b;
constexpr uint64_t kStart = 0xa54ff53a5f1d36f1;

// One-to-one, and every input bit reaches every output bit.
uint64_t mix(uint64_t x) {
  x = (x ^ (x >> 32)) * kFirstMultiplier;
  x = (x ^ (x >> 29)) * kSecondMultiplier;
  return x ^ (x >> 32);
}

}  // namespace

uint64_t genHash(const char* data, size_t length) {
  uint64_t state = mix(kStart + length);
  for (size_t done = 0; done < length; done += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, data + done, std::min(sizeof word, length - done));
    state = mix(state ^ word) + kStart;
  }
  return std::max<uint64_t>(mix(state), 1);
}

}  // namespace zvec_util::v3::genHash
