/*
 * Checks the descriptors of linear and boxed copies and fills and turns them into views, which
 * hold a buffer with its origin, region and pitches. Each isValid first checks the descriptor's
 * kind, then adds its views to desc(), attaches the buffers, and tests the ranges; copies also
 * test for overlap. The first failing step decides the error code. The order matters: a range test
 * dereferences the attached buffer and reads the start and extent, which a box has only after
 * measureBoxes.
 */
#include "ops/copy_front_ends.h"

#include <algorithm>
#include <bit>

#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "ops/geometry.h"

namespace {

// The first `count` entries of a caller's array, and `rest` in the others.
rtCoords toCoords(const size_t* values, rt_size count, rt_size rest) {
  // Dimensions the caller does not give take `rest`: 0 for an origin and 1 for a region, so a
  // three-dimensional box becomes a four-dimensional one of a single cube.
  rtCoords coords{rest, rest, rest, rest};
  std::copy_n(values, count, coords.begin());
  return coords;
}

rtDescBufferInfo linearView(rt_size offset, rt_size size) {
  // A single row whose start and extent are known at once, so it needs no measureBoxes. Offset 64
  // and size 256 cover bytes 64 to 319.
  return {nullptr, {offset, 0, 0, 0}, {size, 1, 1, 1}, {size, size, size}, offset, size};
}

// A box whose pitches are still as the caller gave them.
rtDescBufferInfo givenBox(const size_t* origin, const size_t* region, rt_size dimensions, const rtPitches& pitch) {
  return {nullptr, toCoords(origin, dimensions, 0), toCoords(region, dimensions, 1), pitch};
}

cl_int checkRegion(const char* signature, const rtCoords& region) {
  if (std::count(region.begin(), region.end(), 0) == 0) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE, "%s: region[n] cannot be 0! \n", signature);
}

cl_int refuseNullArray(const char* signature) {
  return refuse(CL_INVALID_VALUE, "%s: origin and region cannot be NULL! \n", signature);
}

// Settles the pitches of the boxes, one dimension after the other, and measures them.
cl_int measureBoxes(std::initializer_list<rtDescBufferInfo*> boxes) {
  // Each pitch is checked against the one below it, which must be settled already. With the
  // dimension as the outer loop, an error in a lower dimension of either box comes before one in a
  // higher dimension.
  for (rt_size d = 0; d + 1 < kMaxDimensions; ++d) {
    for (rtDescBufferInfo* box : boxes) {
      rtPitches& pitch = box->pitch;
      if (const cl_int err = rtCheckPitch(d == 0 ? 1 : pitch[d - 1], pitch[d], box->region[d], &pitch[d])) return err;
    }
  }
  for (rtDescBufferInfo* box : boxes) rtMeasureView(*box);
  return CL_SUCCESS;
}

bool fitsItsBuffer(const rtDescBufferInfo& view) {
  return rangeFits(view.startOffset, view.extent, view.buffer->size());
}

cl_int takeBuffer(cl_mem mem, const rtContext& context, rtDescBufferInfo& view) {
  view.buffer = rtBufferBase::get(mem);
  if (!view.buffer) return CL_INVALID_MEM_OBJECT;
  // Contexts are compared by identity; a buffer of another context is refused even on the same
  // device.
  return view.buffer->context().get() == &context ? CL_SUCCESS : CL_INVALID_CONTEXT;
}

// A missing buffer comes before a foreign one, on whichever side it is.
template <typename D>
cl_int takeBuffers(const D& user, const rtContext& context, rtDescBufferInfo& src, rtDescBufferInfo& dst) {
  const cl_int srcErr = takeBuffer(user.src_buf, context, src);
  const cl_int dstErr = takeBuffer(user.dst_buf, context, dst);
  // Both sides are looked up before choosing. With a foreign source and a missing destination the
  // result is CL_INVALID_MEM_OBJECT, not CL_INVALID_CONTEXT.
  return srcErr == CL_SUCCESS || dstErr == CL_INVALID_MEM_OBJECT ? dstErr : srcErr;
}

cl_int checkCopyRanges(const char* signature, const rtDescBufferInfo& src, const rtDescBufferInfo& dst) {
  for (const rtDescBufferInfo* view : {&src, &dst}) {
    if (fitsItsBuffer(*view)) continue;
    return refuse(CL_INVALID_VALUE,
                  "%s: %s buffer: buffer offset(%zu) + copy size(%zu)) > buffer size(%zu)! \nPlease check if the size "
                  "of created buffer is bigger than the buffer size described in descriptor! \n",
                  signature, view == &src ? "Src" : "Dst", view->startOffset, view->extent, view->buffer->size());
  }
  return CL_SUCCESS;
}

cl_int checkOverlap(const rtDescBufferInfo& src, const rtDescBufferInfo& dst) {
  bool overlap = false;
  if (src.buffer == dst.buffer) {
    overlap = rtCheckRectRegionOverlap(src, dst);
  } else if (src.buffer->parent() && src.buffer->parent() == dst.buffer->parent()) {
    overlap = rtCheckSiblingOverlap(src, dst);
  }
  return overlap ? CL_MEM_COPY_OVERLAP : CL_SUCCESS;
}

template <typename D>
cl_int takePattern(const char* signature, const D& user, rt_size maxSize, rtCopyDescUniversal& desc) {
  // has_single_bit is false for 0, so an empty pattern is refused along with sizes such as 3 or
  // 12.
  if (user.pattern == nullptr || !std::has_single_bit(user.pattern_size) || user.pattern_size > maxSize) {
    return refuse(CL_INVALID_VALUE, "%s: Invalid pattern or pattern_size \n", signature);
  }
  const auto* pattern = static_cast<const rt_uchar*>(user.pattern);
  // The bytes are copied, so the descriptor does not depend on the caller's pattern afterwards.
  desc.fillPattern.assign(pattern, pattern + user.pattern_size);
  return CL_SUCCESS;
}

bool usesHostPtr(const std::shared_ptr<rtBufferBase>& buffer) { return buffer && buffer->isHostPtrUsed(); }

}  // namespace

bool rtCheckDMACopy(cl_mem src, cl_mem dst) {
  // A handle without a buffer does not rule DMA out here, whereas rtCheckDMAFill answers false for
  // one.
  return !usesHostPtr(rtBufferBase::get(src)) && !usesHostPtr(rtBufferBase::get(dst));
}

bool rtCheckDMAFill(cl_mem buffer) {
  const auto object = rtBufferBase::get(buffer);
  return object && !object->isHostPtrUsed();
}

cl_int RtDMACopyBuffer::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBuffer::isValid()";
  constexpr auto kRangeSignature =
      "cl_int _rtBatchCopyBufferValid(std::shared_ptr<rtContext>, cl_mem, cl_mem, rt_size, rt_size, rt_size, DMAType)";
  constexpr auto kKind = RT_DESC_KIND(CL_COPY_CMD_DESC_COPY_BUF_QBX, "cl_copy_buffer_desc_qbx->");
  if (const cl_int err = checkKindAndDump(kSignature, kKind)) return err;
  const UserDesc& user = userDesc();
  // `src` and `dst` refer to elements of two separate vectors, so adding the second view does not
  // invalidate the first reference.
  rtDescBufferInfo& src = desc().srcBuffers.views.emplace_back(linearView(user.src_buf_offset, user.size));
  rtDescBufferInfo& dst = desc().dstBuffers.views.emplace_back(linearView(user.dst_buf_offset, user.size));
  if (const cl_int err = takeBuffers(user, context(), src, dst)) return err;
  if (const cl_int err = checkCopyRanges(kRangeSignature, src, dst)) return err;
  // Comes after the range test, so an empty copy whose offset is out of range logs the range
  // message instead; the code is the same.
  if (user.size == 0) return refuse(CL_INVALID_VALUE, "%s: copy size cannot be 0! \n", kRangeSignature);
  return checkOverlap(src, dst);
}

cl_int RtDMACopyBuffer4D::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBuffer4D::isValid()";
  constexpr auto kOwner = "cl_copy_buffer_4D_desc_qbx->";
  const rtDescKind kind = mIs4D ? RT_DESC_KIND(CL_COPY_CMD_DESC_COPY_BUF_4D_QBX, kOwner)
                                : RT_DESC_KIND(CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX, kOwner);
  if (const cl_int err = checkKindAndDump(kSignature, kind)) return err;
  const UserDesc& user = userDesc();
  if (user.src_buf_offset == nullptr || user.dst_buf_offset == nullptr || user.region == nullptr) {
    return refuseNullArray(kSignature);
  }
  // The rectangular form reads only three entries of each caller's array and leaves the cube pitch
  // 0.
  const rt_size dimensions = mIs4D ? kMaxDimensions : kMaxDimensions - 1;
  rtDescBufferInfo& src = desc().srcBuffers.views.emplace_back(
      givenBox(user.src_buf_offset, user.region, dimensions,
               {user.src_buf_row_pitch, user.src_buf_slice_pitch, mIs4D ? user.src_buf_cube_pitch : 0}));
  rtDescBufferInfo& dst = desc().dstBuffers.views.emplace_back(
      givenBox(user.dst_buf_offset, user.region, dimensions,
               {user.dst_buf_row_pitch, user.dst_buf_slice_pitch, mIs4D ? user.dst_buf_cube_pitch : 0}));

  // Both views are built from the same region, so checking the source's is enough.
  if (const cl_int err = checkRegion(kSignature, src.region)) return err;
  if (const cl_int err = takeBuffers(user, context(), src, dst)) return err;
  if (const cl_int err = measureBoxes({&src, &dst})) return err;
  if (const cl_int err = checkCopyRanges(kSignature, src, dst)) return err;
  // Compares the pitches as measureBoxes settled them, not as given. Within one buffer they must
  // be equal before checkOverlap compares the two boxes.
  if (src.buffer == dst.buffer && src.pitch != dst.pitch) {
    return refuse(CL_INVALID_VALUE,
                  "%s: check src/dst copy region overlap fail! src_pitch should equal to dst_pitch \n", kSignature);
  }
  return checkOverlap(src, dst);
}

cl_int RtDMAFillBuffer::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMAFillBuffer::isValid()";
  constexpr rt_size kMaxPatternSize = 128;
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_FILL_QBX))) return err;
  const UserDesc& user = userDesc();
  rtDescBufferInfo& dst = desc().dstBuffers.views.emplace_back(linearView(user.buf_offset, user.size));
  if (const cl_int err = takeBuffer(user.buf, context(), dst)) return err;
  if (const cl_int err = takePattern(kSignature, user, kMaxPatternSize, desc())) return err;
  return fitsItsBuffer(dst) ? CL_SUCCESS : refuse(CL_INVALID_VALUE, "%s: Fill data size > buffer size \n", kSignature);
}

cl_int RtDMAFillBuffer4D::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMAFillBuffer4D::isValid()";
  constexpr rt_size kMaxPatternSize = 32;
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_FILL_4D_QBX))) return err;
  const UserDesc& user = userDesc();
  if (user.buf_offset == nullptr || user.buf_size == nullptr) return refuseNullArray(kSignature);
  rtDescBufferInfo& dst = desc().dstBuffers.views.emplace_back(givenBox(
      user.buf_offset, user.buf_size, kMaxDimensions, {user.buf_row_pitch, user.buf_slice_pitch, user.buf_cube_pitch}));

  if (const cl_int err = takeBuffer(user.buf, context(), dst)) return err;
  if (const cl_int err = takePattern(kSignature, user, kMaxPatternSize, desc())) return err;
  // A zero region must be refused before measureBoxes works out pitches and extent from it.
  if (const cl_int err = checkRegion(kSignature, dst.region)) return err;
  if (const cl_int err = measureBoxes({&dst})) return err;
  if (fitsItsBuffer(dst)) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE,
                "%s: (buffer offset(%zu) + copy size(%zu)) > buffer size(%zu)! \nPlease check if the size of created "
                "buffer is bigger than the buffer size described in descriptor! \n",
                kSignature, dst.startOffset, dst.extent, dst.buffer->size());
}
