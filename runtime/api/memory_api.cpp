#include "api/api_entry.h"
#include "memory/buffer_base.h"

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{"clCreateBuffer", " %s(%p, 0x%lx, %zu, %p, %p)\n",
                            "cl_mem clCreateBuffer(cl_context, cl_mem_flags, size_t, void *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBufferBase::create(context, flags, size, hostPtr, err, nullptr); },
      context, flags, size, hostPtr, errcodeRet);
}

cl_mem clCreateBufferQBX(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet,
                         const char* name) {
  constexpr ApiEntry kEntry{
      "clCreateBufferQBX", " %s(%p, 0x%lx, %zu, %p, %p, %s)\n",
      "cl_mem clCreateBufferQBX(cl_context, cl_mem_flags, size_t, void *, cl_int *, const char *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBufferBase::create(context, flags, size, hostPtr, err, name); }, context,
      flags, size, hostPtr, errcodeRet, printable(name));
}

cl_mem clCreateSubBuffer(cl_mem parent, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                         cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateSubBuffer", " %s(%p, 0x%lx, 0x%x, %p, %p)\n",
      "cl_mem clCreateSubBuffer(cl_mem, cl_mem_flags, cl_buffer_create_type, const void *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBufferBase::create(parent, flags, type, info, err, nullptr); }, parent,
      flags, type, info, errcodeRet);
}

cl_mem clCreateSubBufferQBX(cl_mem parent, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                            cl_int* errcodeRet, const char* name) {
  constexpr ApiEntry kEntry{
      "clCreateSubBufferQBX", " %s(%p, 0x%lx, 0x%x, %p, %p, %s)\n",
      "cl_mem clCreateSubBufferQBX(cl_mem, cl_mem_flags, cl_buffer_create_type, const void *, cl_int *, const char *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBufferBase::create(parent, flags, type, info, err, name); }, parent,
      flags, type, info, errcodeRet, printable(name));
}

cl_int clRetainMemObject(cl_mem buffer) {
  constexpr ApiEntry kEntry{"clRetainMemObject", " %s(%p)\n", "cl_int clRetainMemObject(cl_mem)"};
  return kEntry.call([&] { return rtBufferBase::retain(buffer); }, buffer);
}

cl_int clReleaseMemObject(cl_mem buffer) {
  constexpr ApiEntry kEntry{"clReleaseMemObject", " %s(%p)\n", "cl_int clReleaseMemObject(cl_mem)"};
  return kEntry.call([&] { return rtBufferBase::release(buffer); }, buffer);
}

cl_int clGetMemObjectInfo(cl_mem buffer, cl_mem_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetMemObjectInfo", " %s(%p, 0x%x, %zu, %p, %p)\n",
                            "cl_int clGetMemObjectInfo(cl_mem, cl_mem_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtBufferBase::with(buffer, &rtBufferBase::getInfo, param, QueryReply{size, value, sizeRet});
      },
      buffer, param, size, value, sizeRet);
}

cl_int clSetMemObjectDestructorCallback(cl_mem buffer, PFN_MEMOBJ_DESTORY_NOTIFY notify, void* userData) {
  constexpr ApiEntry kEntry{"clSetMemObjectDestructorCallback", " %s(%p, %p, %p)\n",
                            "cl_int clSetMemObjectDestructorCallback(cl_mem, PFN_MEMOBJ_DESTORY_NOTIFY, void *)"};
  return kEntry.call([&] { return rtBufferBase::with(buffer, &rtBufferBase::setDestructorCallback, notify, userData); },
                     buffer, notify, userData);
}
