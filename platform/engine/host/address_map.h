// Where each memory lies in the one device address space of the process. Everything else, 0 included, is invalid.
#pragma once

#include <cstdint>

#include "zvec_common/checked.h"
#include "zvec_sys/memory.h"

namespace zvec_host {

struct AddressRange {
  uint64_t base;
  uint64_t size;

  constexpr bool contains(uint64_t address, uint64_t length) const {
    return address >= base && zvec_common::rangeFits(address - base, length, size);
  }
};

inline constexpr AddressRange kL1Range{0x0100'0000, zvec_sys::memory::L1Memory::maxSize};
inline constexpr AddressRange kItcmRange{0x0200'0000, zvec_sys::memory::ItcmMemory::maxSize};
inline constexpr AddressRange kTcmRange{0x0400'0000, zvec_sys::memory::TcmMemory::maxSize};
inline constexpr AddressRange kLowDramRange{0x1000'0000, 0xF000'0000};
inline constexpr AddressRange kHighDramRange{0x10'0000'0000, 0x10'0000'0000};

}  // namespace zvec_host
