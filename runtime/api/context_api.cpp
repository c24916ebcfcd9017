#include "api/api_entry.h"
#include "core/context.h"

cl_context clCreateContext(const cl_context_properties* properties, cl_uint numDevices, const cl_device_id* devices,
                           PFN_CTX_NOTIFY notify, void* userData, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateContext", " %s(%p, %u, %p, %p, %p, %p)\n",
      "cl_context clCreateContext(const cl_context_properties *, cl_uint, const cl_device_id *, PFN_CTX_NOTIFY, "
      "void *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtContext::create(properties, numDevices, devices, err); }, properties,
      numDevices, devices, notify, userData, errcodeRet);
}

cl_context clCreateContextFromType(const cl_context_properties* properties, cl_device_type type, PFN_CTX_NOTIFY notify,
                                   void* userData, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateContextFromType", " %s(%p, 0x%lx, %p, %p, %p)\n",
      "cl_context clCreateContextFromType(const cl_context_properties *, cl_device_type, PFN_CTX_NOTIFY, void *, "
      "cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtContext::create(properties, type, err); }, properties, type, notify,
      userData, errcodeRet);
}

cl_int clRetainContext(cl_context context) {
  constexpr ApiEntry kEntry{"clRetainContext", " %s(%p)\n", "cl_int clRetainContext(cl_context)"};
  return kEntry.call([&] { return rtContext::retain(context); }, context);
}

cl_int clReleaseContext(cl_context context) {
  constexpr ApiEntry kEntry{"clReleaseContext", " %s(%p)\n", "cl_int clReleaseContext(cl_context)"};
  return kEntry.call([&] { return rtContext::release(context); }, context);
}

cl_int clGetContextInfo(cl_context context, cl_context_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetContextInfo", " %s(%p, 0x%x, %zu, %p, %p)\n",
                            "cl_int clGetContextInfo(cl_context, cl_context_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtContext::with(context, &rtContext::getInfo, param, QueryReply{size, value, sizeRet});
      },
      context, param, size, value, sizeRet);
}

cl_int clSetContextOptionQBX(cl_context context, context_option_type type, cl_int value) {
  constexpr ApiEntry kEntry{"clSetContextOptionQBX", " %s(%p, 0x%x, %d)\n",
                            "cl_int clSetContextOptionQBX(cl_context, context_option_type, cl_int)"};
  return kEntry.call([&] { return rtContext::with(context, &rtContext::setOption, type, value); }, context, type,
                     value);
}
