/*
 * Copies a box of bytes between a buffer and the caller's memory, row by row. Each enqueue turns
 * the caller's arrays into a Box with settled pitches and refuses bad input, so execute repeats no
 * checks. Both commands share copyRows, which hands each row to a lambda that sets the direction.
 * hasRegion must pass before makeBox, which reads the arrays.
 */
#include "queue/rect_commands.h"

#include "core/helpers.h"

namespace {

enum Axis : rt_size { kX, kY, kZ };

}  // namespace

// The row pitch comes first, because the dense slice is derived from it. A region of {16, 4, 2}
// with both pitches 0 gets 16 and 64. With a row pitch of 32 a dense slice is 128, yet a slice
// pitch of 64 passes as a multiple of 32, while 100 is refused.
bool rtBufferRectCmd::Layout::settlePitches(const Triple& region) {
  if (rowPitch == 0) rowPitch = region[kX];
  if (rowPitch < region[kX]) return false;
  const rt_size denseSlice = region[kY] * rowPitch;
  if (slicePitch == 0) slicePitch = denseSlice;
  // Slices may overlap by whole rows.
  return slicePitch >= denseSlice || slicePitch % rowPitch == 0;
}

// Only the end of the last row must fit, not the padding behind it. Origin {4, 1, 0}, region {8,
// 2, 1} and pitches 16 and 32 end at 4 + 8 + 2 * 16 + 0 * 32 = 44. The region must hold no 0,
// since 1 is subtracted.
bool rtBufferRectCmd::Layout::fitsIn(rt_size size, const Triple& region) const {
  const Checked lastRow = Checked(origin[kY]) + (region[kY] - 1);
  const Checked lastSlice = Checked(origin[kZ]) + (region[kZ] - 1);
  return (Checked(origin[kX]) + region[kX] + lastRow * rowPitch + lastSlice * slicePitch).fitsIn(size);
}

rt_size rtBufferRectCmd::Layout::rowOffset(rt_size row, rt_size slice) const {
  return origin[kX] + (origin[kY] + row) * rowPitch + (origin[kZ] + slice) * slicePitch;
}

bool rtBufferRectCmd::hasRegion(const rtRectArgs& rect) {
  if (rect.bufferOrigin == nullptr || rect.hostOrigin == nullptr || rect.region == nullptr) return false;
  return rect.region[kX] != 0 && rect.region[kY] != 0 && rect.region[kZ] != 0;
}

cl_int rtBufferRectCmd::makeBox(const Target& target, const rtRectArgs& rect, const void* ptr, Box& box) {
  const auto triple = [](const size_t* values) { return Triple{values[kX], values[kY], values[kZ]}; };
  box = {triple(rect.region),
         {triple(rect.bufferOrigin), rect.bufferRowPitch, rect.bufferSlicePitch},
         {triple(rect.hostOrigin), rect.hostRowPitch, rect.hostSlicePitch}};
  if (!box.buffer.settlePitches(box.region) || !box.host.settlePitches(box.region)) return CL_INVALID_VALUE;
  // The host side has no known size, so its extent is the caller's duty.
  if (ptr == nullptr || !box.buffer.fitsIn(target.buffer->size(), box.region)) return CL_INVALID_VALUE;
  return target.checkContext();
}

template <typename CopyRow>
void rtBufferRectCmd::copyRows(CopyRow copyRow) const {
  buffer()->syncFromHost();
  buffer()->invalidate();
  auto* const base = static_cast<rt_uchar*>(buffer()->getVA());
  for (rt_size slice = 0; slice < mBox.region[kZ]; ++slice) {
    for (rt_size row = 0; row < mBox.region[kY]; ++row) {
      copyRow(base + mBox.buffer.rowOffset(row, slice), mBox.host.rowOffset(row, slice), mBox.region[kX]);
    }
  }
}

cl_int rtReadBufferRectCmd::enqueue(cl_command_queue queue, cl_mem buffer, const rtRectArgs& rect, void* ptr,
                                    const rtEnqueueArgs& args) {
  const Target target(queue, buffer);
  if (const cl_int err = target.checkHandles()) return err;
  if (!hasRegion(rect)) return CL_INVALID_VALUE;
  if (const cl_int err = target.checkHostAccess(kHostRead)) return err;
  Box box;
  if (const cl_int err = makeBox(target, rect, ptr, box)) return err;
  // The lambda refers to locals, so it is valid only during this call.
  return target.queue->enqueue(args, [&] { return std::make_shared<rtReadBufferRectCmd>(target, box, ptr); });
}

void rtReadBufferRectCmd::execute() {
  const rtHostPtrLock lock(*buffer());
  copyRows([this](const void* row, rt_size hostOffset, rt_size width) { rtMemCpy(mPtr, hostOffset, row, 0, width); });
}

cl_int rtWriteBufferRectCmd::enqueue(cl_command_queue queue, cl_mem buffer, const rtRectArgs& rect, const void* ptr,
                                     const rtEnqueueArgs& args) {
  const Target target(queue, buffer);
  if (const cl_int err = target.checkHandles()) return err;
  // Unlike in reading, the access is checked before the region, so a call that fails both reports
  // the access.
  if (const cl_int err = target.checkHostAccess(kHostWrite)) return err;
  if (!hasRegion(rect)) return CL_INVALID_VALUE;
  Box box;
  if (const cl_int err = makeBox(target, rect, ptr, box)) return err;
  return target.queue->enqueue(args, [&] { return std::make_shared<rtWriteBufferRectCmd>(target, box, ptr); });
}

void rtWriteBufferRectCmd::execute() {
  const rtHostPtrLock lock(*buffer());
  copyRows([this](void* row, rt_size hostOffset, rt_size width) { rtMemCpy(row, 0, mPtr, hostOffset, width); });
  // Comes after the last row and still under the lock.
  buffer()->flush();
  buffer()->syncToHost();
}
