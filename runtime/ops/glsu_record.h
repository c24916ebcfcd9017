#pragma once

#include <memory>

#include "zvec_sys/config.h"
#include "zvec_sys/dma_desc.h"

namespace ZVEC {

// A record in its default state, which follows the settings.
inline std::shared_ptr<zvec_sys::engine30::GlsuDescInfoCopy> makeGlsuRecord() {
  constexpr uint32_t kGlsuConfigBit = 0x200;
  auto record = std::make_shared<zvec_sys::engine30::GlsuDescInfoCopy>();
  record->configFlag = (zvecReadConfigU32(ConfigKey::kEngineFeatureBits) & kGlsuConfigBit) != 0;
  return record;
}

}  // namespace ZVEC
