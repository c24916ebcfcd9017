// Parameters as a toolchain might declare them, right or wrong.
#pragma once

#include "support/kernels.h"

namespace zvec_test {

using zvec_host::constant;
using zvec_host::fastGlobal;
using zvec_host::global;
using zvec_host::local;
using zvec_host::longAddress;
using zvec_host::Parameter;
using zvec_host::semaphore;
using zvec_host::structure;
using zvec_host::value;

inline uint64_t bits(std::initializer_list<int> positions) {
  uint64_t word = 0;
  for (const int position : positions) word |= uint64_t{1} << position;
  return word;
}

// With exactly these bits in its flags or its type descriptor.
inline Parameter declared(std::initializer_list<int> positions, int32_t size = 4) {
  return {.kind = Parameter::Kind::kValue, .name = "p", .size = size, .typeBits = bits(positions)};
}

inline std::string describe(const Parameter& parameter) {
  return testing::PrintToString(parameter.typeBits) + " " + parameter.name + " " + parameter.typeName + ", size " +
         std::to_string(parameter.size);
}

}  // namespace zvec_test
