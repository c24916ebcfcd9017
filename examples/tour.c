/* The samples of docs/guide.md, put together into a program that checks their results. */
#include <CL/cl_ext_qbx.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { SIZE = 256 };

/* The steps below share these, and main sets the context, device and queue before it calls any of
   them. */
static cl_device_id device;
static cl_context context;
static cl_command_queue queue;
static cl_int err;

static void check(cl_int code) {
  if (code == CL_SUCCESS) return;
  fprintf(stderr, "OpenCL error %d\n", code);
  exit(EXIT_FAILURE);
}

static void fill(cl_mem buffer, char letter) {
  /* This only enqueues the fill. OpenCL copies the pattern during the call, so the address of a
     parameter will do. */
  check(clEnqueueFillBuffer(queue, buffer, &letter, 1, 0, SIZE, 0, NULL, NULL));
}

static void expect(cl_mem buffer, char letter, const char* step) {
  char found[SIZE], wanted[SIZE];
  memset(wanted, letter, SIZE);
  /* On the in-order queue this blocking read also waits for the step's own work, which the step
     itself only enqueues. */
  check(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, SIZE, found, 0, NULL, NULL));
  const int right = memcmp(found, wanted, SIZE) == 0;
  printf("%-12s %s\n", step, right ? "right" : "WRONG");
  if (!right) exit(EXIT_FAILURE);
}

static cl_batch_qbx record(cl_mem in, cl_mem tile, cl_mem out) {
  /* With this flag, only the wait list keeps the store from reading the tile before the load has
     filled it. */
  const cl_batch_desc_qbx desc = {CL_BATCH_OUT_OF_ORDER_EXEC_QBX};
  cl_batch_qbx batch = clCreateBatchQBX(context, device, "through L1", &desc, &err);
  cl_batch_event_qbx loaded;
  check(clBatchCopyBufferQBX(batch, in, tile, 0, 0, SIZE, 0, NULL, &loaded, "load"));
  check(clBatchCopyBufferQBX(batch, tile, out, 0, 0, SIZE, 1, &loaded, NULL, "store"));
  /* The store has recorded its dependency by now, so the event can go even before finalisation. */
  check(clReleaseBatchEventQBX(loaded));
  check(clFinalizeBatchQBX(batch));
  return batch;
}

static void replay(cl_batch_qbx batch, cl_mem other) {
  /* The setting stays with the batch, so instances added to a group later start out writing to
     other as well. */
  check(clSetBatchArgQBX(batch, 1, sizeof(cl_mem), &other)); /* "out" */
  check(clEnqueueBatchQBX(queue, batch, 0, NULL, NULL));
}

static void run_twice_in_a_group(cl_batch_qbx batch, cl_mem other, cl_mem out) {
  cl_batch_group_qbx group = clCreateBatchGroupQBX(context, "twice", NULL, &err);
  cl_batch_group_event_qbx first, second;
  check(clAddBatchToBatchGroupQBX(group, batch, 0, NULL, &first));
  /* The first instance keeps the batch's present arguments and copies in to other, as replay left
     them. The second is set below to copy other to out, so it must wait for the first. */
  check(clAddBatchToBatchGroupQBX(group, batch, 1, &first, &second));
  check(clFinalizeBatchGroupQBX(group));

  check(clSetBatchGroupArgQBX(group, second, 0, sizeof(cl_mem), &other));
  check(clSetBatchGroupArgQBX(group, second, 1, sizeof(cl_mem), &out));
  check(clEnqueueBatchGroupQBX(queue, group, 0, NULL, NULL));

  check(clReleaseBatchGroupEventQBX(first));
  check(clReleaseBatchGroupEventQBX(second));
  check(clReleaseBatchGroupQBX(group));
}

static void hand_over(cl_mem in, cl_mem out) {
  /* Without the shared flag each batch would have TCM bytes of its own, and the consumer would not
     see what the producer wrote. */
  const cl_mem_flags shared = CL_MEM_READ_WRITE | CL_MEM_ALLOC_ON_NXU_TCM_QBX | CL_MEM_ATTR_SHARED_QBX;
  cl_mem mailbox = clCreateBufferQBX(context, shared, SIZE, NULL, &err, "mailbox");
  cl_batch_qbx producer = clCreateBatchQBX(context, device, "producer", NULL, &err);
  cl_batch_qbx consumer = clCreateBatchQBX(context, device, "consumer", NULL, &err);

  cl_batch_event_qbx sent;
  check(clBatchCopyBufferQBX(producer, in, mailbox, 0, 0, SIZE, 0, NULL, &sent, NULL));
  check(clBatchCopyBufferQBX(consumer, mailbox, out, 0, 0, SIZE, 1, &sent, NULL, NULL)); /* makes a semaphore */
  /* Finalisation waits until here because the semaphore must be linked while both batches are
     still recording. */
  check(clFinalizeBatchQBX(producer));
  check(clFinalizeBatchQBX(consumer));

  cl_batch_group_qbx pair = clCreateBatchGroupQBX(context, "pair", NULL, &err);
  /* No wait list orders the two: they run side by side, and the semaphore holds back the
     consumer's copy. */
  check(clAddBatchToBatchGroupQBX(pair, producer, 0, NULL, NULL));
  check(clAddBatchToBatchGroupQBX(pair, consumer, 0, NULL, NULL));
  check(clFinalizeBatchGroupQBX(pair));
  check(clEnqueueBatchGroupQBX(queue, pair, 0, NULL, NULL));

  check(clReleaseBatchGroupQBX(pair));
  check(clReleaseBatchEventQBX(sent));
  check(clReleaseBatchQBX(consumer));
  check(clReleaseBatchQBX(producer));
  check(clReleaseMemObject(mailbox));
}

static void save_and_load(cl_batch_qbx batch, cl_mem in, cl_mem out) {
  size_t size;
  check(clGetBatchInfoQBX(batch, CL_BATCH_BINARY_QBX, 0, NULL, &size));
  char* binary = malloc(size);
  check(clGetBatchInfoQBX(batch, CL_BATCH_BINARY_QBX, size, binary, NULL));

  cl_batch_qbx saved = clCreateBatchWithBinaryQBX(context, size, binary, "saved", &err);
  /* The new batch has its own copy of the bytes. */
  free(binary);
  /* A loaded batch does not bring its argument buffers along, so both must be set before the run. */
  check(clSetBatchArgQBX(saved, 0, sizeof(cl_mem), &in));
  check(clSetBatchArgQBX(saved, 1, sizeof(cl_mem), &out));
  check(clEnqueueBatchQBX(queue, saved, 0, NULL, NULL));

  check(clReleaseBatchQBX(saved));
}

int main(void) {
  context = clCreateContextFromType(NULL, CL_DEVICE_TYPE_ACCELERATOR, NULL, NULL, &err);
  check(clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof device, &device, NULL));
  queue = clCreateCommandQueue(context, device, 0, &err);

  const cl_mem_flags argument = CL_MEM_READ_WRITE | CL_MEM_BATCH_INPUT_OUTPUT_QBX;
  cl_mem in = clCreateBufferQBX(context, argument, SIZE, NULL, &err, "in");
  cl_mem out = clCreateBufferQBX(context, argument, SIZE, NULL, &err, "out");
  cl_mem tile = clCreateBufferQBX(context, CL_MEM_READ_WRITE | CL_MEM_ALLOC_ON_ZVEC_L1_QBX, SIZE, NULL, &err, "tile");
  /* This one is never recorded in the batch and only replaces a recorded buffer, so it needs no
     argument flag. */
  cl_mem other = clCreateBuffer(context, CL_MEM_READ_WRITE, SIZE, NULL, &err);
  cl_batch_qbx batch = record(in, tile, out);

  /* Each step gets a new letter, so what an earlier step left in a buffer cannot pass for its
     result. */
  fill(in, 'a');
  replay(batch, other);
  expect(other, 'a', "batch");
  fill(in, 'b');
  run_twice_in_a_group(batch, other, out);
  expect(out, 'b', "group");
  fill(in, 'c');
  hand_over(in, out);
  expect(out, 'c', "semaphore");
  fill(in, 'd');
  save_and_load(batch, in, out);
  expect(out, 'd', "binary");

  check(clReleaseBatchQBX(batch));
  const cl_mem buffers[] = {in, out, tile, other};
  for (size_t i = 0; i < sizeof buffers / sizeof buffers[0]; ++i) check(clReleaseMemObject(buffers[i]));
  check(clReleaseCommandQueue(queue));
  check(clReleaseContext(context));
  return EXIT_SUCCESS;
}
