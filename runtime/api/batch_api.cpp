#include "api/api_entry.h"
#include "api/work_descs.h"
#include "batch/batch.h"

cl_batch_qbx clCreateBatchQBX(cl_context context, cl_device_id device, const char* name, const cl_batch_desc_qbx* desc,
                              cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchQBX", " %s(%p, %p, %s, %p, %p)\n",
      "cl_batch_qbx clCreateBatchQBX(cl_context, cl_device_id, const char *, const cl_batch_desc_qbx *, cl_int "
      "*)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatch::create(context, device, name, desc, err); }, context, device,
      printable(name), desc, errcodeRet);
}

cl_int clRetainBatchQBX(cl_batch_qbx batch) {
  constexpr ApiEntry kEntry{"clRetainBatchQBX", " %s(%p)\n", "cl_int clRetainBatchQBX(cl_batch_qbx)"};
  return kEntry.call([&] { return rtBatchBase::retain(batch); }, batch);
}

cl_int clReleaseBatchQBX(cl_batch_qbx batch) {
  constexpr ApiEntry kEntry{"clReleaseBatchQBX", " %s(%p)\n", "cl_int clReleaseBatchQBX(cl_batch_qbx)"};
  return kEntry.call([&] { return rtBatchBase::release(batch); }, batch);
}

cl_int clBatchNDRangeKernelQBX(cl_batch_qbx batch, cl_kernel kernel, cl_uint workDim, const size_t* globalOffset,
                               const size_t* globalSize, const size_t* localSize, cl_uint numEvents,
                               const cl_batch_event_qbx* waitList, cl_batch_event_qbx* event, const char* name) {
  constexpr ApiEntry kEntry{
      "clBatchNDRangeKernelQBX", " %s(%p, %p, %u, %p, %p, %p, %u, %p, %p, %s)\n",
      "cl_int clBatchNDRangeKernelQBX(cl_batch_qbx, cl_kernel, cl_uint, const size_t *, const size_t *, const "
      "size_t *, cl_uint, const cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)"};
  return kEntry.call(
      [&] {
        return rtBatchBase::with(batch, &rtBatch::addNDRangeKernelCommand, kernel,
                                 rtNDRange{workDim, globalOffset, globalSize, localSize},
                                 rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, kernel, workDim, globalOffset, globalSize, localSize, numEvents, waitList, event, printable(name));
}

cl_int ciBatchNDRangeKernelQBX(cl_batch_qbx batch, cl_kernel kernel, cl_uint workDim, const size_t* numGroups,
                               cl_uint numEvents, const cl_batch_event_qbx* waitList, cl_batch_event_qbx* event,
                               const char* name) {
  constexpr ApiEntry kEntry{
      "ciBatchNDRangeKernelQBX", " %s(%p, %p, %u, %p, %u, %p, %p, %s)\n",
      "cl_int ciBatchNDRangeKernelQBX(cl_batch_qbx, cl_kernel, cl_uint, const size_t *, cl_uint, const "
      "cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)"};
  return kEntry.call(
      [&] {
        return rtBatchBase::with(batch, &rtBatch::addNDRangeKernelCommand, kernel, GroupCountRange(numGroups).range(),
                                 rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, kernel, workDim, numGroups, numEvents, waitList, event, printable(name));
}

cl_int clBatchCopyBufferQBX(cl_batch_qbx batch, cl_mem src, cl_mem dst, size_t srcOffset, size_t dstOffset, size_t size,
                            cl_uint numEvents, const cl_batch_event_qbx* waitList, cl_batch_event_qbx* event,
                            const char* name) {
  constexpr ApiEntry kEntry{
      "clBatchCopyBufferQBX", " %s(%p, %p, %p, %zu, %zu, %zu, %u, %p, %p, %s)\n",
      "cl_int clBatchCopyBufferQBX(cl_batch_qbx, cl_mem, cl_mem, size_t, size_t, size_t, cl_uint, const "
      "cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)"};
  const auto desc = copyDesc(src, dst, srcOffset, dstOffset, size);
  return kEntry.call(
      [&] {
        return rtBatch::addCopyCommand(rtBatchBase::get<rtBatch>(batch), CL_COMMAND_COPY_BUFFER, &desc,
                                       rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, src, dst, srcOffset, dstOffset, size, numEvents, waitList, event, printable(name));
}

cl_int clBatchCopyBufferRectQBX(cl_batch_qbx batch, cl_mem src, cl_mem dst, const size_t* srcOrigin,
                                const size_t* dstOrigin, const size_t* region, size_t srcRowPitch, size_t srcSlicePitch,
                                size_t dstRowPitch, size_t dstSlicePitch, cl_uint numEvents,
                                const cl_batch_event_qbx* waitList, cl_batch_event_qbx* event, const char* name) {
  constexpr ApiEntry kEntry{
      "clBatchCopyBufferRectQBX", " %s(%p, %p, %p, %p, %p, %p, %zu, %zu, %zu, %zu, %u, %p, %p, %s)\n",
      "cl_int clBatchCopyBufferRectQBX(cl_batch_qbx, cl_mem, cl_mem, const size_t *, const size_t *, const "
      "size_t *, size_t, size_t, size_t, size_t, cl_uint, const cl_batch_event_qbx *, cl_batch_event_qbx *, "
      "const char *)"};
  const auto desc =
      rectCopyDesc(src, dst, srcOrigin, dstOrigin, region, srcRowPitch, srcSlicePitch, dstRowPitch, dstSlicePitch);
  return kEntry.call(
      [&] {
        return rtBatch::addCopyCommand(rtBatchBase::get<rtBatch>(batch), CL_COMMAND_COPY_BUFFER_RECT, &desc,
                                       rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, src, dst, srcOrigin, dstOrigin, region, srcRowPitch, srcSlicePitch, dstRowPitch, dstSlicePitch, numEvents,
      waitList, event, printable(name));
}

cl_int clBatchFillBufferQBX(cl_batch_qbx batch, cl_mem buffer, const void* pattern, size_t patternSize, size_t offset,
                            size_t size, cl_uint numEvents, const cl_batch_event_qbx* waitList,
                            cl_batch_event_qbx* event, const char* name) {
  constexpr ApiEntry kEntry{
      "clBatchFillBufferQBX", " %s(%p, %p, %p, %zu, %zu, %zu, %u, %p, %p, %s)\n",
      "cl_int clBatchFillBufferQBX(cl_batch_qbx, cl_mem, const void *, size_t, size_t, size_t, cl_uint, const "
      "cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)"};
  const auto desc = fillDesc(buffer, pattern, patternSize, offset, size);
  return kEntry.call(
      [&] {
        return rtBatch::addCopyCommand(rtBatchBase::get<rtBatch>(batch), CL_COMMAND_FILL_BUFFER, &desc,
                                       rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, buffer, pattern, patternSize, offset, size, numEvents, waitList, event, printable(name));
}

cl_int clBatchCopyBufferAdvanceQBX(cl_batch_qbx batch, cl_command_type type, const void* desc, cl_uint numEvents,
                                   const cl_batch_event_qbx* waitList, cl_batch_event_qbx* event, const char* name) {
  constexpr ApiEntry kEntry{
      "clBatchCopyBufferAdvanceQBX", " %s(%p, 0x%x, %p, %u, %p, %p, %s)\n",
      "cl_int clBatchCopyBufferAdvanceQBX(cl_batch_qbx, cl_command_type, const void *, cl_uint, const "
      "cl_batch_event_qbx *, cl_batch_event_qbx *, const char *)"};
  return kEntry.call(
      [&] {
        return rtBatch::addCopyCommand(rtBatchBase::get<rtBatch>(batch), type, desc,
                                       rtRecordArgs{numEvents, waitList, event, name});
      },
      batch, type, desc, numEvents, waitList, event, printable(name));
}

cl_int clFinalizeBatchQBX(cl_batch_qbx batch) {
  constexpr ApiEntry kEntry{"clFinalizeBatchQBX", " %s(%p)\n", "cl_int clFinalizeBatchQBX(cl_batch_qbx)"};
  return kEntry.call([&] { return rtBatchBase::with(batch, &rtBatch::finalize); }, batch);
}

cl_int clSetBatchArgQBX(cl_batch_qbx batch, cl_uint index, size_t size, const void* value) {
  constexpr ApiEntry kEntry{"clSetBatchArgQBX", " %s(%p, %u, %zu, %p)\n",
                            "cl_int clSetBatchArgQBX(cl_batch_qbx, cl_uint, size_t, const void *)"};
  return kEntry.call([&] { return rtBatchBase::with(batch, &rtBatchBase::setArg, index, size, value); }, batch, index,
                     size, value);
}

cl_int clGetBatchInfoQBX(cl_batch_qbx batch, cl_batch_info_qbx param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetBatchInfoQBX", " %s(%p, 0x%x, %zu, %p, %p)\n",
                            "cl_int clGetBatchInfoQBX(cl_batch_qbx, cl_batch_info_qbx, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtBatchBase::with(batch, &rtBatchBase::getInfo, param, QueryReply{size, value, sizeRet});
      },
      batch, param, size, value, sizeRet);
}

cl_int clSetBatchPropertyQBX(cl_batch_qbx batch, cl_batch_property_type type, cl_ulong value) {
  constexpr ApiEntry kEntry{
      "clSetBatchPropertyQBX", " %s(%p, %u, %zu)\n",
      "cl_int clSetBatchPropertyQBX(const cl_batch_qbx, const cl_batch_property_type, const cl_ulong)"};
  return kEntry.call([&] { return rtBatchBase::with(batch, &rtBatchBase::setProperty, type, value); }, batch, type,
                     value);
}
