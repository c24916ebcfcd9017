/*
 * Decides from the configured log bits whether trace sections may be recorded.
 */
#include "core/trace.h"

#include "zvec_sys/config.h"

void rtReadAndroidProperty() {
  rt_trace::gSwitchedOn = (zvecReadConfigU32(ConfigKey::kLogBits) & kLogTraceSections) != 0;
}
