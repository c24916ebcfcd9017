#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "engine/host/address_map.h"
#include "engine/host/arena.h"
#include "zvec_sys/memory.h"

namespace zvec_host {

// Device memory as one running subcommand sees it. Every access of its descriptors and kernels is translated here.
class MemoryBus {
 public:
  // `tcm` is the part of its context's TCM that the subcommand has declared.
  explicit MemoryBus(std::span<uint8_t> tcm) : mTcm(tcm) {}

  // From now on, DRAM and TCM can be reached only inside the `count` regions of the table at `address`.
  void enableMpu(uint64_t address, uint64_t count);

  // The bytes of a range, valid as long as the bus. Throws a Violation unless all of it may be touched.
  std::span<uint8_t> translate(uint64_t address, uint64_t size);

 private:
  void checkMpu(uint64_t address, uint64_t size) const;
  std::span<uint8_t> translateTcm(uint64_t address, uint64_t size) const;
  std::span<uint8_t> translateDram(uint64_t address, uint64_t size);

  std::span<uint8_t> mTcm;
  Arena mL1;  // borrowed at their first use
  Arena mItcm;
  // A subcommand touches a few blocks and has a few regions, whose lists then need no memory from the heap.
  std::array<std::byte, 512> mListBytes;
  std::pmr::monotonic_buffer_resource mListMemory{mListBytes.data(), mListBytes.size()};
  std::optional<std::pmr::vector<AddressRange>> mMpuRegions;
  std::pmr::map<uint64_t, ZvecMem, std::greater<>> mDramBlocks{&mListMemory};  // those touched so far, by address
};

}  // namespace zvec_host
