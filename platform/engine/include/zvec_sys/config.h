// The engine library's readers of the numbered settings. Both may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "zvec_util/config.h"

uint32_t zvecReadConfigU32(ConfigKey key);
std::string zvecReadConfigString(ConfigKey key);
