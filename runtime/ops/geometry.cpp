#include "ops/geometry.h"

#include <algorithm>

#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"

namespace {

constexpr auto kShapeSignature = "cl_int rtGetOneBufferShapeInfo(cl_buf_info *, rtDescBufferInfo *, rt_uint)";

// Compares the rows of two views, whose buffers begin at the given offsets of one memory.
bool rowsIntersect(const rtDescBufferInfo& a, rt_size baseA, const rtDescBufferInfo& b, rt_size baseB) {
  if (baseA + a.startOffset + a.extent <= baseB + b.startOffset) return false;
  if (baseB + b.startOffset + b.extent <= baseA + a.startOffset) return false;
  for (rtRowCursor rowA(a), rowB(b); !rowA.done() && !rowB.done();) {
    const rt_size startA = baseA + rowA.offset();
    const rt_size startB = baseB + rowB.offset();
    if (startA + a.region[0] <= startB) {
      rowA.next();
    } else if (startB + b.region[0] <= startA) {
      rowB.next();
    } else {
      return true;
    }
  }
  return false;
}

cl_int checkViewBuffer(cl_mem mem, rtDescBufferInfo& out) {
  if (mem == nullptr) return refuse(CL_INVALID_MEM_OBJECT, "%s: cl_mem is null.\n", kShapeSignature);
  out.buffer = rtBufferBase::get(mem);
  if (!out.buffer) return CL_INVALID_MEM_OBJECT;
  if (out.buffer->objectType() == HDL_BINARY_TCMRANGE) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: not support CL_MEM_BATCH_BINARY_USE_TCM_QBX.\n", kShapeSignature);
  }
  if (out.buffer->isHostPtrUsed()) {
    return refuse(CL_INVALID_OPERATION, "%s: Host pointer in batch command not supported\n", kShapeSignature);
  }
  return CL_SUCCESS;
}

// Takes dimension `d` of the caller's view, and the pitch above it.
cl_int takeDimension(const cl_buf_info& view, rt_size d, rt_size numDim, rtDescBufferInfo& out) {
  const bool given = d < numDim;
  const bool outermost = d == out.pitch.size();
  out.origin[d] = given ? view.origin[d] : 0;
  out.region[d] = given ? view.region[d] : 1;
  if (out.region[d] == 0) {
    return refuse(CL_INVALID_COPY_PITCH_QBX, "%s: Dim%zu curRegion == 0.\n", kShapeSignature,
                  outermost ? kMaxDimensions : d);
  }
  if (outermost) return CL_SUCCESS;

  const rt_size lowerPitch = d == 0 ? 1 : out.pitch[d - 1];
  const Checked compact = Checked(out.region[d]) * lowerPitch;
  const rt_size pitch = given ? view.pitch[d] : 0;
  // Nothing steps by the pitch above the last dimension, so that one may be too small.
  const bool tooSmall = pitch != 0 && pitch < compact.value() && d + 1 < numDim;
  if (tooSmall || !compact.valid()) {
    return refuse(CL_INVALID_COPY_PITCH_QBX,
                  "%s: Pitch Check Error! Dim%zu curRegion %zu * prePitch %zu > curPitch %zu \n", kShapeSignature, d,
                  out.region[d], lowerPitch, pitch);
  }
  out.pitch[d] = std::max(pitch, compact.value());
  return CL_SUCCESS;
}

}  // namespace

cl_int rtCheckPitch(rt_size preDimPitch, rt_size curDimPitch, rt_size preDimRegion, rt_size* out) {
  constexpr auto kSignature = "cl_int rtCheckPitch(rt_size, rt_size, rt_size, rt_size *)";
  const Checked compact = Checked(preDimRegion) * preDimPitch;
  const rt_size pitch = curDimPitch != 0 ? curDimPitch : compact.value();
  if (!compact.fitsIn(pitch)) {
    return refuse(CL_INVALID_COPY_PITCH_QBX,
                  "%s: check pitch fail! curDimPitch=%zu < (preDimRegion=%zu * preDimPitch=%zu) \n", kSignature,
                  curDimPitch, preDimRegion, preDimPitch);
  }
  *out = pitch;
  return CL_SUCCESS;
}

void rtMeasureView(rtDescBufferInfo& view) {
  Checked start = view.origin[0];
  Checked extent = view.region[0];
  for (rt_size d = 1; d < kMaxDimensions; ++d) {
    start += Checked(view.origin[d]) * view.pitch[d - 1];
    extent += Checked(view.region[d] - 1) * view.pitch[d - 1];
  }
  view.startOffset = start.value();
  view.extent = extent.value();
}

bool rtCheckRectRegionOverlap(const rtDescBufferInfo& a, const rtDescBufferInfo& b) {
  const rtPitches& pitch = a.pitch;
  // The argument below holds only while each pitch is a multiple of the one before.
  if (pitch[1] % pitch[0] != 0 || pitch[2] % pitch[1] != 0) return rowsIntersect(a, 0, b, 0);

  const rt_size distance = std::max(a.startOffset, b.startOffset) - std::min(a.startOffset, b.startOffset);
  if (distance >= a.extent) return false;
  // The boxes are apart when, in some dimension, one fits into the gap that the other leaves within a pitch.
  rt_size span = a.region[0];
  for (rt_size d = 0; d < pitch.size(); ++d) {
    const rt_size shift = distance % pitch[d];
    if (shift >= span && pitch[d] - shift >= span) return false;
    span += (a.region[d + 1] - 1) * pitch[d];
  }
  return true;
}

bool rtCheckSiblingOverlap(const rtDescBufferInfo& a, const rtDescBufferInfo& b) {
  return rowsIntersect(a, a.buffer->origin(), b, b.buffer->origin());
}

cl_int rtCheckRegionGiven(const cl_buf_info& view) {
  constexpr auto kSignature = "cl_int rtCheckRegionGiven(const cl_buf_info &)";
  return view.region != nullptr ? CL_SUCCESS : refuse(CL_INVALID_VALUE, "%s: region is NULL.\n", kSignature);
}

cl_int rtGetOneBufferShapeInfo(const cl_buf_info& view, rtDescBufferInfo& out, rt_size numDim) {
  constexpr rt_size kDimensionsWhenTooMany = 3;
  if (const cl_int err = checkViewBuffer(view.mem, out)) return err;
  if (numDim != 0 && (view.origin == nullptr || view.region == nullptr || view.pitch == nullptr)) {
    return refuse(CL_INVALID_VALUE, "%s: origin, region or pitch is NULL.\n", kShapeSignature);
  }
  if (numDim > kMaxDimensions) numDim = kDimensionsWhenTooMany;
  for (rt_size d = 0; d < kMaxDimensions; ++d) {
    if (const cl_int err = takeDimension(view, d, numDim, out)) return err;
  }
  rtMeasureView(out);
  return CL_SUCCESS;
}

cl_int rtGetBufferShapeInfos(const cl_buf_info* views, rt_size count, rtDescViews& out, rt_size numDim) {
  out.views.resize(count);
  cl_int err = CL_SUCCESS;
  for (rt_size i = 0; i < count; ++i) {
    // The mask has no say over the views beyond it: they are checked, although no record has room for them.
    if (out.takesPart(i) || i >= rtDescViews::kMaskBits) err |= rtGetOneBufferShapeInfo(views[i], out.views[i], numDim);
  }
  return err;
}
