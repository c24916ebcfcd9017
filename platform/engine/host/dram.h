// The DRAM of the host platform: blocks of process memory, each with a device address. Every call is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zvec_sys/memory.h"

namespace zvec_host {

// A zeroed block; null when `align` is not a power of two or DRAM is exhausted. No two blocks touch.
ZvecMem allocateDram(uint64_t size, uint64_t align, bool highAddress, const std::string& name);

// A block over the first `size` bytes of a file; null when the file cannot be mapped or is too short.
ZvecMem importDram(int fd, uint64_t size, const std::string& name);

// The live block that holds all `size` bytes at a device address, or null. Its bytes last as long as the result.
ZvecMem findDram(uint64_t address, uint64_t size);

}  // namespace zvec_host
