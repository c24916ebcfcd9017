// The EDMA's records. Each function builds one from a universal descriptor whose views are resolved, and makes it that
// descriptor's mainDesc. A view that a record needs and the descriptor lacks throws std::out_of_range.
#pragma once

#include "ops/back_ends.h"

namespace EDMA {

void setEDMACopyBufferInfo(rtCopyDescUniversal& desc);
void setEDMAFillBufferInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferFlipInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferRotateInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferSwapInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferFmtCVTInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferSplitInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferMergeInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferPadInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferUserDefInfo(rtCopyDescUniversal& desc);

// Both throw CL_INVALID_VALUE for formats that their record cannot hold. The first uses a special record for the
// pairs that have one; the second always uses the general record, the only one with coefficients.
void setEDMAPlainColorCVTInfo(rtCopyDescUniversal& desc);
void setEDMACopyBufferColorCVTInfo(rtCopyDescUniversal& desc);

// Two records hold less than the views say. These refuse the views for which that would lose data, or write outside
// the destination.
cl_int checkPadRecordFits(const rtCopyDescUniversal& desc);
cl_int checkColorRecordFits(const rtCopyDescUniversal& desc);

// The building stones of the records.

inline zvec_sys::engine30::BufferBlock blockOf(const rtDescBufferInfo& view) { return {view.place, rtShapeOf(view)}; }

inline zvec_sys::engine30::Planes planesOf(const rtDescViews& side) {
  zvec_sys::engine30::Planes planes;
  for (rt_size i = 0; i < side.views.size(); ++i) planes.at(i) = blockOf(side.views[i]);
  return planes;
}

template <typename Record>
std::shared_ptr<Record> makeOneToOne(const rtCopyDescUniversal& desc) {
  auto record = std::make_shared<Record>();
  record->src = blockOf(desc.src());
  record->dst = blockOf(desc.dst());
  return record;
}

inline bool isOneSlice(const rtDescBufferInfo& view) { return view.region[2] == 1 && view.region[3] == 1; }

}  // namespace EDMA
