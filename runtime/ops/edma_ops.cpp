// The back ends of the EDMA: a front end, a record, and for three of them rules of the engine's own.
#include "core/helpers.h"
#include "ops/back_ends.h"
#include "ops/edma_records.h"
#include "ops/image_front_ends.h"

namespace EDMA {
namespace {

template <typename FrontEnd, void (*kSetInfo)(rtCopyDescUniversal&)>
class RtEDMAOp : public FrontEnd {
 public:
  using FrontEnd::FrontEnd;

 private:
  void setEngineInfo() final { kSetInfo(this->desc()); }
};

template <typename FrontEnd>
using RtEDMACopyBuffer = RtEDMAOp<FrontEnd, setEDMACopyBufferInfo>;
template <typename FrontEnd>
using RtEDMAFillBuffer = RtEDMAOp<FrontEnd, setEDMAFillBufferInfo>;
using RtEDMACopyBufferColorCVTAdvance = RtEDMAOp<RtDMACopyBufferColorCVTAdvance, setEDMACopyBufferColorCVTInfo>;
using RtEDMACopyBufferFmtCVT = RtEDMAOp<RtDMACopyBufferFmtCVT, setEDMACopyBufferFmtCVTInfo>;
using RtEDMACopyBufferFlip = RtEDMAOp<RtDMACopyBufferFlip, setEDMACopyBufferFlipInfo>;
using RtEDMACopyBufferSwap = RtEDMAOp<RtDMACopyBufferSwap, setEDMACopyBufferSwapInfo>;
using RtEDMACopyBufferSplit = RtEDMAOp<RtDMACopyBufferSplit, setEDMACopyBufferSplitInfo>;
using RtEDMACopyBufferMerge = RtEDMAOp<RtDMACopyBufferMerge, setEDMACopyBufferMergeInfo>;
using RtEDMACopyBufferUserDef = RtEDMAOp<RtDMACopyBufferUserDef, setEDMACopyBufferUserDefInfo>;

class RtEDMACopyBufferColorCVT final : public RtEDMAOp<RtDMACopyBufferColorCVT, setEDMAPlainColorCVTInfo> {
 public:
  using RtEDMAOp::RtEDMAOp;

 private:
  cl_int fillRtDesc() override {
    if (const cl_int err = RtEDMAOp::fillRtDesc()) return err;
    return checkColorRecordFits(desc());
  }
};

class RtEDMACopyBufferPad final : public RtEDMAOp<RtDMACopyBufferPad, setEDMACopyBufferPadInfo> {
 public:
  using RtEDMAOp::RtEDMAOp;

 private:
  cl_int isValid() override {
    constexpr auto kSignature = "cl_int EDMA::_rtCheckEDMAIOWithPad(cl_copy_buffer_pad_desc_qbx *)";
    if (const cl_int err = RtEDMAOp::isValid()) return err;
    if (const cl_int err = checkPaddedWidth(kSignature)) return err;
    const UserDesc& user = userDesc();
    if (user.num_dim == 1 && (user.top != 0 || user.bottom != 0)) {
      return refuse(CL_INVALID_VALUE,
                    "%s: clDesc->top and clDesc->bottom should be zero when clDesc->num_dim is equal to 1.\n",
                    kSignature);
    }
    return checkPaddedHeight(kSignature);
  }

  cl_int fillRtDesc() override {
    if (const cl_int err = RtEDMAOp::fillRtDesc()) return err;
    return checkPadRecordFits(desc());
  }
};

class RtEDMACopyBufferRotate final : public RtEDMAOp<RtDMACopyBufferRotate, setEDMACopyBufferRotateInfo> {
 public:
  using RtEDMAOp::RtEDMAOp;

 private:
  cl_int isValid() override {
    constexpr auto kSignature = "virtual cl_int EDMA::RtEDMACopyBufferRotate::isValid()";
    constexpr rt_size kMaxInputSize = 150'000'000;
    if (const cl_int err = RtEDMAOp::isValid()) return err;
    if (const cl_int err = rtCheckRegionGiven(userDesc().src_buf)) return err;
    const size_t* region = userDesc().src_buf.region;
    const Checked size = Checked(region[0]) * region[1] * region[2] * region[3] * userDesc().pixel_size;
    if (size.fitsIn(kMaxInputSize)) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: Input size over max size 1.5e8 byte.\n", kSignature);
  }
};

bool rtCheckEDMAValidFill(rt_size patternSize) {
  if (patternSize == sizeof(zvec_sys::engine30::EdpaDescInfoType0::fillPattern)) return true;
  RT_WARNING("EDMA fill not support pattern_size:%zu, fallback to use CPU \n", patternSize);
  return false;
}

}  // namespace
}  // namespace EDMA

std::shared_ptr<RtOpBase> _createEDMAOp(cl_command_type type, const void* desc, const rtContext& context) {
  constexpr auto kSignature =
      "std::shared_ptr<RtOpBase> _createEDMAOp(cl_command_type, const void *, std::shared_ptr<rtContext>, "
      "std::shared_ptr<rtBatch>)";
  using namespace EDMA;
  if (!rtEngineCanRun(type, desc, rtCheckEDMAValidFill)) return nullptr;
  if (auto op = rtMakeByteOp<RtEDMACopyBuffer, RtEDMAFillBuffer>(type, desc, context)) return op;
  switch (type) {
    case CL_COMMAND_COPY_BUFFER_COLORCVT_QBX: return rtMakeOp<RtEDMACopyBufferColorCVT>(desc);
    case CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX: return rtMakeOp<RtEDMACopyBufferColorCVTAdvance>(desc);
    case CL_COMMAND_COPY_BUFFER_FMTCVT_QBX: return rtMakeOp<RtEDMACopyBufferFmtCVT>(desc);
    case CL_COMMAND_COPY_BUFFER_FLIP_QBX: return rtMakeOp<RtEDMACopyBufferFlip>(desc);
    case CL_COMMAND_COPY_BUFFER_ROTATE_QBX: return rtMakeOp<RtEDMACopyBufferRotate>(desc);
    case CL_COMMAND_COPY_BUFFER_SWAP_QBX: return rtMakeOp<RtEDMACopyBufferSwap>(desc);
    case CL_COMMAND_COPY_BUFFER_SPLIT_QBX: return rtMakeOp<RtEDMACopyBufferSplit>(desc);
    case CL_COMMAND_COPY_BUFFER_MERGE_QBX: return rtMakeOp<RtEDMACopyBufferMerge>(desc);
    case CL_COMMAND_COPY_BUFFER_PAD_QBX: return rtMakeOp<RtEDMACopyBufferPad>(desc);
    case CL_COMMAND_COPY_BUFFER_USERDEF_QBX: return rtMakeOp<RtEDMACopyBufferUserDef>(desc);
    default: RT_ERROR("%s: Unsupported command type %d in EDMA!!\n", kSignature, type); return nullptr;
  }
}
