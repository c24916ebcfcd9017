#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zvec_sys/memory.h"

namespace zvec_host {

// A pool that has reserved its first `step` bytes; null when DRAM has no room for them.
std::shared_ptr<zvec_sys::memory::MemoryPool> createPool(uint64_t step, const std::string& name);

}  // namespace zvec_host
