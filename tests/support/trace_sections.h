// Trace sections, for tests that must know when a call has begun. The sections are recorded only in a process that
// starts with kLogTraceSections, such as one of runInFreshProcess.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zvec_host/trace.h"

namespace zvec_test {

// Until a section whose name begins with `prefix` has begun.
inline void awaitSection(const zvec_host::TraceCapture& trace, std::string_view prefix) {
  const auto hasBegun = [&] {
    const std::vector<std::string> sections = trace.sections();
    return std::any_of(sections.begin(), sections.end(), [&](auto& name) { return name.starts_with(prefix); });
  };
  while (!hasBegun()) std::this_thread::yield();
}

}  // namespace zvec_test
