// The arithmetic and the checks of buffer views that all copies and fills share. A product or sum that overflows fails
// the check that it belongs to.
#pragma once

#include "ops/universal_desc.h"

// The pitch of a dimension: `curDimPitch`, or for 0 the least that the dimension below needs. One smaller than that
// gives CL_INVALID_COPY_PITCH_QBX.
cl_int rtCheckPitch(rt_size preDimPitch, rt_size curDimPitch, rt_size preDimRegion, rt_size* out);

// Derives a view's start offset and extent from its origin, region and pitches.
void rtMeasureView(rtDescBufferInfo& view);

// Whether two measured views with the same region and pitches may share a byte of one buffer. It never misses one, and
// may also report boxes that interleave without touching.
bool rtCheckRectRegionOverlap(const rtDescBufferInfo& a, const rtDescBufferInfo& b);

// Whether two measured views of sub-buffers of one parent share a byte.
bool rtCheckSiblingOverlap(const rtDescBufferInfo& a, const rtDescBufferInfo& b);

// For the rules that read a caller's view before rtGetOneBufferShapeInfo has seen it: CL_INVALID_VALUE without a
// region.
cl_int rtCheckRegionGiven(const cl_buf_info& view);

// Checks a caller's view, but not against the size of its buffer, and converts it.
cl_int rtGetOneBufferShapeInfo(const cl_buf_info& view, rtDescBufferInfo& out, rt_size numDim);

// Makes `count` views, and converts those of the caller that take part. The result is the OR of all their codes.
cl_int rtGetBufferShapeInfos(const cl_buf_info* views, rt_size count, rtDescViews& out, rt_size numDim);

// Walks the rows of a measured view, from the lowest address to the highest.
class rtRowCursor {
 public:
  explicit rtRowCursor(const rtDescBufferInfo& view) : mView(view) {}

  bool done() const { return mCube == mView.region[3]; }
  // In the view's buffer.
  rt_size offset() const {
    return mView.startOffset + mRow * mView.pitch[0] + mSlice * mView.pitch[1] + mCube * mView.pitch[2];
  }

  void next() {
    if (++mRow < mView.region[1]) return;
    mRow = 0;
    if (++mSlice < mView.region[2]) return;
    mSlice = 0;
    ++mCube;
  }

 private:
  const rtDescBufferInfo& mView;
  rt_size mRow = 0;
  rt_size mSlice = 0;
  rt_size mCube = 0;
};
