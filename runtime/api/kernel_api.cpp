#include "api/api_entry.h"
#include "program/kernel.h"

cl_kernel clCreateKernel(cl_program program, const char* name, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{"clCreateKernel", " %s(%p, %p, %p)\n",
                            "cl_kernel clCreateKernel(cl_program, const char *, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtKernel::createWithELF(program, name, err); }, program, name, errcodeRet);
}

cl_kernel ciCreateKernelWithBinaryQBX(cl_context context, cl_device_id device, const char* name,
                                      const unsigned char* binary, size_t size, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "ciCreateKernelWithBinaryQBX", " %s(%p, %p, %p, %p, %zu, %p)\n",
      "cl_kernel ciCreateKernelWithBinaryQBX(cl_context, cl_device_id, const char *, const unsigned char *, "
      "size_t, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtKernel::createWithBinary(context, device, name, binary, size, err); },
      context, device, name, binary, size, errcodeRet);
}

cl_int clCreateKernelsInProgram(cl_program program, cl_uint numKernels, cl_kernel* kernels, cl_uint* numKernelsRet) {
  constexpr ApiEntry kEntry{"clCreateKernelsInProgram", " %s(%p, %u, %p, %p)\n",
                            "cl_int clCreateKernelsInProgram(cl_program, cl_uint, cl_kernel *, cl_uint *)"};
  return kEntry.call([&] { return rtKernel::CreateKernelsInProgram(program, numKernels, kernels, numKernelsRet); },
                     program, numKernels, kernels, numKernelsRet);
}

cl_int clRetainKernel(cl_kernel kernel) {
  constexpr ApiEntry kEntry{"clRetainKernel", " %s(%p)\n", "cl_int clRetainKernel(cl_kernel)"};
  return kEntry.call([&] { return rtKernel::retain(kernel); }, kernel);
}

cl_int clReleaseKernel(cl_kernel kernel) {
  constexpr ApiEntry kEntry{"clReleaseKernel", " %s(%p)\n", "cl_int clReleaseKernel(cl_kernel)"};
  return kEntry.call([&] { return rtKernel::release(kernel); }, kernel);
}

cl_int clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value) {
  constexpr ApiEntry kEntry{"clSetKernelArg", " %s(%p, %u, %zu, %p)\n",
                            "cl_int clSetKernelArg(cl_kernel, cl_uint, size_t, const void *)"};
  return kEntry.call([&] { return rtKernel::with(kernel, &rtKernel::setArg, index, size, value); }, kernel, index, size,
                     value);
}

cl_int clGetKernelInfo(cl_kernel kernel, cl_kernel_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetKernelInfo", " %s(%p, 0x%x, %zu, %p, %p)\n",
                            "cl_int clGetKernelInfo(cl_kernel, cl_kernel_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtKernel::with(kernel, &rtKernel::getInfo, param, QueryReply{size, value, sizeRet});
      },
      kernel, param, size, value, sizeRet);
}

cl_int clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param, size_t size,
                                void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetKernelWorkGroupInfo", " %s(%p, %p, 0x%x, %zu, %p, %p)\n",
      "cl_int clGetKernelWorkGroupInfo(cl_kernel, cl_device_id, cl_kernel_work_group_info, size_t, void *, "
      "size_t *)"};
  return kEntry.call(
      [&] {
        return rtKernel::with(kernel, &rtKernel::getWorkGroupInfo, device, param, QueryReply{size, value, sizeRet});
      },
      kernel, device, param, size, value, sizeRet);
}

cl_int clGetKernelArgInfo(cl_kernel kernel, cl_uint index, cl_kernel_arg_info param, size_t size, void* value,
                          size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetKernelArgInfo", " %s(%p, %u, 0x%x, %zu, %p, %p)\n",
      "cl_int clGetKernelArgInfo(cl_kernel, cl_uint, cl_kernel_arg_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtKernel::with(kernel, &rtKernel::getArgInfo, index, param, QueryReply{size, value, sizeRet});
      },
      kernel, index, param, size, value, sizeRet);
}
