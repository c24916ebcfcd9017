/*
 * Runs a short client session in plain C, which requires the extension header to compile as C.
 * Each call supplies the handle for the next, from platform to device to context, and the first
 * condition that fails ends the program with exit code 1.
 */
#include <CL/cl_ext_qbx.h>
#include <stdio.h>

#define CHECK(condition)                                                  \
  if (!(condition)) {                                                     \
    fprintf(stderr, "line %d: %s does not hold\n", __LINE__, #condition); \
    return 1;                                                             \
  }

int main(void) {
  cl_platform_id platform;
  cl_device_id device;
  cl_context context;
  /* Starts at 0 so that a query that writes nothing cannot pass for the expected 2. */
  cl_uint threads = 0;
  cl_int err;

  clVersionQBX();
  CHECK(clGetPlatformIDs(1, &platform, NULL) == CL_SUCCESS);
  CHECK(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ACCELERATOR, 1, &device, NULL) == CL_SUCCESS);
  context = clCreateContext(NULL, 1, &device, NULL, NULL, &err);
  CHECK(context != NULL && err == CL_SUCCESS);
  CHECK(clSetContextOptionQBX(context, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 50) == CL_SUCCESS);
  CHECK(clSetThreadPoolSizeQBX(device, CL_THREAD_POOL_COMMAND_QBX, 2) == CL_SUCCESS);
  CHECK(clGetThreadPoolInfoQBX(device, CL_THREAD_POOL_COMMAND_SIZE_QBX, sizeof threads, &threads, NULL) == CL_SUCCESS);
  CHECK(threads == 2);
  CHECK(clReleaseContext(context) == CL_SUCCESS);
  return 0;
}
