// The descriptions of work that the enqueue functions and their recording counterparts build from their parameters.
#pragma once

#include "batch/ndrange.h"
#include "core/helpers.h"

// The OpenCL copies and fills ask for the EDMA.

inline cl_copy_buffer_desc_qbx copyDesc(cl_mem src, cl_mem dst, size_t srcOffset, size_t dstOffset, size_t size) {
  return {CL_COPY_CMD_DESC_COPY_BUF_QBX, CL_DMA_EDMA, src, dst, srcOffset, dstOffset, size};
}

inline cl_copy_buffer_4D_desc_qbx rectCopyDesc(cl_mem src, cl_mem dst, const size_t* srcOrigin, const size_t* dstOrigin,
                                               const size_t* region, size_t srcRowPitch, size_t srcSlicePitch,
                                               size_t dstRowPitch, size_t dstSlicePitch) {
  return {CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX,
          CL_DMA_EDMA,
          src,
          dst,
          srcOrigin,
          dstOrigin,
          region,
          srcRowPitch,
          srcSlicePitch,
          dstRowPitch,
          dstSlicePitch};
}

inline cl_fill_buffer_desc_qbx fillDesc(cl_mem buffer, const void* pattern, size_t patternSize, size_t offset,
                                        size_t size) {
  return {CL_COPY_CMD_DESC_FILL_QBX, CL_DMA_EDMA, buffer, offset, size, pattern, patternSize};
}

// The launch of a compiler-binary kernel, which is counted in full work-groups. The range points into this object.
class GroupCountRange {
 public:
  // A count that is missing or too large becomes a global size that is.
  explicit GroupCountRange(const size_t* numGroups)
      : mIsGiven(numGroups != nullptr), mGlobalSize(mIsGiven ? (Checked(*numGroups) * kGroupSize).value() : 0) {}

  rtNDRange range() const { return {1, nullptr, mIsGiven ? &mGlobalSize : nullptr, &kGroupSize}; }

 private:
  static constexpr size_t kGroupSize = 64;

  const bool mIsGiven;
  const size_t mGlobalSize;
};
