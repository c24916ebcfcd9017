#include "core/logging.h"
#include "ops/device_base.h"
#include "ops/devices.h"

std::shared_ptr<RtDeviceBase> createDevice(ERtDeviceType type) {
  constexpr auto kSignature = "std::shared_ptr<RtDeviceBase> createDevice(ERtDeviceType)";
  switch (type) {
    case ERtDeviceType::kCpu: return std::make_shared<CPU::RtCPU>();
    case ERtDeviceType::kZvec: RT_INFO("Add device ZVEC\n"); return std::make_shared<ZVEC::RtZVEC>();
    case ERtDeviceType::kGlsu: RT_INFO("Add device GLSU\n"); return std::make_shared<ZVEC::RtGLSU>();
    case ERtDeviceType::kEdma: RT_INFO("Add device EDMA\n"); return std::make_shared<EDMA::RtEDMA>();
    default: RT_ERROR("%s: Unknown device type: %d\n", kSignature, static_cast<rt_int>(type)); return nullptr;
  }
}
