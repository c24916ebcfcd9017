// The contents of a batch binary, and their serialised form; docs/binary-formats.md has the layout.
#pragma once

#include <cstdint>
#include <vector>

#include "zvec_common/byte_reader.h"
#include "zvec_pattern/pattern_template.h"

namespace zvec_host {

// A subcommand without device addresses. Wherever one belongs, a Place names the memory that it will lie in.
struct Pattern {
  static constexpr uint32_t kVersion = 1;

  struct Place {
    enum class Space : uint32_t { kArgument = 0, kData = 1, kL1 = 2, kItcm = 3 };

    Space space;
    uint32_t index;  // of the argument or the data buffer
    uint32_t offset;
  };

  // One entry of the operand table.
  struct Range {
    Place place;
    uint32_t size;
  };

  // Four bytes of a data buffer that hold one half of an address.
  struct AddressSlot {
    static constexpr uint32_t kBits = 32;

    Place target;
    uint32_t firstBit;  // 0 or kBits
    uint32_t table;
    uint32_t tableOffset;
  };

  // `size` bytes of a data buffer that hold `sourceSize` bytes of a value argument, widened if those are fewer.
  struct ValueSlot {
    uint32_t argument;
    uint32_t sourceOffset;
    uint32_t sourceSize;
    uint32_t isSigned;
    uint32_t table;
    uint32_t tableOffset;
    uint32_t size;
  };

  struct DataBuffer {
    uint32_t size;
    zvec_common::ByteSpan contents;  // all of it, or nothing for scratch memory
  };

  dravix_device_type deviceType;
  uint32_t encoderOption;
  zvec_pattern::PatternInfo hseKeys;
  std::map<dravix_subcmd_param_type, uint64_t> subCmdParams;
  std::vector<zvec_pattern::ArgumentInfo> arguments;
  std::vector<DataBuffer> dataBuffers;  // the default values of the arguments lie in these
  std::vector<Range> operands;
  std::vector<AddressSlot> addressSlots;
  std::vector<ValueSlot> valueSlots;
  zvec_common::ByteSpan program;
};

std::vector<uint8_t> writePattern(const Pattern& pattern);

// The result refers to `binary`. Every index in it is valid, and every range that does not lie in an argument is inside
// its memory. Throws MalformedBytes otherwise.
Pattern readPattern(zvec_common::ByteSpan binary);

}  // namespace zvec_host
