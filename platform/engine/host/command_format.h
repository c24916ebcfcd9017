// The two command buffers of a subcommand on the host. Everything in them is little-endian and free of padding.
//
// The driver information is a DriverInfo followed by the operand table: every range of device memory that the
// subcommand names. The program is a run of instructions that refer to memory only by operand index, so moving a
// subcommand to other memory, as the pattern library does, means rewriting the table alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/host/descriptor_stream.h"
#include "zvec_host/kernel.h"
#include "zvec_sys/memory.h"

namespace zvec_host {

// The positions of the two among a subcommand's buffers.
inline constexpr size_t kDriverInfoBuffer = 0;
inline constexpr size_t kProgramBuffer = 1;

// A text that is cut to fit.
class ShortText {
 public:
  void assign(std::string_view text) {
    mChars = {};
    text.copy(mChars.data(), mChars.size());
  }
  std::string_view view() const { return {mChars.begin(), std::find(mChars.begin(), mChars.end(), '\0')}; }

 private:
  std::array<char, 128> mChars{};
};

struct DriverInfo {
  static constexpr uint32_t kMagic = 0x4443565a;  // "ZVCD"

  uint32_t magic = kMagic;
  uint32_t operandCount = 0;
  // The regions that a vector subcommand may touch: AddressRange entries in DRAM, ascending and apart.
  uint64_t mpuAddress = 0;
  uint64_t mpuRegionCount = 0;
  ShortText algoName;
  // When it is not empty, the reason why the subcommand must not run.
  ShortText violation;
};

struct Operand {
  uint64_t address;
  uint64_t size;
};

struct Instruction {
  enum class Opcode : uint32_t {
    kWait = 1,        // a uint32_t semaphore id follows
    kWake = 2,        // likewise
    kDescriptor = 3,  // a copy engine's descriptor follows
    kLaunch = 4,      // a Launch follows
  };

  Opcode opcode;
  uint32_t step;  // for diagnostics: the instance id of the step, or the position of an EDMA descriptor
};

struct Launch {
  LaunchGeometry geometry;
  OperandIndex code;
  OperandIndex argumentTable;
  OperandIndex constants;
  OperandIndex localMemory;
  OperandIndex privateMemory;
  OperandIndex stack;
  OperandIndex osgArea;
  uint32_t reserved = 0;  // keeps the record free of padding
};

inline std::span<uint8_t> bytesOf(const zvec_sys::memory::Memory& dram) {
  return {static_cast<uint8_t*>(dram.getVA()), dram.getVA() != nullptr ? dram.getSize() : 0};
}

// Changes the DriverInfo at the start of a buffer; false when there is none.
template <typename Change>
bool changeDriverInfo(const ZvecMem& buffer, Change change) {
  DriverInfo info;
  if (!buffer || bytesOf(*buffer).size() < sizeof info) return false;
  std::memcpy(&info, buffer->getVA(), sizeof info);
  if (info.magic != DriverInfo::kMagic) return false;
  change(info);
  std::memcpy(buffer->getVA(), &info, sizeof info);
  return true;
}

}  // namespace zvec_host
