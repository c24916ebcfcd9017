// How failures travel inside the library, and their names in log lines.
#pragma once

#include <string>

#include "core/types.h"
#include "zvec_common/text.h"
#include "zvec_util/exception.h"

using zvec_common::concat;

// The base of the exceptions of the platform's libraries, and of rtException.
using PlatformException = zvec_util::v0::zvec_exception::Exception;

// Carries a code up to the API frame or to the task that a worker is running, which log its message.
class rtException : public PlatformException {
 public:
  // Who failed: the call, or the engine beneath it.
  enum class Origin : bool { kRuntime, kEngine };

  rtException(cl_int code, const std::string& message, Origin origin = Origin::kRuntime);

  cl_int code() const { return mCode; }

 private:
  cl_int mCode;
};

// The name of a code, or "(unknown)".
const char* rtGetErrorString(cl_int code);

// The result of the file, dump and debug-library functions. The second byte is the family.
enum ZV_ERR_CODE : rt_uint {
  ZV_OK = 0,
  ZV_ERROR = 0x10000,
  ZV_FILE_OPEN_ERROR = 0x10100,
  ZV_FILE_CLOSE_ERROR,
  ZV_FILE_READ_ERROR,
  ZV_FILE_WRITE_ERROR,
  ZV_FILE_PRINTF_ERROR,
  ZV_FILE_END,
  ZV_DEVMEM_RESERVE_ERROR = 0x10200,
  ZV_DEVMEM_NOT_ENOUGH,
  ZV_COMPILER_BUILD_ERROR = 0x10300,
  ZV_COMPILER_LOAD_ERROR,
  ZV_COMPILER_UNLOAD_ERROR,
  ZV_COMPILER_INVALID_OPTIONS,
  ZV_COMPILER_INVALID_PARAM,
  ZV_COMPILER_OUT_OF_MEMORY,
  ZV_UNDEF = 0x1ffff,
};

const char* zvGetErrorString(ZV_ERR_CODE code);

// One case of a switch that turns a constant into its name.
#define RT_NAME_CASE(constant) \
  case constant: return #constant

namespace rtOxu {

// Files an exception report with the system, and returns.
void dumpOxu(const std::string& message);

}  // namespace rtOxu
