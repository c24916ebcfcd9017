#include "api/api_entry.h"
#include "api/work_descs.h"
#include "batch/ndrange_cmd.h"
#include "queue/command_queue.h"

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint workDim, const size_t* globalOffset,
                              const size_t* globalSize, const size_t* localSize, cl_uint numEvents,
                              const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueNDRangeKernel", " %s(%p, %p, %u, %p, %p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueNDRangeKernel(cl_command_queue, cl_kernel, cl_uint, const size_t *, const size_t *, "
      "const size_t *, cl_uint, const cl_event *, cl_event *)"};
  return kEntry.call(
      [&] {
        return rtBatchNDRangeCmd::enqueue(queue, kernel, rtNDRange{workDim, globalOffset, globalSize, localSize},
                                          {numEvents, waitList, event}, nullptr);
      },
      queue, kernel, workDim, globalOffset, globalSize, localSize, numEvents, waitList, event);
}

cl_int clEnqueueNDRangeKernelWithSuffixQBX(cl_command_queue queue, cl_kernel kernel, cl_uint workDim,
                                           const size_t* globalOffset, const size_t* globalSize,
                                           const size_t* localSize, cl_uint numEvents, const cl_event* waitList,
                                           cl_event* event, const char* suffix) {
  constexpr ApiEntry kEntry{
      "clEnqueueNDRangeKernelWithSuffixQBX", " %s(%p, %p, %u, %p, %p, %p, %u, %p, %p, %s)\n",
      "cl_int clEnqueueNDRangeKernelWithSuffixQBX(cl_command_queue, cl_kernel, cl_uint, const size_t *, const "
      "size_t *, const size_t *, cl_uint, const cl_event *, cl_event *, const char *)"};
  return kEntry.call(
      [&] {
        return rtBatchNDRangeCmd::enqueue(queue, kernel, rtNDRange{workDim, globalOffset, globalSize, localSize},
                                          {numEvents, waitList, event}, suffix);
      },
      queue, kernel, workDim, globalOffset, globalSize, localSize, numEvents, waitList, event, printable(suffix));
}

cl_int clEnqueueTask(cl_command_queue queue, cl_kernel kernel, cl_uint numEvents, const cl_event* waitList,
                     cl_event* event) {
  constexpr ApiEntry kEntry{"clEnqueueTask", " %s(%p, %p, %u, %p, %p)\n",
                            "cl_int clEnqueueTask(cl_command_queue, cl_kernel, cl_uint, const cl_event *, cl_event *)"};
  const size_t one = 1;
  return kEntry.call(
      [&] {
        return rtBatchNDRangeCmd::enqueue(queue, kernel, rtNDRange{1, nullptr, &one, &one},
                                          {numEvents, waitList, event}, nullptr);
      },
      queue, kernel, numEvents, waitList, event);
}

cl_int ciEnqueueNDRangeKernelQBX(cl_command_queue queue, cl_kernel kernel, cl_uint workDim, const size_t* numGroups,
                                 cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "ciEnqueueNDRangeKernelQBX", " %s(%p, %p, %u, %p, %u, %p, %p)\n",
      "cl_int ciEnqueueNDRangeKernelQBX(cl_command_queue, cl_kernel, cl_uint, const size_t *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return kEntry.call(
      [&] {
        return rtBatchNDRangeCmd::enqueue(queue, kernel, GroupCountRange(numGroups).range(),
                                          {numEvents, waitList, event}, nullptr);
      },
      queue, kernel, workDim, numGroups, numEvents, waitList, event);
}
