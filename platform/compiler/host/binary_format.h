// The host's compiler binary, which holds one kernel:
//
//   BinaryHeader
//   u32 count, then a u64 type descriptor for each parameter
//   u32 size, then the bytes, of the code, the constant pool, the local section and the ELF image
//   u64 genHash of all before it
#pragma once

#include <cstdint>

#include "zvec_common/byte_reader.h"
#include "zvec_util/hash.h"

namespace zvec_host {

inline constexpr uint32_t kCompilerBinaryMagic = 0x3149435a;  // "ZCI1"

struct BinaryHeader {
  uint32_t magic;
  uint32_t privateMemorySize;
  uint32_t localMemorySize;
  uint32_t stackSize;
  uint64_t exeFlags;
};

// From this bit on, a type descriptor holds the type's size as a signed number.
inline constexpr int kDescriptorSizeShift = 40;

inline uint64_t hashOf(zvec_common::ByteSpan bytes) {
  return zvec_util::v3::genHash::genHash(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace zvec_host
