#include "core/logging.h"
#include "ops/device_base.h"
#include "ops/devices.h"
#include "program/toolchain.h"

std::shared_ptr<RtDeviceBase> createDevice(ERtDeviceType type) {
  constexpr auto kSignature = "std::shared_ptr<RtDeviceBase> createDevice(ERtDeviceType)";
  switch (type) {
    case ERtDeviceType::kCpu: return std::make_shared<CPU::RtCPU>();
    case ERtDeviceType::kZvec: RT_INFO("Add device ZVEC\n"); return std::make_shared<ZVEC::RtZVEC>();
    case ERtDeviceType::kGlsu: RT_INFO("Add device GLSU\n"); return std::make_shared<ZVEC::RtGLSU>();
    case ERtDeviceType::kEdma: RT_INFO("Add device EDMA\n"); return std::make_shared<EDMA::RtEDMA>();
    case ERtDeviceType::kClToolchain:
      RT_INFO("Add device CLToolchain\n");
      return std::make_shared<RtCLToolchainDevice>();
    case ERtDeviceType::kCiToolchain: RT_INFO("Add device CIToolchain\n"); return RtCIToolchainDevice::create();
    default: RT_ERROR("%s: Unknown device type: %d\n", kSignature, static_cast<rt_int>(type)); return nullptr;
  }
}
