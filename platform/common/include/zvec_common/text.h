#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace zvec_common {

// The items as a stream writes them, one after the other. For messages; too slow for a path that succeeds.
template <typename... Items>
std::string concat(const Items&... items) {
  std::ostringstream text;
  (text << ... << items);
  return text.str();
}

// Streams a number as lower-case hexadecimal digits, without a prefix.
struct Hex {
  uint64_t value;

  friend std::ostream& operator<<(std::ostream& out, Hex hex) { return out << std::hex << hex.value << std::dec; }
};

}  // namespace zvec_common
