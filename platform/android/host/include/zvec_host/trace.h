#pragma once

#include <string>
#include <vector>

namespace zvec_host {

// While it lives, collects the trace sections of every thread. One at a time.
class TraceCapture {
 public:
  TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  ~TraceCapture();

  // The names of the sections that have begun, in order.
  std::vector<std::string> sections() const;
  // Sections begun less sections ended.
  int openSections() const;
};

}  // namespace zvec_host
