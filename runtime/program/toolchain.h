// The two toolchains, as they stand in the device map. Neither holds any state.
#pragma once

#include <memory>

#include "ops/device_base.h"
#include "program/kernel_info.h"

// The kernel language. Its compiler is never opened: kernels arrive compiled, in packed program binaries.
class RtCLToolchainDevice final : public RtDeviceBase {
 public:
  RtCLToolchainDevice() : RtDeviceBase(ERtDeviceType::kClToolchain) {}

  // Throws std::out_of_range when start-up did not get as far as making it.
  static const RtCLToolchainDevice& instance();

  // Lets go of the compiler, which is nothing to do.
  rt_int unload() const { return CL_SUCCESS; }
};

// Compiler binaries, which it reads through the kernel compiler library.
class RtCIToolchainDevice final : public RtDeviceBase {
 public:
  static std::shared_ptr<RtCIToolchainDevice> create();
  // For create() alone.
  RtCIToolchainDevice() : RtDeviceBase(ERtDeviceType::kCiToolchain) {}

  // Throws std::out_of_range when start-up did not get as far as making it.
  static const RtCIToolchainDevice& instance();

  // Null on failure: CL_INVALID_BINARY, or CL_LINK_PROGRAM_FAILURE for a parameter that cannot be passed. The id and
  // the name are for the assembly hint.
  std::shared_ptr<KernelInfoCI> createKernelInfoWithBinary(const std::shared_ptr<rtContext>& context,
                                                           const rt_uchar* binary, rt_size size, rt_uint kernelId,
                                                           const rt_char* name, rt_int& err) const;
};
