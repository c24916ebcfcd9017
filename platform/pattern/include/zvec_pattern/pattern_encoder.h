#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zvec_pattern/pattern_template.h"
#include "zvec_sys/subcmd_info.h"

enum class pattern_encoder_property : uint32_t { kOption = 0 };

class PatternEncoder {
 public:
  // The version of the binaries that this library writes and reads.
  static std::string getVersion();

  // Writes a subcommand that has just been filled, with the present contents of its buffers, as a binary that any
  // process can load. Returns 0 on success; a failure leaves `binary` empty.
  static int encodeBinary(dravix_device_type deviceType, const SubCmdInfo& info,
                          const std::map<dravix_subcmd_param_type, uint64_t>& subCmdParams,
                          const std::map<pattern_encoder_property, int64_t>& properties,
                          zvec_pattern::PatternInfo hseKeys, std::vector<uint8_t>& binary);
};
