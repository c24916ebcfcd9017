// The few calls that the run-time takes from Android's system libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>

// The size of a buffer that holds any property value and its terminating zero.
inline constexpr size_t kPropertyValueSize = 92;

// The bit of atrace_get_enabled_tags() that is set while a system trace is being recorded.
inline constexpr uint64_t kTraceTagAlways = 1;

extern "C" {

// Copies a system property, or `fallback` when it is not set, into kPropertyValueSize bytes. Returns its length.
int property_get(const char* name, char* value, const char* fallback);

uint64_t atrace_get_enabled_tags();
// Sections nest, and each ends on the thread that began it.
void atrace_begin_body(const char* name);
void atrace_end_body();
}

namespace android::base {

enum LogSeverity { FATAL };

// A log statement: what is streamed into it is written when it is destroyed. At FATAL severity the process then ends.
class LogMessage {
 public:
  LogMessage(const char* file, unsigned line, LogSeverity severity);
  [[noreturn]] ~LogMessage();

  std::ostream& stream() { return mText; }

 private:
  std::ostringstream mText;
};

}  // namespace android::base
