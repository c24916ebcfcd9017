#pragma once

#include "core/types.h"
#include "zvec_sys/memory.h"

// One copy into on-chip memory that a kernel needs before it runs.
struct rtKernelPreloadInfo {
  enum class PreLoadType : rt_uint {
    kInstructions = 2,
    kArgTable = 3,
    kPrivateData = 4,  // from the argument table in L1, repeated for every lane; `size` counts all lanes
    kConstPool = 5,
    kOwnInstructions = 9,  // code that may be loaded only in the kernel's own step
  };

  PreLoadType type;
  ZvecMem source;
  rt_uint64 sourceOffset = 0;
  ZvecMem destination;
  rt_uint64 destinationOffset = 0;
  rt_uint64 size = 0;
};
