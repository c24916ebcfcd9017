/*
 * Passes configuration reads on to cfgReadKeyU32 and cfgReadKeyStr.
 */
#include "zvec_sys/config.h"

uint32_t zvecReadConfigU32(ConfigKey key) { return cfgReadKeyU32(key); }

std::string zvecReadConfigString(ConfigKey key) { return cfgReadKeyStr(key); }
