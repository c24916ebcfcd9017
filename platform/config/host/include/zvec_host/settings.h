// The settings of the host platform. They are read once from the environment variable ZVEC_CONFIG, a list of
// name=value entries separated by commas:
//
//   ZVEC_CONFIG="0=0x13,44=0,poison=1,ro.vendor.qbx_zvec_security_support=1"
//
// A name is the number of a ConfigKey, one of the two host settings below, or a system property (it holds a dot).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "zvec_util/config.h"

namespace zvec_host {

// "poison": fill on-chip memory with a pattern before each run, and each block of a pool as it is handed out, so that
// reading what nobody wrote shows.
bool poisonsUnwrittenMemory();
inline constexpr uint8_t kPoisonByte = 0xa5;

// "timeout_ms": how long a run waits for a semaphore that something outside it must post.
std::chrono::milliseconds semaphoreTimeout();

// The value of a system property; empty when it is not set.
std::string systemProperty(std::string_view name);

// Changes one setting until the end of the scope. Keys that the run-time reads at start-up are not read again.
class ScopedSetting {
 public:
  ScopedSetting(ConfigKey key, uint32_t value);
  // Throws std::invalid_argument for what ZVEC_CONFIG would ignore.
  ScopedSetting(std::string name, std::string_view value);
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;
  ~ScopedSetting();

 private:
  std::string mName;
  std::string mPrevious;
};

}  // namespace zvec_host
