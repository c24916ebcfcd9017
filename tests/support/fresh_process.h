// For what the library decides when it is loaded, and for what it does at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/random.h"
#include "zvec_util/config.h"

namespace zvec_test {

using Settings = std::initializer_list<std::pair<ConfigKey, uint32_t>>;

// Runs the current test again in a new process that starts with `settings`. There this call runs `body` and then exits,
// without unwinding the test or its fixture. Here it returns all that the process wrote, and fails the test unless the
// process ended cleanly with no failed assertion. Call it once in a test, before anything with a side effect.
std::string runInFreshProcess(Settings settings, const std::function<void()>& body);

// How often `part` occurs in `output`, such as that of a fresh process.
inline size_t countOf(std::string_view output, std::string_view part) {
  size_t found = 0;
  for (size_t at = output.find(part); at != std::string_view::npos; at = output.find(part, at + 1)) ++found;
  return found;
}

// Likewise, but returns what `make` produces in the new process.
std::vector<Bytes> makeInFreshProcess(const std::function<std::vector<Bytes>()>& make);

}  // namespace zvec_test
