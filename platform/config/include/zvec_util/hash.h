#pragma once

#include <cstddef>
#include <cstdint>

namespace zvec_util::v3::genHash {

// A content hash, never 0. It is stored in binaries, so it is the same in every process and every version.
uint64_t genHash(const char* data, size_t length);

}  // namespace zvec_util::v3::genHash
