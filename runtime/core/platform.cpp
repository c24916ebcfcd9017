#include "core/platform.h"

#include "core/globals.h"
#include "program/toolchain.h"
#include "zvec_util/config.h"

cl_int rtPlatform::getIDs(cl_uint numEntries, cl_platform_id* platforms, cl_uint* numPlatforms) {
  constexpr auto kSignature = "static cl_int rtPlatform::getIDs(cl_uint, cl_platform_id *, cl_uint *)";
  if (!zvec_util::v2::zvec_version_checker_31::isLibSupported()) {
    return refuse(CL_INVALID_PLATFORM, "%s: %s is not supported on %s\n", kSignature, rt_logger::kTag,
                  cfgReadKeyStr(ConfigKey::kSystemName).c_str());
  }
  if (platforms != nullptr ? numEntries == 0 : numPlatforms == nullptr) return CL_INVALID_VALUE;
  if (pRtGbl == nullptr) return CL_INVALID_PLATFORM;

  const auto& known = pRtGbl->platforms;
  if (platforms != nullptr && !known.empty()) *platforms = known.front()->apiValue();
  if (numPlatforms != nullptr) *numPlatforms = static_cast<cl_uint>(known.size());
  return CL_SUCCESS;
}

cl_int rtPlatform::checkLib() {
  constexpr rt_size kOwnHandles = 2;  // the platform's and the device's
  rtHandle::instance().checkRest(kOwnHandles);
  return CL_SUCCESS;
}

cl_int rtPlatform::unloadCLCompiler() { return RtCLToolchainDevice::instance().unload(); }

cl_int rtPlatform::getInfo(cl_platform_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtPlatform::getInfo(cl_platform_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_PLATFORM_PROFILE: return reply.withText(kProfile);
    case CL_PLATFORM_VERSION: return reply.withText(kVersion);
    case CL_PLATFORM_NAME: return reply.withText(name());
    case CL_PLATFORM_VENDOR: return reply.withText(kVendor);
    case CL_PLATFORM_EXTENSIONS: return reply.withText("");
    case CL_PLATFORM_BINARY_VERSION_QBX: return reply.with(kBinaryVersionIndex);
    default: return refuseQuery(kSignature, param);
  }
}
