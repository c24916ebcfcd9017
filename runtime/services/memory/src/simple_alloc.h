#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "services/optimizer/src/gopt_error.h"

namespace gopt {

struct SimpleBuffer {
  uint32_t begin;
  uint64_t size;  // padded to the alignment, unless it is a sub-buffer
};

// Places buffers in the TCM one behind the other, and never frees one. Their names are unique. A call that fails
// returns GOPT_INVALID_VALUE and changes nothing.
class SimpleAlloc {
 public:
  SimpleAlloc(uint32_t size, uint32_t align) : mSize(size), mAlign(align) {}

  // Fails, with a report, when there is no room.
  ErrorCode allocBuffer(const std::string& name, uint64_t size, uint32_t& address);
  // Fails, without a report, when the parent is not placed. `address` receives the start of the parent.
  ErrorCode addSubBuffer(const std::string& name, uint64_t size, const std::string& parentName, uint64_t offset,
                         uint32_t& address);

  // Lists the buffers in the debug log, when listings are wanted.
  void simpleBufferDisplay() const;

 private:
  const uint32_t mSize;
  const uint32_t mAlign;
  uint32_t mNextOffset = 0;
  std::unordered_map<std::string, SimpleBuffer> mBuffers;
};

}  // namespace gopt
