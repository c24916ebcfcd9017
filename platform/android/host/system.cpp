#include "zvec_android/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "config/host/log_sink.h"
#include "zvec_common/never_destroyed.h"
#include "zvec_host/settings.h"
#include "zvec_host/trace.h"

namespace {

struct Trace {
  std::mutex mutex;  // guards the rest
  bool capturing = false;
  std::vector<std::string> sections;
  int openSections = 0;
};

Trace& trace() {
  static zvec_common::NeverDestroyed<Trace> instance;
  return *instance;
}

void restartTrace(bool capturing) {
  std::scoped_lock lock(trace().mutex);
  trace().capturing = capturing;
  trace().sections.clear();
  trace().openSections = 0;
}

}  // namespace

int property_get(const char* name, char* value, const char* fallback) {
  const std::string stored = zvec_host::systemProperty(name);
  std::snprintf(value, kPropertyValueSize, "%s", stored.empty() ? fallback : stored.c_str());
  return static_cast<int>(std::strlen(value));
}

// The host always records, so the run-time's own switch alone decides whether sections are made.
uint64_t atrace_get_enabled_tags() { return kTraceTagAlways; }

void atrace_begin_body(const char* name) {
  std::scoped_lock lock(trace().mutex);
  if (!trace().capturing) return;
  trace().sections.emplace_back(name);
  ++trace().openSections;
}

void atrace_end_body() {
  std::scoped_lock lock(trace().mutex);
  if (trace().capturing) --trace().openSections;
}

android::base::LogMessage::LogMessage(const char* file, unsigned line, LogSeverity) {
  mText << file << ':' << line << ": ";
}

android::base::LogMessage::~LogMessage() {
  zvec_host::writeLogLine(zvec_host::kHostLogTag, "[FATAL] ", mText.view());
  std::abort();
}

namespace zvec_host {

TraceCapture::TraceCapture() { restartTrace(true); }

TraceCapture::~TraceCapture() { restartTrace(false); }

std::vector<std::string> TraceCapture::sections() const {
  std::scoped_lock lock(trace().mutex);
  return trace().sections;
}

int TraceCapture::openSections() const {
  std::scoped_lock lock(trace().mutex);
  return trace().openSections;
}

}  // namespace zvec_host
