#pragma once

#include <cstdint>
#include <span>

#include "engine/host/semaphores.h"
#include "zvec_sys/device_cmd.h"

namespace zvec_host {

// All that running a subcommand starts from.
struct SubcommandRun {
  uint32_t id;
  dravix_device_type type;
  std::span<const uint8_t> driverInfo;
  std::span<const uint8_t> program;
  std::span<uint8_t> tcm;
};

// Runs the program on the calling thread. False, after one log line, at the first step that cannot be carried out.
bool runSubcommand(const SubcommandRun& run, Semaphores& semaphores) noexcept;

}  // namespace zvec_host
