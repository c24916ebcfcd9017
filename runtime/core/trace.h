// Sections in the system trace.
#pragma once

#include "zvec_android/system.h"

namespace rt_trace {

// Set once, at load, by rtReadAndroidProperty.
inline bool gSwitchedOn = false;

// Whether sections are being recorded. Ask before building a name.
inline bool isOn() { return gSwitchedOn && (atrace_get_enabled_tags() & kTraceTagAlways) != 0; }

// A section that lasts as long as the object, which stays on one thread. It does nothing while tracing is off.
class Section {
 public:
  explicit Section(const char* name) : mOpen(isOn()) {
    if (mOpen) atrace_begin_body(name);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  ~Section() {
    if (mOpen) atrace_end_body();
  }

 private:
  bool mOpen;
};

}  // namespace rt_trace

// Reads the trace switch from the settings.
void rtReadAndroidProperty();
