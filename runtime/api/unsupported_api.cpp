// The functions that are exported for the linker's sake and do nothing but say so.
#include "api/api_entry.h"

namespace {

using PFN_NATIVE_KERNEL_NOTIFY = void(CL_CALLBACK*)(void*);

// The common end of most functions below: reports the signature as unsupported and hands back the
// result of refuse for CL_INVALID_OPERATION. It takes the whole signature, not just the name, as
// the message has no other detail of the call.
cl_int unsupported(const char* signature) {
  return refuse(CL_INVALID_OPERATION, "%s: API not supported \n", signature);
}

}  // namespace

// The parameters have no names because none is read, but their types still have to match the
// OpenCL header. A differing list would define a separate overload and leave the exported function
// without a body.
cl_int clEnqueueReadImage(cl_command_queue, cl_mem, cl_bool, const size_t*, const size_t*, size_t, size_t, void*,
                          cl_uint, const cl_event*, cl_event*) {
  // Written out by hand for the log, so it has to be changed together with the parameter list. The
  // adjacent literals join into one string.
  constexpr auto kSignature =
      "cl_int clEnqueueReadImage(cl_command_queue, cl_mem, cl_bool, const size_t *, const size_t *, size_t, size_t, "
      "void *, cl_uint, const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

cl_int clEnqueueWriteImage(cl_command_queue, cl_mem, cl_bool, const size_t*, const size_t*, size_t, size_t, const void*,
                           cl_uint, const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueWriteImage(cl_command_queue, cl_mem, cl_bool, const size_t *, const size_t *, size_t, size_t, "
      "const void *, cl_uint, const cl_event *, cl_event *)";
  // The event output is left unwritten, as in the other enqueue functions here: after this error a
  // caller has no event to wait for or release.
  return unsupported(kSignature);
}

cl_int clEnqueueCopyImage(cl_command_queue, cl_mem, cl_mem, const size_t*, const size_t*, const size_t*, cl_uint,
                          const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueCopyImage(cl_command_queue, cl_mem, cl_mem, const size_t *, const size_t *, const size_t *, "
      "cl_uint, const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

cl_int clEnqueueCopyImageToBuffer(cl_command_queue, cl_mem, cl_mem, const size_t*, const size_t*, size_t, cl_uint,
                                  const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueCopyImageToBuffer(cl_command_queue, cl_mem, cl_mem, const size_t *, const size_t *, size_t, "
      "cl_uint, const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

// The offset comes before the origin and region, the reverse of clEnqueueCopyImageToBuffer, where
// it follows them. The order has to be kept in both the parameters and the string.
cl_int clEnqueueCopyBufferToImage(cl_command_queue, cl_mem, cl_mem, size_t, const size_t*, const size_t*, cl_uint,
                                  const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueCopyBufferToImage(cl_command_queue, cl_mem, cl_mem, size_t, const size_t *, const size_t *, "
      "cl_uint, const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

// Returns a pointer, so the code can't be the result and leaves through errcodeRet. The two size_t
// outputs before the event count stay unwritten, and a caller has to check for failure before
// reading them.
void* clEnqueueMapImage(cl_command_queue, cl_mem, cl_bool, cl_map_flags, const size_t*, const size_t*, size_t*, size_t*,
                        cl_uint, const cl_event*, cl_event*, cl_int* errcodeRet) {
  constexpr auto kSignature =
      "void *clEnqueueMapImage(cl_command_queue, cl_mem, cl_bool, cl_map_flags, const size_t *, const size_t *, "
      "size_t *, size_t *, cl_uint, const cl_event *, cl_event *, cl_int *)";
  // unsupported runs first and reports; noObject then takes its code together with the caller's
  // errcodeRet and supplies the return value.
  return noObject(errcodeRet, unsupported(kSignature));
}

// The alias only shortens the function pointer type, so the definition still matches a declaration
// that spells it out. The function handed in isn't called and its arguments aren't copied.
cl_int clEnqueueNativeKernel(cl_command_queue, PFN_NATIVE_KERNEL_NOTIFY, void*, size_t, cl_uint, const cl_mem*,
                             const void**, cl_uint, const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueNativeKernel(cl_command_queue, PFN_NATIVE_KERNEL_NOTIFY, void *, size_t, cl_uint, "
      "const cl_mem *, const void **, cl_uint, const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

cl_int clEnqueueMarker(cl_command_queue, cl_event*) {
  constexpr auto kSignature = "cl_int clEnqueueMarker(cl_command_queue, cl_event *)";
  return unsupported(kSignature);
}

// No wait takes place: the event list isn't read, and commands queued later aren't held back by
// this call.
cl_int clEnqueueWaitForEvents(cl_command_queue, cl_uint, const cl_event*) {
  constexpr auto kSignature = "cl_int clEnqueueWaitForEvents(cl_command_queue, cl_uint, const cl_event *)";
  return unsupported(kSignature);
}

cl_int clEnqueueBarrier(cl_command_queue) {
  constexpr auto kSignature = "cl_int clEnqueueBarrier(cl_command_queue)";
  return unsupported(kSignature);
}

cl_int clEnqueueFillImage(cl_command_queue, cl_mem, const void*, const size_t*, const size_t*, cl_uint, const cl_event*,
                          cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueFillImage(cl_command_queue, cl_mem, const void *, const size_t *, const size_t *, cl_uint, "
      "const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

cl_int clEnqueueMigrateMemObjects(cl_command_queue, cl_uint, const cl_mem*, cl_mem_migration_flags, cl_uint,
                                  const cl_event*, cl_event*) {
  constexpr auto kSignature =
      "cl_int clEnqueueMigrateMemObjects(cl_command_queue, cl_uint, const cl_mem *, cl_mem_migration_flags, cl_uint, "
      "const cl_event *, cl_event *)";
  return unsupported(kSignature);
}

cl_mem clCreateImage2D(cl_context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t, void*,
                       cl_int* errcodeRet) {
  constexpr auto kSignature =
      "cl_mem clCreateImage2D(cl_context, cl_mem_flags, const cl_image_format *, size_t, size_t, size_t, void *, "
      "cl_int *)";
  return noObject(errcodeRet, unsupported(kSignature));
}

cl_mem clCreateImage3D(cl_context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t, size_t, size_t, void*,
                       cl_int* errcodeRet) {
  constexpr auto kSignature =
      "cl_mem clCreateImage3D(cl_context, cl_mem_flags, const cl_image_format *, size_t, size_t, size_t, size_t, "
      "size_t, void *, cl_int *)";
  return noObject(errcodeRet, unsupported(kSignature));
}

// The count output isn't set to 0 but left as it was, so a caller that ignores the code reads its
// own old value.
cl_int clGetSupportedImageFormats(cl_context, cl_mem_flags, cl_mem_object_type, cl_uint, cl_image_format*, cl_uint*) {
  constexpr auto kSignature =
      "cl_int clGetSupportedImageFormats(cl_context, cl_mem_flags, cl_mem_object_type, cl_uint, cl_image_format *, "
      "cl_uint *)";
  return unsupported(kSignature);
}

cl_int clGetImageInfo(cl_mem, cl_image_info, size_t, void*, size_t*) {
  constexpr auto kSignature = "cl_int clGetImageInfo(cl_mem, cl_image_info, size_t, void *, size_t *)";
  return unsupported(kSignature);
}

cl_mem clCreateImage(cl_context, cl_mem_flags, const cl_image_format*, const cl_image_desc*, void*,
                     cl_int* errcodeRet) {
  constexpr auto kSignature =
      "cl_mem clCreateImage(cl_context, cl_mem_flags, const cl_image_format *, const cl_image_desc *, void *, "
      "cl_int *)";
  return noObject(errcodeRet, unsupported(kSignature));
}

cl_program clCreateProgramWithBuiltInKernels(cl_context, cl_uint, const cl_device_id*, const char*,
                                             cl_int* errcodeRet) {
  constexpr auto kSignature =
      "cl_program clCreateProgramWithBuiltInKernels(cl_context, cl_uint, const cl_device_id *, const char *, "
      "cl_int *)";
  // Calls refuse directly for a message that also names the function. The error code and the path
  // through noObject are those of the other creating functions.
  return noObject(errcodeRet, refuse(CL_INVALID_OPERATION, "%s: clCreateProgramWithBuiltInKernels API not supported \n",
                                     kSignature));
}

cl_sampler clCreateSampler(cl_context, cl_bool, cl_addressing_mode, cl_filter_mode, cl_int* errcodeRet) {
  constexpr auto kSignature =
      "cl_sampler clCreateSampler(cl_context, cl_bool, cl_addressing_mode, cl_filter_mode, cl_int *)";
  return noObject(errcodeRet, unsupported(kSignature));
}

// Keeps no count, since clCreateSampler above gives out no sampler that could be held.
cl_int clRetainSampler(cl_sampler) {
  constexpr auto kSignature = "cl_int clRetainSampler(cl_sampler)";
  return unsupported(kSignature);
}

cl_int clReleaseSampler(cl_sampler) {
  constexpr auto kSignature = "cl_int clReleaseSampler(cl_sampler)";
  return unsupported(kSignature);
}

cl_int clGetSamplerInfo(cl_sampler, cl_sampler_info, size_t, void*, size_t*) {
  constexpr auto kSignature = "cl_int clGetSamplerInfo(cl_sampler, cl_sampler_info, size_t, void *, size_t *)";
  return unsupported(kSignature);
}

cl_int clUnloadCompiler() {
  // From here on the functions have an ApiEntry and log the call with its arguments before they
  // answer; those above report the refusal alone.
  constexpr ApiEntry kEntry{"clUnloadCompiler", " %s()\n", "cl_int clUnloadCompiler()"};
  kEntry.logEntry();
  return refuse(CL_INVALID_OPERATION, "%s: clUnloadCompiler API not supported \n", kEntry.signature());
}

void* clGetExtensionFunctionAddress(const char* function) {
  constexpr ApiEntry kEntry{"clGetExtensionFunctionAddress", " %s(%s)\n",
                            "void *clGetExtensionFunctionAddress(const char *)"};
  // The name is printed with %s, which reads through its pointer, so it goes through printable
  // first.
  kEntry.logEntry(printable(function));
  // There is no errcodeRet parameter, hence the nullptr: the caller sees just the returned
  // pointer, and the reason is found in the log alone.
  return noObject(nullptr, unsupported(kEntry.signature()));
}

void* clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char* function) {
  constexpr ApiEntry kEntry{"clGetExtensionFunctionAddressForPlatform", " %s(%p, %s)\n",
                            "void *clGetExtensionFunctionAddressForPlatform(cl_platform_id, const char *)"};
  // The platform is logged but has no influence on the outcome: whatever the platform and name,
  // the answer is the same.
  kEntry.logEntry(platform, printable(function));
  return noObject(nullptr, unsupported(kEntry.signature()));
}

cl_int clSetProfilingBufferSizeQBX(cl_device_id device, cl_uint type, cl_uint size) {
  constexpr ApiEntry kEntry{"clSetProfilingBufferSizeQBX", " %s(%p, 0x%x, %u)\n",
                            "cl_int clSetProfilingBufferSizeQBX(cl_device_id, cl_uint, cl_uint)"};
  kEntry.logEntry(device, type, size);
  RT_WARNING("Not supported API %s\n", kEntry.name());
  // The one function here that reports success: the size isn't applied, and the warning in the log
  // is the sole sign of it. An application that checks the code carries on as usual.
  return CL_SUCCESS;
}
