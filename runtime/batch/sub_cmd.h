#pragma once

#include "core/types.h"
#include "zvec_sys/device_cmd.h"
#include "zvec_sys/subcmd_info.h"

// What runs a command, a batch or a subcommand.
enum ZV_HW_ENGINE : rt_uint {
  ZV_NXU_BHX_CPU = 0,
  ZV_NXU_BHX_ZVEC = 1,
  ZV_NXU_BHX_EDMA = 2,
  ZV_NXU_BHX_KEVA = 3,
  ZV_NXU_BHX_PATTERN = 14,  // whatever a batch binary says
  ZV_NXU_ENGINE_UNKNOWN = 15,
};

// The name of the constant.
const char* rtGetEngineString(ZV_HW_ENGINE engine);

// The kind of device that runs a subcommand of a batch recorded for `engine`.
dravix_device_type rtGetDeviceType(ZV_HW_ENGINE engine);

// The work of one use of a batch, as one engine takes it. It is set up once and holds every memory that the work
// touches; after a failed set-up it is good for nothing.
class SubCmd {
 public:
  // `id` is the batch instance's, or 0 for the subcommand that is encoded into a batch binary.
  SubCmd(rt_uint id, ZV_HW_ENGINE engine) : mId(id), mEngine(engine) {}

  rt_uint id() const { return mId; }
  ZV_HW_ENGINE engine() const { return mEngine; }
  const char* engineTypeStr() const;

  // Stays empty for ZV_NXU_BHX_PATTERN, whose buffers the pattern library holds.
  SubCmdInfo& info() { return mInfo; }
  const SubCmdInfo& info() const { return mInfo; }

 private:
  rt_uint mId;
  ZV_HW_ENGINE mEngine;
  SubCmdInfo mInfo;
};
