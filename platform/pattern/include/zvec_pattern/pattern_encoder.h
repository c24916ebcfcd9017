#pragma once

#include <string>

class PatternEncoder {
 public:
  // The version of the binaries that this library writes and reads.
  static std::string getVersion();
};
