#include "api/api_entry.h"
#include "queue/host_commands.h"
#include "queue/rect_commands.h"

cl_int clEnqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                           void* ptr, cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueReadBuffer", " %s(%p, %p, %d, %zu, %zu, %p, %u, %p, %p)\n",
      "cl_int clEnqueueReadBuffer(cl_command_queue, cl_mem, cl_bool, size_t, size_t, void *, cl_uint, "
      "const cl_event *, cl_event *)"};
  const rtEnqueueArgs args{numEvents, waitList, event, blocking != CL_FALSE};
  return kEntry.call([&] { return rtReadBufferCmd::enqueue(queue, buffer, offset, size, ptr, args); }, queue, buffer,
                     blocking, offset, size, ptr, numEvents, waitList, event);
}

cl_int clEnqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                            const void* ptr, cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueWriteBuffer", " %s(%p, %p, %d, %zu, %zu, %p, %u, %p, %p)\n",
      "cl_int clEnqueueWriteBuffer(cl_command_queue, cl_mem, cl_bool, size_t, size_t, const void *, cl_uint, "
      "const cl_event *, cl_event *)"};
  const rtEnqueueArgs args{numEvents, waitList, event, blocking != CL_FALSE};
  return kEntry.call([&] { return rtWriteBufferCmd::enqueue(queue, buffer, offset, size, ptr, args); }, queue, buffer,
                     blocking, offset, size, ptr, numEvents, waitList, event);
}

cl_int clEnqueueReadBufferRect(cl_command_queue queue, cl_mem buffer, cl_bool blocking, const size_t* bufferOrigin,
                               const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                               size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, void* ptr,
                               cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueReadBufferRect", " %s(%p, %p, %d, %p, %p, %p, %zu, %zu, %zu, %zu, %p, %u, %p, %p)\n",
      "cl_int clEnqueueReadBufferRect(cl_command_queue, cl_mem, cl_bool, const size_t *, const size_t *, "
      "const size_t *, size_t, size_t, size_t, size_t, void *, cl_uint, const cl_event *, cl_event *)"};
  const rtRectArgs rect{bufferOrigin,     hostOrigin,   region,        bufferRowPitch,
                        bufferSlicePitch, hostRowPitch, hostSlicePitch};
  const rtEnqueueArgs args{numEvents, waitList, event, blocking != CL_FALSE};
  return kEntry.call([&] { return rtReadBufferRectCmd::enqueue(queue, buffer, rect, ptr, args); }, queue, buffer,
                     blocking, bufferOrigin, hostOrigin, region, bufferRowPitch, bufferSlicePitch, hostRowPitch,
                     hostSlicePitch, ptr, numEvents, waitList, event);
}

cl_int clEnqueueWriteBufferRect(cl_command_queue queue, cl_mem buffer, cl_bool blocking, const size_t* bufferOrigin,
                                const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                                size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, const void* ptr,
                                cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueWriteBufferRect", " %s(%p, %p, %d, %p, %p, %p, %zu, %zu, %zu, %zu, %p, %u, %p, %p)\n",
      "cl_int clEnqueueWriteBufferRect(cl_command_queue, cl_mem, cl_bool, const size_t *, const size_t *, "
      "const size_t *, size_t, size_t, size_t, size_t, const void *, cl_uint, const cl_event *, cl_event *)"};
  const rtRectArgs rect{bufferOrigin,     hostOrigin,   region,        bufferRowPitch,
                        bufferSlicePitch, hostRowPitch, hostSlicePitch};
  const rtEnqueueArgs args{numEvents, waitList, event, blocking != CL_FALSE};
  return kEntry.call([&] { return rtWriteBufferRectCmd::enqueue(queue, buffer, rect, ptr, args); }, queue, buffer,
                     blocking, bufferOrigin, hostOrigin, region, bufferRowPitch, bufferSlicePitch, hostRowPitch,
                     hostSlicePitch, ptr, numEvents, waitList, event);
}

void* clEnqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                         size_t size, cl_uint numEvents, const cl_event* waitList, cl_event* event,
                         cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clEnqueueMapBuffer", " %s(%p, %p, %d, 0x%lx, %zu, %zu, %u, %p, %p, %p)\n",
      "void *clEnqueueMapBuffer(cl_command_queue, cl_mem, cl_bool, cl_map_flags, size_t, size_t, cl_uint, "
      "const cl_event *, cl_event *, cl_int *)"};
  const rtEnqueueArgs args{numEvents, waitList, event, blocking != CL_FALSE};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtMapBufferCmd::enqueue(queue, buffer, flags, offset, size, args, err); },
      queue, buffer, blocking, flags, offset, size, numEvents, waitList, event, errcodeRet);
}

cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem buffer, void* mapped, cl_uint numEvents,
                               const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueUnmapMemObject", " %s(%p, %p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueUnmapMemObject(cl_command_queue, cl_mem, void *, cl_uint, const cl_event *, cl_event *)"};
  const rtEnqueueArgs args{numEvents, waitList, event};
  return kEntry.call([&] { return rtUnmapMemobjCmd::enqueue(queue, buffer, mapped, args); }, queue, buffer, mapped,
                     numEvents, waitList, event);
}

cl_int clEnqueueMarkerWithWaitList(cl_command_queue queue, cl_uint numEvents, const cl_event* waitList,
                                   cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueMarkerWithWaitList", " %s(%p, %u, %p, %p)\n",
      "cl_int clEnqueueMarkerWithWaitList(cl_command_queue, cl_uint, const cl_event *, cl_event *)"};
  const rtEnqueueArgs args{numEvents, waitList, event};
  return kEntry.call([&] { return rtMarkerCmd::enqueue(queue, args); }, queue, numEvents, waitList, event);
}

cl_int clEnqueueBarrierWithWaitList(cl_command_queue queue, cl_uint numEvents, const cl_event* waitList,
                                    cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueBarrierWithWaitList", " %s(%p, %u, %p, %p)\n",
      "cl_int clEnqueueBarrierWithWaitList(cl_command_queue, cl_uint, const cl_event *, cl_event *)"};
  const rtEnqueueArgs args{numEvents, waitList, event};
  return kEntry.call([&] { return rtBarrierCmd::enqueue(queue, args); }, queue, numEvents, waitList, event);
}
