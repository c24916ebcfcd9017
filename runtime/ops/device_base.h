// The operation devices: the parts of the system that work is handed to. They are not OpenCL devices.
#pragma once

#include <memory>

#include "core/types.h"

enum class ERtDeviceType : rt_uint {
  kNone = 0,  // never in the device map
  kCpu = 1,
  kZvec = 2,
  kGlsu = 3,
  kEdma = 4,
  kClToolchain = 5,
  kCiToolchain = 6,
};

// One device of each type lives in pCLGbl->opDevices from start-up to shut-down, and serves every thread.
class RtDeviceBase {
 public:
  RtDeviceBase(const RtDeviceBase&) = delete;
  RtDeviceBase& operator=(const RtDeviceBase&) = delete;
  virtual ~RtDeviceBase() = default;

  ERtDeviceType type() const { return mType; }

 protected:
  explicit RtDeviceBase(ERtDeviceType type) : mType(type) {}

 private:
  const ERtDeviceType mType;
};

// A new device, for start-up; null, after an error line, for an unknown type.
std::shared_ptr<RtDeviceBase> createDevice(ERtDeviceType type);
