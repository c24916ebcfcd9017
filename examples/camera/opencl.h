// Just enough C++ around the API: errors are thrown, and objects release themselves.
#pragma once

#include <CL/cl_ext_qbx.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

inline void check(cl_int err) {
  if (err != CL_SUCCESS) throw std::runtime_error("OpenCL error " + std::to_string(err));
}

template <auto kRelease>
struct Releaser {
  // A unique_ptr calls this only for a handle that is not null, so a failed creation releases
  // nothing.
  void operator()(auto* object) const { kRelease(object); }
};

// Api is itself a pointer type, such as cl_mem. Stripping the pointer here lets get() give back
// exactly that handle type.
template <typename Api, auto kRelease>
using Owner = std::unique_ptr<std::remove_pointer_t<Api>, Releaser<kRelease>>;

using Context = Owner<cl_context, clReleaseContext>;
using Queue = Owner<cl_command_queue, clReleaseCommandQueue>;
using Buffer = Owner<cl_mem, clReleaseMemObject>;
using Program = Owner<cl_program, clReleaseProgram>;
using Kernel = Owner<cl_kernel, clReleaseKernel>;
using Batch = Owner<cl_batch_qbx, clReleaseBatchQBX>;
using BatchEvent = Owner<cl_batch_event_qbx, clReleaseBatchEventQBX>;

// Calls a creating function whose last parameter is the error code.
template <typename Result, typename Function, typename... Args>
Result create(Function function, Args... args) {
  cl_int err = CL_SUCCESS;
  // The handle gets its owner before the check, so it cannot leak if check throws.
  Result result(function(args..., &err));
  check(err);
  return result;
}

// The create template does not fit here, because the name follows the error code in the parameter
// list.
inline Buffer makeBuffer(cl_context context, const char* name, size_t size, cl_mem_flags flags = 0) {
  cl_int err = CL_SUCCESS;
  Buffer buffer(clCreateBufferQBX(context, CL_MEM_READ_WRITE | flags, size, nullptr, &err, name));
  check(err);
  return buffer;
}

inline std::vector<char> batchInfo(cl_batch_qbx batch, cl_batch_info_qbx param) {
  size_t size = 0;
  // The first call asks for the size alone, and the second fills a vector of exactly that size.
  check(clGetBatchInfoQBX(batch, param, 0, nullptr, &size));
  std::vector<char> answer(size);
  check(clGetBatchInfoQBX(batch, param, size, answer.data(), nullptr));
  return answer;
}
