// What the two writers share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "zvec_host/code_image.h"
#include "zvec_host/toolchain.h"

namespace zvec_host {

using Bytes = std::vector<uint8_t>;

// Of a word of the argument table.
inline constexpr uint32_t kWordSize = 4;

constexpr uint64_t bit(int position) { return uint64_t{1} << position; }

// Both toolchains give these the same bits.
inline constexpr uint64_t kByValue = bit(11);

inline uint64_t elementTypeBits(const Parameter& value) {
  constexpr uint64_t kUnsigned = bit(0);
  constexpr uint64_t kChar = bit(3);  // followed by short, int and long
  constexpr uint64_t kFloat = bit(7);
  if (value.number == Parameter::Number::kFloat) return kFloat;
  return kChar << std::countr_zero(value.elementSize) | (value.number == Parameter::Number::kUnsigned ? kUnsigned : 0);
}

inline Bytes codeOf(const KernelDescription& kernel) {
  return kernel.code ? *kernel.code : makeCodeImage(kernel.name, kernel.codeSize);
}

// Both return the offset of what they added.
template <typename Range>
uint32_t appendBytes(Bytes& binary, const Range& bytes) {
  const auto offset = static_cast<uint32_t>(binary.size());
  binary.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), binary.begin() + offset);
  return offset;
}

template <typename T>
uint32_t append(Bytes& binary, T item) {
  return appendBytes(binary, std::bit_cast<std::array<uint8_t, sizeof(T)>>(item));
}

std::vector<size_t> compilerBinaryOffsets(const KernelDescription& kernel);

}  // namespace zvec_host
