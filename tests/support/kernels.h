// Programs and kernels from descriptions.
#pragma once

#include <functional>

#include "support/api.h"
#include "support/random.h"
#include "zvec_host/kernel.h"
#include "zvec_host/toolchain.h"

namespace zvec_test {

using zvec_host::KernelCall;
using zvec_host::KernelDescription;
using zvec_host::Toolchain;

using Program = Owned<cl_program, clReleaseProgram>;
using Kernel = Owned<cl_kernel, clReleaseKernel>;

inline constexpr Toolchain kToolchains[] = {Toolchain::kKernelLanguage, Toolchain::kCompilerBinary};

// Null, with the code in `err`, when the binary is refused.
inline Program tryProgram(cl_context context, const Bytes& binary, cl_int& err) {
  const size_t size = binary.size();
  const uint8_t* bytes = binary.data();
  return Program(clCreateProgramWithBinary(context, 0, nullptr, &size, &bytes, nullptr, &err));
}

inline Program makeProgram(cl_context context, const zvec_host::ProgramDescription& description) {
  cl_int err = CL_INVALID_VALUE;
  Program program = tryProgram(context, zvec_host::writeProgramBinary(description), err);
  EXPECT_CL(err);
  return program;
}

// Null, with the code in `err`, when the kernel is refused.
inline Kernel tryKernel(cl_context context, const KernelDescription& description, Toolchain toolchain, cl_int& err) {
  const char* name = description.name.c_str();
  if (toolchain == Toolchain::kKernelLanguage) {
    return Kernel(clCreateKernel(makeProgram(context, {.kernels = {description}}), name, &err));
  }
  const Bytes binary = zvec_host::writeCompilerBinary(description);
  return Kernel(ciCreateKernelWithBinaryQBX(context, theDevice(), name, binary.data(), binary.size(), &err));
}

inline Kernel makeKernel(cl_context context, const KernelDescription& description,
                         Toolchain toolchain = Toolchain::kKernelLanguage) {
  cl_int err = CL_INVALID_VALUE;
  Kernel kernel = tryKernel(context, description, toolchain, err);
  EXPECT_CL(err);
  return kernel;
}

// at[i] is the table offset of parameter i.
using Offsets = std::vector<size_t>;
using KernelBody = std::function<void(KernelCall& call, const Offsets& at)>;

// Also registers `body` under the kernel's name, in place of that of any earlier kernel with the name.
inline Kernel makeKernel(cl_context context, const KernelDescription& description, Toolchain toolchain,
                         KernelBody body) {
  zvec_host::registerKernel(
      description.name, [body = std::move(body),
                         at = zvec_host::tableOffsets(description, toolchain)](KernelCall& call) { body(call, at); });
  return makeKernel(context, description, toolchain);
}

inline Kernel makeKernel(cl_context context, const KernelDescription& description, KernelBody body) {
  return makeKernel(context, description, Toolchain::kKernelLanguage, std::move(body));
}

// The argument for a local-memory parameter.
struct LocalMemory {
  size_t size;
};

template <typename T>
cl_int setArg(cl_kernel kernel, cl_uint index, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return clSetKernelArg(kernel, index, sizeof value, &value);
}

template <typename Api, cl_int (*kRelease)(Api)>
cl_int setArg(cl_kernel kernel, cl_uint index, const Owned<Api, kRelease>& object) {
  return setArg(kernel, index, object.get());
}

inline cl_int setArg(cl_kernel kernel, cl_uint index, LocalMemory memory) {
  return clSetKernelArg(kernel, index, memory.size, nullptr);
}

// Sets the arguments from the first on: setArgs(kernel, buffer, 7, LocalMemory{64}).
template <typename... Values>
void setArgs(cl_kernel kernel, const Values&... values) {
  cl_uint index = 0;
  for (const cl_int result : {setArg(kernel, index++, values)...}) EXPECT_CL(result);
}

}  // namespace zvec_test
