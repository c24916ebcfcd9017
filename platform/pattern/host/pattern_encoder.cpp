#include "zvec_pattern/pattern_encoder.h"

std::string PatternEncoder::getVersion() { return "host-1"; }
