#include "core/query.h"

#include <string>

#include "core/helpers.h"
#include "core/logging.h"

cl_int QueryReply::withText(std::string_view text) const {
  return withBytes(std::string(text).c_str(), text.size() + 1);
}

cl_int QueryReply::withBytes(const void* bytes, rt_size count) const {
  if (value != nullptr && size < count) return CL_INVALID_VALUE;
  if (value != nullptr) rtMemCpy(value, bytes, count);
  if (sizeRet != nullptr) *sizeRet = count;
  return CL_SUCCESS;
}

cl_int refuseQuery(const char* signature, cl_uint param) {
  return refuse(CL_INVALID_VALUE, "%s: Invalid paramName = %d!!\n", signature, static_cast<int>(param));
}
