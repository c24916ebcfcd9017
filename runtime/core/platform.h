#pragma once

#include "core/api_object.h"
#include "core/query.h"

// The one platform. It never changes.
class rtPlatform : public rtApiObject<rtPlatform, cl_platform_id, CL_INVALID_PLATFORM> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_PLATFORM};

  // The device reports the same three texts.
  static constexpr const char* kProfile = "EMBEDDED_PROFILE";
  static constexpr const char* kVersion = "OpenCL 1.2 ";
  static constexpr const char* kVendor = "Quenbrix Inc.";
  // The first word of every packed program binary.
  static constexpr cl_uint kBinaryVersionIndex = 0x04000011;

  rtPlatform() : rtApiObject(HDL_PLATFORM, "QBX") {}

  static cl_int getIDs(cl_uint numEntries, cl_platform_id* platforms, cl_uint* numPlatforms);
  // Lists in the log the handles that the application still holds.
  static cl_int checkLib();
  static cl_int unloadCLCompiler();

  cl_int getInfo(cl_platform_info param, QueryReply reply) const;
};
