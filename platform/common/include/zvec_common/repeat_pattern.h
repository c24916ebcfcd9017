#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace zvec_common {

// Writes as many whole patterns as fit, and leaves the rest of `bytes` alone. The pattern is not empty, and lies
// elsewhere.
inline void repeatPattern(std::span<uint8_t> bytes, std::span<const uint8_t> pattern) {
  // What is written doubles until it is this long, and is from then on copied out of the cache.
  constexpr size_t kBlockSize = 16 << 10;
  const size_t size = bytes.size() / pattern.size() * pattern.size();
  if (size == 0) return;
  if (std::equal(pattern.begin() + 1, pattern.end(), pattern.begin())) {
    std::memset(bytes.data(), pattern.front(), size);
    return;
  }
  std::memcpy(bytes.data(), pattern.data(), pattern.size());
  for (size_t written = pattern.size(), block = written; written < size;) {
    const size_t step = std::min(block, size - written);
    std::memcpy(bytes.data() + written, bytes.data(), step);
    written += step;
    if (block < kBlockSize) block = written;
  }
}

}  // namespace zvec_common
