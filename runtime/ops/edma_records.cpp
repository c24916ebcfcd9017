#include "ops/edma_records.h"

using namespace zvec_sys::engine30;

namespace EDMA {
namespace {

// The public modes go to the engine as they are.
static_assert(ROTATE_90_COUNTERCLOCKWISE == static_cast<rt_uint>(EdpaDescInfoRotate::Type::kCounterclockwise));
static_assert(FMTCVT_U14_TO_U16 == static_cast<rt_uint>(EdpaDescInfoUnpack::Type::kFrom14));
static_assert(SPLIT_4_CHANNELS == static_cast<rt_uint>(ChannelCount::kFour));
static_assert(MERGE_4_CHANNELS == static_cast<rt_uint>(ChannelCount::kFour));

Port portOf(const rtDescBufferInfo& view) { return {view.place, static_cast<rt_uint>(view.pitch[0])}; }

template <typename Record>
rtDmaRecord makePortRecord(const rtCopyDescUniversal& desc) {
  auto record = std::make_shared<Record>();
  for (rt_size i = 0; i < record->src.size(); ++i) record->src[i] = portOf(desc.src(i));
  for (rt_size i = 0; i < record->dst.size(); ++i) record->dst[i] = portOf(desc.dst(i));
  for (rt_size i = 0; i < record->params.size(); ++i) record->params[i] = desc.params.at(i);
  return record;
}

}  // namespace

void setEDMACopyBufferInfo(rtCopyDescUniversal& desc) { desc.mainDesc = makeOneToOne<EdpaDescInfoType0>(desc); }

void setEDMAFillBufferInfo(rtCopyDescUniversal& desc) {
  auto record = std::make_shared<EdpaDescInfoType0>();
  record->mode = EdpaDescInfoType0::Mode::kFill;
  record->src = {Place(), rtShapeOf(desc.dst())};
  record->dst = blockOf(desc.dst());
  record->fillPattern = desc.fillWord();
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferFlipInfo(rtCopyDescUniversal& desc) {
  auto record = makeOneToOne<EdpaDescInfoFlip>(desc);
  record->vertical = desc.mode != CL_FLIP_HORIZONTAL_QBX;
  record->pixelSize = desc.pixelSize;
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferRotateInfo(rtCopyDescUniversal& desc) {
  auto record = makeOneToOne<EdpaDescInfoRotate>(desc);
  record->type = static_cast<EdpaDescInfoRotate::Type>(desc.mode);
  record->pixelSize = desc.pixelSize;
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferSwapInfo(rtCopyDescUniversal& desc) {
  auto record = makeOneToOne<EdpaDescInfoSwap>(desc);
  record->swapSize = desc.pixelSize;
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferFmtCVTInfo(rtCopyDescUniversal& desc) {
  if (desc.mode < FMTCVT_U16_TO_U10) {
    auto record = makeOneToOne<EdpaDescInfoUnpack>(desc);
    record->type = static_cast<EdpaDescInfoUnpack::Type>(desc.mode);
    record->toHighBits = desc.posFlag;
    desc.mainDesc = std::move(record);
  } else {
    auto record = makeOneToOne<EdpaDescInfoPack>(desc);
    record->type = static_cast<EdpaDescInfoPack::Type>(desc.mode - FMTCVT_U16_TO_U10);
    record->fromLowBits = !desc.posFlag;
    desc.mainDesc = std::move(record);
  }
}

void setEDMACopyBufferSplitInfo(rtCopyDescUniversal& desc) {
  constexpr Shape kUnusedSlot{{1, 1, 1, 1}, {1, 1, 1}};
  auto record = std::make_shared<EdpaDescInfoSplit>();
  record->type = static_cast<ChannelCount>(desc.mode);
  record->src = blockOf(desc.src());
  rt_size slot = 0;
  for (rt_size channel = 0; channel < kMaxPlanes; ++channel) {
    if (desc.dstBuffers.takesPart(channel)) {
      record->dst[slot++] = blockOf(desc.dst(channel));
    } else {
      record->dst[slot] = {Place(), kUnusedSlot};
    }
  }
  record->dstEnableMask = desc.dstBuffers.enableMask;
  record->pixelSize = desc.pixelSize;
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferMergeInfo(rtCopyDescUniversal& desc) {
  auto record = std::make_shared<EdpaDescInfoMerge>();
  record->type = static_cast<ChannelCount>(desc.mode);
  record->src = planesOf(desc.srcBuffers);
  record->dst = blockOf(desc.dst());
  record->pixelSize = desc.pixelSize;
  desc.mainDesc = std::move(record);
}

cl_int checkPadRecordFits(const rtCopyDescUniversal& desc) {
  constexpr auto kSignature = "cl_int EDMA::checkPadRecordFits(const rtCopyDescUniversal &)";
  const rtCoords& src = desc.src().region;
  const rtCoords& dst = desc.dst().region;
  if (!isOneSlice(desc.src()) || !isOneSlice(desc.dst())) {
    return refuse(CL_INVALID_VALUE, "%s: The EDMA pads only one slice.\n", kSignature);
  }
  // With no dimensions the views are single bytes, whatever the caller's regions say.
  if (dst[0] < src[0] + desc.padLeft + desc.padRight || dst[1] < src[1] + desc.padTop + desc.padBottom) {
    return refuse(CL_INVALID_VALUE, "%s: The destination has no room for the borders.\n", kSignature);
  }
  return CL_SUCCESS;
}

void setEDMACopyBufferPadInfo(rtCopyDescUniversal& desc) {
  const Shape src = rtShapeOf(desc.src());
  const auto sliceRows = [](const rtDescBufferInfo& view) {
    return static_cast<rt_uint>(view.pitch[1] / view.pitch[0]);
  };
  auto record = std::make_shared<EdpaDescInfoPad>();
  record->replicate = desc.mode != CL_BORDER_CONSTANT;
  record->pixelSize = desc.pixelSize;
  record->width = src.size[0];
  record->height = src.size[1];
  record->left = desc.padLeft;
  record->right = desc.padRight;
  record->top = desc.padTop;
  record->bottom = desc.padBottom;
  record->srcPitch = src.pitch[0];
  record->srcSliceRows = sliceRows(desc.src());
  record->dstPitch = rtShapeOf(desc.dst()).pitch[0];
  record->dstSliceRows = sliceRows(desc.dst());
  record->constant = desc.padValue;
  record->src = desc.src().place;
  record->dst = desc.dst().place;
  desc.mainDesc = std::move(record);
}

void setEDMACopyBufferUserDefInfo(rtCopyDescUniversal& desc) {
  constexpr std::array kMakersByMode{makePortRecord<EdpaDescInfoKirvoPre4ch>, makePortRecord<EdpaDescInfoKirvoPre8ch>,
                                     makePortRecord<EdpaDescInfoKirvoPost2p>, makePortRecord<EdpaDescInfoKirvoPost3p>};
  desc.mainDesc = kMakersByMode.at(desc.mode)(desc);
}

}  // namespace EDMA
