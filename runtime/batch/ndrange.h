// The work-items of a launch.
#pragma once

#include <array>

#include "core/device.h"

class KernelInfoBase;

// As the application gives them: arrays of `workDim` entries, any of which may be null.
struct rtNDRange {
  cl_uint workDim;
  const size_t* globalOffset;
  const size_t* globalSize;
  const size_t* localSize;
};

// Checked, and complete in all three dimensions.
struct rtWorkSizes {
  using Sizes = std::array<rt_uint64, rtDevice::kMaxWorkItemDimensions>;

  cl_uint workDim = 0;
  Sizes globalOffset{0, 0, 0};
  Sizes globalSize{1, 1, 1};
  Sizes localSize{1, 1, 1};
};

// Checks a range against the limits of the device and the kernel, and chooses a local size if it has none. A refusal
// leaves `sizes` meaningless.
cl_int resolveWorkSizes(const char* signature, const rtNDRange& range, const KernelInfoBase& kernel,
                        rtWorkSizes& sizes);
