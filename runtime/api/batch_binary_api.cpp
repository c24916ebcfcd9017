#include <cstdlib>

#include "api/api_entry.h"
#include "batch/batch_binary.h"
#include "zvec_android/system.h"

namespace {

bool systemAllowsSecureBinaries() {
  char value[kPropertyValueSize] = {};
  property_get("ro.vendor.qbx_zvec_security_support", value, "0");
  return std::strtol(value, nullptr, /*base=*/0) == 1;
}

}  // namespace

cl_batch_qbx clCreateBatchWithBinaryQBX(cl_context context, size_t size, const char* binary, const char* name,
                                        cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchWithBinaryQBX", " %s(%p, %zu, %p, %s, %p)\n",
      "cl_batch_qbx clCreateBatchWithBinaryQBX(cl_context, const size_t, const char *, const char *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatchBinary::create(context, size, binary, name, err); }, context, size,
      binary, printable(name), errcodeRet);
}

cl_batch_qbx clCreateBatchWithBinaryCacheQBX(cl_context context, size_t size, const char* binary, const char* name,
                                             cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchWithBinaryCacheQBX", " %s(%p, %zu, %p, %s, %p)\n",
      "cl_batch_qbx clCreateBatchWithBinaryCacheQBX(cl_context, const size_t, const char *, const char *, "
      "cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatchBinary::create(context, size, binary, name, err); }, context, size,
      binary, printable(name), errcodeRet);
}

cl_batch_qbx clCreateBatchWithBinaryAndPropertyQBX(cl_context context, cl_device_id device,
                                                   const cl_batch_desc_qbx* desc, size_t size, const char* binary,
                                                   const char* name, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchWithBinaryAndPropertyQBX", " %s(%p, %p, %p, %zu, %p, %s, %p)\n",
      "cl_batch_qbx clCreateBatchWithBinaryAndPropertyQBX(cl_context, cl_device_id, const cl_batch_desc_qbx *, "
      "const size_t, const char *, const char *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatchBinary::create(context, size, binary, name, err); }, context, device,
      desc, size, binary, printable(name), errcodeRet);
}

cl_batch_qbx clCreateBatchWithSecureBinaryQBX(cl_context context, cl_device_id device, const cl_batch_desc_qbx* desc,
                                              size_t size, const char* binary, const char* name, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchWithSecureBinaryQBX", " %s(%p, %p, %p, %zu, %p, %s, %p)\n",
      "cl_batch_qbx clCreateBatchWithSecureBinaryQBX(cl_context, cl_device_id, const cl_batch_desc_qbx *, const"
      " size_t, const char *, const char *, cl_int *)"};
  if (!systemAllowsSecureBinaries()) {
    RT_ERROR("%s: Security Flow is disable on this platform\n", kEntry.signature());
    return noObject(errcodeRet, CL_INVALID_BATCH_BINARY_QBX);
  }
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatchBinary::create(context, size, binary, name, err); }, context, device,
      desc, size, binary, printable(name), errcodeRet);
}
