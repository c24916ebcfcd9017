#pragma once

#include <memory>

#include "ops/devices.h"

class rtContext;

// An operation and the device that runs it.
struct RtOpPair {
  const RtDMADevice* device = nullptr;  // lives until shut-down
  std::shared_ptr<RtOpBase> op;
};

// Makes the operation for a command of a batch in `context`, on the engine that its descriptor names or else on the
// CPU. `op` is null when the command is no copy or fill, or neither can run it. `desc` is not null, and stays valid
// until RtDMADevice::setupRtDesc has returned.
RtOpPair createOp(cl_command_type type, const void* desc, const rtContext& context);
