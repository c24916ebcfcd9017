/* The smallest complete program: records a copy once, and runs it on two different buffers. */
#include <CL/cl_ext_qbx.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void check(cl_int err) {
  if (err == CL_SUCCESS) return;
  fprintf(stderr, "OpenCL error %d\n", err);
  exit(EXIT_FAILURE);
}

int main(void) {
  /* Both arrays are 16 bytes long with zeros after the text, so whole arrays can be copied and
     compared. */
  char texts[2][16] = {"hello, ZVEC", "and once more"};
  const size_t size = sizeof texts[0];
  /* The batch flag makes a recorded input into an argument. The output lacks it, so the batch
     keeps writing to that one buffer. */
  const cl_mem_flags argument = CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR | CL_MEM_BATCH_INPUT_OUTPUT_QBX;
  cl_int err;

  cl_platform_id platform;
  cl_device_id device;
  check(clGetPlatformIDs(1, &platform, NULL));
  check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ACCELERATOR, 1, &device, NULL));
  cl_context context = clCreateContext(NULL, 1, &device, NULL, NULL, &err);
  check(err);
  cl_command_queue queue = clCreateCommandQueue(context, device, 0, &err);
  check(err);

  cl_mem inputs[2];
  for (int i = 0; i < 2; ++i) {
    inputs[i] = clCreateBuffer(context, argument, size, texts[i], &err);
    check(err);
  }
  cl_mem output = clCreateBuffer(context, CL_MEM_READ_WRITE, size, NULL, &err);
  check(err);

  cl_batch_qbx batch = clCreateBatchQBX(context, device, "copy", NULL, &err);
  check(err);
  /* Only inputs[0] is recorded. It becomes argument 0 when the batch is finalised, which must come
     before the first run. */
  check(clBatchCopyBufferQBX(batch, inputs[0], output, 0, 0, size, 0, NULL, NULL, NULL));
  check(clFinalizeBatchQBX(batch));

  for (int i = 0; i < 2; ++i) {
    char result[sizeof texts[0]];
    /* The first pass sets the buffer that was recorded anyway. The second puts inputs[1] in its
       place without a new recording. */
    check(clSetBatchArgQBX(batch, 0, sizeof(cl_mem), &inputs[i]));
    check(clEnqueueBatchQBX(queue, batch, 0, NULL, NULL));
    /* The queue is in-order and the read blocks, so the result is there before the next run
       overwrites output. */
    check(clEnqueueReadBuffer(queue, output, CL_TRUE, 0, size, result, 0, NULL, NULL));
    if (memcmp(result, texts[i], size) != 0) return EXIT_FAILURE;
    puts(result);
  }

  clReleaseBatchQBX(batch);
  clReleaseMemObject(output);
  clReleaseMemObject(inputs[1]);
  clReleaseMemObject(inputs[0]);
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
  return EXIT_SUCCESS;
}
