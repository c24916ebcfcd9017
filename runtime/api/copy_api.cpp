#include "api/api_entry.h"
#include "api/work_descs.h"
#include "batch/copy_cmd.h"
#include "queue/command_queue.h"

namespace {

cl_int enqueueCopy(const ApiEntry& entry, cl_command_type type, cl_command_queue queue, const void* desc,
                   const rtEnqueueArgs& args) {
  return entry.call([&] { rtBatchCopyCmd::enqueue(queue, desc, type, args); }, queue, desc, args.numEvents,
                    args.waitList, args.event);
}

}  // namespace

cl_int clEnqueueCopyBuffer(cl_command_queue queue, cl_mem src, cl_mem dst, size_t srcOffset, size_t dstOffset,
                           size_t size, cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBuffer", " %s(%p, %p, %p, %zu, %zu, %zu, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBuffer(cl_command_queue, cl_mem, cl_mem, size_t, size_t, size_t, cl_uint, const "
      "cl_event *, cl_event *)"};
  const auto desc = copyDesc(src, dst, srcOffset, dstOffset, size);
  return kEntry.call(
      [&] {
        return rtBatchCopyCmd::enqueue(queue, &desc, CL_COMMAND_COPY_BUFFER, {numEvents, waitList, event});
      },
      queue, src, dst, srcOffset, dstOffset, size, numEvents, waitList, event);
}

cl_int clEnqueueCopyBufferRect(cl_command_queue queue, cl_mem src, cl_mem dst, const size_t* srcOrigin,
                               const size_t* dstOrigin, const size_t* region, size_t srcRowPitch, size_t srcSlicePitch,
                               size_t dstRowPitch, size_t dstSlicePitch, cl_uint numEvents, const cl_event* waitList,
                               cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferRect", " %s(%p, %p, %p, %p, %p, %p, %zu, %zu, %zu, %zu, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferRect(cl_command_queue, cl_mem, cl_mem, const size_t *, const size_t *, const "
      "size_t *, size_t, size_t, size_t, size_t, cl_uint, const cl_event *, cl_event *)"};
  const auto desc =
      rectCopyDesc(src, dst, srcOrigin, dstOrigin, region, srcRowPitch, srcSlicePitch, dstRowPitch, dstSlicePitch);
  return kEntry.call(
      [&] {
        return rtBatchCopyCmd::enqueue(queue, &desc, CL_COMMAND_COPY_BUFFER_RECT, {numEvents, waitList, event});
      },
      queue, src, dst, srcOrigin, dstOrigin, region, srcRowPitch, srcSlicePitch, dstRowPitch, dstSlicePitch, numEvents,
      waitList, event);
}

cl_int clEnqueueFillBuffer(cl_command_queue queue, cl_mem buffer, const void* pattern, size_t patternSize,
                           size_t offset, size_t size, cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueFillBuffer", " %s(%p, %p, %p, %zu, %zu, %zu, %u, %p, %p)\n",
      "cl_int clEnqueueFillBuffer(cl_command_queue, cl_mem, const void *, size_t, size_t, size_t, cl_uint, "
      "const cl_event *, cl_event *)"};
  const auto desc = fillDesc(buffer, pattern, patternSize, offset, size);
  return kEntry.call(
      [&] {
        return rtBatchCopyCmd::enqueue(queue, &desc, CL_COMMAND_FILL_BUFFER, {numEvents, waitList, event});
      },
      queue, buffer, pattern, patternSize, offset, size, numEvents, waitList, event);
}

cl_int clEnqueueCopyBufferColorCVTQBX(cl_command_queue queue, cl_copy_buffer_colorcvt_desc_qbx* desc, cl_uint numEvents,
                                      const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferColorCVTQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferColorCVTQBX(cl_command_queue, cl_copy_buffer_colorcvt_desc_qbx *, cl_uint, "
      "const cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_COLORCVT_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferColorCVTAdvanceQBX(cl_command_queue queue, cl_copy_buffer_colorcvt_adv_desc_qbx* desc,
                                             cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferColorCVTAdvanceQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferColorCVTAdvanceQBX(cl_command_queue, cl_copy_buffer_colorcvt_adv_desc_qbx *, "
      "cl_uint, const cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferRotateQBX(cl_command_queue queue, cl_copy_buffer_rotate_desc_qbx* desc, cl_uint numEvents,
                                    const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferRotateQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferRotateQBX(cl_command_queue, cl_copy_buffer_rotate_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_ROTATE_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferFlipQBX(cl_command_queue queue, cl_copy_buffer_flip_desc_qbx* desc, cl_uint numEvents,
                                  const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferFlipQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferFlipQBX(cl_command_queue, cl_copy_buffer_flip_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_FLIP_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferSplitQBX(cl_command_queue queue, cl_copy_buffer_split_desc_qbx* desc, cl_uint numEvents,
                                   const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferSplitQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferSplitQBX(cl_command_queue, cl_copy_buffer_split_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_SPLIT_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferMergeQBX(cl_command_queue queue, cl_copy_buffer_merge_desc_qbx* desc, cl_uint numEvents,
                                   const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferMergeQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferMergeQBX(cl_command_queue, cl_copy_buffer_merge_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_MERGE_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferFmtCVTQBX(cl_command_queue queue, cl_copy_buffer_fmtcvt_desc_qbx* desc, cl_uint numEvents,
                                    const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferFmtCVTQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferFmtCVTQBX(cl_command_queue, cl_copy_buffer_fmtcvt_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferSwapQBX(cl_command_queue queue, cl_copy_buffer_swap_desc_qbx* desc, cl_uint numEvents,
                                  const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferSwapQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferSwapQBX(cl_command_queue, cl_copy_buffer_swap_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_SWAP_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferPadQBX(cl_command_queue queue, cl_copy_buffer_pad_desc_qbx* desc, cl_uint numEvents,
                                 const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferPadQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferPadQBX(cl_command_queue, cl_copy_buffer_pad_desc_qbx *, cl_uint, const "
      "cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_PAD_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferTransposeQBX(cl_command_queue queue, cl_copy_buffer_transpose_desc_qbx* desc,
                                       cl_uint numEvents, const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferTransposeQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferTransposeQBX(cl_command_queue, cl_copy_buffer_transpose_desc_qbx *, cl_uint, "
      "const cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX, queue, desc, {numEvents, waitList, event});
}

cl_int clEnqueueCopyBufferUserDefQBX(cl_command_queue queue, cl_copy_buffer_userdef_desc_qbx* desc, cl_uint numEvents,
                                     const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueCopyBufferUserDefQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueCopyBufferUserDefQBX(cl_command_queue, cl_copy_buffer_userdef_desc_qbx *, cl_uint, const"
      " cl_event *, cl_event *)"};
  return enqueueCopy(kEntry, CL_COMMAND_COPY_BUFFER_USERDEF_QBX, queue, desc, {numEvents, waitList, event});
}
