// Packed program binaries, out of a program and by hand.
#pragma once

#include <cstring>

#include "support/kernels.h"
#include "zvec_util/hash.h"

namespace zvec_test {

inline Bytes binaryOf(cl_program program, cl_program_info sizesParam = CL_PROGRAM_BINARY_SIZES,
                      cl_program_info binariesParam = CL_PROGRAM_BINARIES) {
  Bytes binary(query<size_t>(clGetProgramInfo, program, sizesParam), 0xee);
  uint8_t* destination = binary.data();
  EXPECT_CL(clGetProgramInfo(program, binariesParam, sizeof destination, &destination, nullptr));
  return binary;
}

inline Bytes thinBinaryOf(cl_program program) {
  return binaryOf(program, CL_PROGRAM_THIN_BINARY_SIZES_QBX, CL_PROGRAM_THIN_BINARIES_QBX);
}

template <typename T = uint32_t>
void poke(Bytes& binary, size_t offset, std::type_identity_t<T> value) {
  std::memcpy(&binary[offset], &value, sizeof value);
}

inline uint32_t peek(const Bytes& binary, size_t offset) {
  zvec_common::ByteReader reader(binary);
  reader.seek(offset);
  return reader.read<uint32_t>();
}

// With its size and hash made right.
inline Bytes sealed(Bytes binary) {
  poke(binary, 4, static_cast<uint32_t>(binary.size()));
  const auto* hashed = reinterpret_cast<const char*>(binary.data()) + 16;
  poke<uint64_t>(binary, 8, zvec_util::v3::genHash::genHash(hashed, binary.size() - 16));
  return binary;
}

// With one word changed, and sealed.
inline Bytes patched(Bytes binary, size_t offset, uint32_t word) {
  poke(binary, offset, word);
  return sealed(std::move(binary));
}

}  // namespace zvec_test
