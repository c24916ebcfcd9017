/*
 * Exports the command queue functions of OpenCL by forwarding to rtCommandQueue. Creation goes
 * through kEntry.create, since it returns a handle and reports its error by pointer; the others
 * return their status through kEntry.call. The queue handle is passed on as the application gave
 * it, with no check here.
 */
#include "api/api_entry.h"
#include "queue/command_queue.h"

cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                      cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateCommandQueue", " %s(%p, %p, 0x%lx, %p)\n",
      "cl_command_queue clCreateCommandQueue(cl_context, cl_device_id, cl_command_queue_properties, cl_int *)"};
  // rtCommandQueue::create fills err. errcodeRet stands first for the entry to use and last for
  // the log.
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtCommandQueue::create(context, device, properties, err); }, context,
      device, properties, errcodeRet);
}

cl_int clRetainCommandQueue(cl_command_queue queue) {
  constexpr ApiEntry kEntry{"clRetainCommandQueue", " %s(%p)\n", "cl_int clRetainCommandQueue(cl_command_queue)"};
  return kEntry.call([&] { return rtCommandQueue::retain(queue); }, queue);
}

cl_int clReleaseCommandQueue(cl_command_queue queue) {
  constexpr ApiEntry kEntry{"clReleaseCommandQueue", " %s(%p)\n", "cl_int clReleaseCommandQueue(cl_command_queue)"};
  return kEntry.call([&] { return rtCommandQueue::release(queue); }, queue);
}

cl_int clGetCommandQueueInfo(cl_command_queue queue, cl_command_queue_info param, size_t size, void* value,
                             size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetCommandQueueInfo", " %s(%p, 0x%x, %zu, %p, %p)\n",
      "cl_int clGetCommandQueueInfo(cl_command_queue, cl_command_queue_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        // getInfo is a member function, so the queue goes through with, while retain, release,
        // flush and finish are given the handle itself.
        return rtCommandQueue::with(queue, &rtCommandQueue::getInfo, param, QueryReply{size, value, sizeRet});
      },
      queue, param, size, value, sizeRet);
}

cl_int clFlush(cl_command_queue queue) {
  constexpr ApiEntry kEntry{"clFlush", " %s(%p)\n", "cl_int clFlush(cl_command_queue)"};
  return kEntry.call([&] { return rtCommandQueue::flush(queue); }, queue);
}

cl_int clFinish(cl_command_queue queue) {
  constexpr ApiEntry kEntry{"clFinish", " %s(%p)\n", "cl_int clFinish(cl_command_queue)"};
  return kEntry.call([&] { return rtCommandQueue::finish(queue); }, queue);
}
