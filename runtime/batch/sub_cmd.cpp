/*
 * Names engines for the logs, maps an engine to the device type that runs its subcommand, and
 * gives back a subcommand's device memory in a fixed order.
 */
#include "batch/sub_cmd.h"

#include "core/error.h"

const char* rtGetEngineString(ZV_HW_ENGINE engine) {
  switch (engine) {
    RT_NAME_CASE(ZV_NXU_BHX_CPU);
    RT_NAME_CASE(ZV_NXU_BHX_ZVEC);
    RT_NAME_CASE(ZV_NXU_BHX_EDMA);
    RT_NAME_CASE(ZV_NXU_BHX_KEVA);
    RT_NAME_CASE(ZV_NXU_BHX_PATTERN);
    default: return "ZV_NXU_ENGINE_UNKNOWN";
  }
}

SubCmd::~SubCmd() {
  mInfo.mpuBuffer.reset();
  mInfo.edpaIndexTable.reset();
  mInfo.glsuIndexTable.reset();
  // Popped one by one from the back, since a vector does not promise the order in which it
  // destroys its elements.
  for (std::vector<ZvecMem>* taken : {&mInfo.dataBuffers, &mInfo.cmdBuffers}) {
    while (!taken->empty()) taken->pop_back();
  }
}

const char* SubCmd::engineTypeStr() const {
  switch (mEngine) {
    case ZV_NXU_BHX_ZVEC: return "ZVEC";
    case ZV_NXU_BHX_EDMA: return "EDMA";
    case ZV_NXU_BHX_PATTERN: return "PATTERN";
    default: return "unknown";
  }
}

dravix_device_type rtGetDeviceType(ZV_HW_ENGINE engine) {
  return engine == ZV_NXU_BHX_EDMA ? dravix_device_type::kEdma : dravix_device_type::kZvec;
}
