// The code of a kernel on the host: not instructions, but the name of a registered C++ function.
//
//   u32 magic, u32 length of the whole image, u32 length of the name; the name; filler; u64 genHash of all before it
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zvec_common/byte_reader.h"

namespace zvec_host {

// An image that runs the function registered as `functionName`, filled up to `size` bytes if it is shorter.
std::vector<uint8_t> makeCodeImage(std::string_view functionName, size_t size = 0);

// The name in the image at the start of `memory`. Throws MalformedBytes unless a whole, unchanged image lies there.
std::string_view readCodeImage(zvec_common::ByteSpan memory);

}  // namespace zvec_host
