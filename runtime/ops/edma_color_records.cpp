// The EDMA's records for colour conversions.
#include "core/error.h"
#include "ops/color_formats.h"
#include "ops/edma_records.h"

using namespace zvec_sys::engine30;

namespace EDMA {
namespace {

using ConvertType = EdpaDescInfoColorCVT::ConvertType;
using Format = EdpaDescInfoColorCVT::Format;
using PlaneKind = EdpaDescInfoColorCVT::PlaneKind;

constexpr rt_size kLuma = 0;
constexpr rt_size kChroma = 1;

struct ColorConvertType {
  cl_uint from;
  cl_uint to;
  ConvertType type;
};

constexpr ColorConvertType kColorConvertTypes[] = {
    {CL_COLORFMT_RGB, CL_COLORFMT_YUV420, ConvertType::kRgbToYuv420},
    {CL_COLORFMT_RGB, CL_COLORFMT_YUV444, ConvertType::kRgbToYuv444},
    {CL_COLORFMT_RGBA, CL_COLORFMT_YUV420, ConvertType::kRgbaToYuv420},
    {CL_COLORFMT_YUV420, CL_COLORFMT_RGB, ConvertType::kYuv420ToRgb},
    {CL_COLORFMT_YUV420, CL_COLORFMT_RGBA, ConvertType::kYuv420ToRgba},
    {CL_COLORFMT_YUV422, CL_COLORFMT_RGBA, ConvertType::kYuv422ToRgba},
    {CL_COLORFMT_YUV444, CL_COLORFMT_RGB, ConvertType::kYuv444ToRgb},
    {CL_COLORFMT_YUV444_16, CL_COLORFMT_RGB_16, ConvertType::kYuv444ToRgb16},
    {CL_COLORFMT_RGB_16, CL_COLORFMT_YUV444_16, ConvertType::kRgbToYuv444_16},
};

ConvertType convertTypeOf(cl_uint from, cl_uint to) {
  for (const ColorConvertType& row : kColorConvertTypes) {
    if (row.from == from && row.to == to) return row.type;
  }
  throw rtException(CL_INVALID_VALUE, concat("EDMA color convert not support srcColorFmt:", from, " dstColorFmt:", to));
}

[[noreturn]] void throwUnsupported(cl_uint pixelFmt, const char* side) {
  throw rtException(CL_INVALID_VALUE, concat(side, " Pixel Format ", pixelFmt, " Not Supported!\n"));
}

Format pixelFormatToEdmaFormat(cl_uint pixelFmt, const char* side) {
  switch (pixelFmt) {
    case CL_PIXELFMT_ITLV_RGB:
    case CL_PIXELFMT_PLAN_RGB: return Format::kRgb;
    case CL_PIXELFMT_ITLV_BGR: return Format::kBgr;
    case CL_PIXELFMT_ITLV_RGBA: return Format::kRgba;
    case CL_PIXELFMT_ITLV_ARGB: return Format::kArgb;
    case CL_PIXELFMT_ITLV_BGRA: return Format::kBgra;
    case CL_PIXELFMT_ITLV_ABGR: return Format::kAbgr;
    case CL_PIXELFMT_ITLV_YUV422_YUYV: return Format::kYuyv;
    case CL_PIXELFMT_ITLV_YUV422_YVYU: return Format::kYvyu;
    case CL_PIXELFMT_ITLV_YUV444_AYUV: return Format::kAyuv;
    case CL_PIXELFMT_SEMI_YUV420_NV12: return Format::kNv12;
    case CL_PIXELFMT_SEMI_YUV420_NV21: return Format::kNv21;
    case CL_PIXELFMT_PLAN_YUV420: return Format::kPlanarYuv420;
    case CL_PIXELFMT_PLAN_YUV444: return Format::kPlanarYuv444;
    default: throwUnsupported(pixelFmt, side);
  }
}

EdpaDescInfoColorCVT::Image imageOf(cl_uint pixelFmt, const rtDescViews& views, const char* side) {
  const PlaneKind kind = rtIsInterleaved(pixelFmt)     ? PlaneKind::kInterleaved
                         : rtIsSemiPlanar420(pixelFmt) ? PlaneKind::kSemiPlanar
                                                       : PlaneKind::kPlanar;
  return {kind, pixelFormatToEdmaFormat(pixelFmt, side), planesOf(views)};
}

// These records hold one plane a side and no format, so the engine would take a first plane for the whole image.
template <typename Record>
std::shared_ptr<Record> makeAlphaRecord(const rtCopyDescUniversal& desc) {
  if (!rtIsInterleaved(desc.srcPixelFmt)) throwUnsupported(desc.srcPixelFmt, "Src");
  if (!rtIsInterleaved(desc.dstPixelFmt)) throwUnsupported(desc.dstPixelFmt, "Dst");
  auto record = makeOneToOne<Record>(desc);
  record->alphaLast = desc.dstPixelFmt == CL_PIXELFMT_ITLV_RGBA || desc.dstPixelFmt == CL_PIXELFMT_ITLV_BGRA;
  record->alpha = desc.alphaValue;
  return record;
}

bool upsamplesChroma(const rtCopyDescUniversal& desc) {
  return desc.srcColorFmt == CL_COLORFMT_YUV420 && desc.dstColorFmt == CL_COLORFMT_YUV444;
}

rtDmaRecord makeUpsampleRecord(const rtCopyDescUniversal& desc) {
  const Shape chroma = rtShapeOf(desc.src(kChroma));
  auto record = std::make_shared<EdpaDescInfoYuv420To444>();
  record->srcIsNv21 = desc.srcPixelFmt != CL_PIXELFMT_SEMI_YUV420_NV12;
  record->withLuma = desc.dstBuffers.takesPart(kLuma);
  record->width = chroma.size[0];
  record->height = chroma.size[1];
  record->srcPitch = chroma.pitch[0];
  record->dstPitch = rtShapeOf(desc.dst(kChroma)).pitch[0];
  record->srcLuma = desc.src(kLuma).place;
  record->srcChroma = desc.src(kChroma).place;
  record->dstLuma = desc.dst(kLuma).place;
  record->dstChroma = desc.dst(kChroma).place;
  return record;
}

// Whether a view is at least `widthFactor` times as wide as the source's chroma, and twice as high.
bool covers(const rtDescBufferInfo& view, rt_size widthFactor, const rtDescBufferInfo& chroma) {
  return view.region[0] / widthFactor >= chroma.region[0] && view.region[1] / 2 >= chroma.region[1];
}

}  // namespace

cl_int checkColorRecordFits(const rtCopyDescUniversal& desc) {
  constexpr auto kSignature = "cl_int EDMA::checkColorRecordFits(const rtCopyDescUniversal &)";
  if (!upsamplesChroma(desc)) return CL_SUCCESS;
  const bool withLuma = desc.dstBuffers.takesPart(kLuma);
  const rtDescBufferInfo& chroma = desc.src(kChroma);
  for (rt_size plane = withLuma ? kLuma : kChroma; plane <= kChroma; ++plane) {
    if (!isOneSlice(desc.src(plane)) || !isOneSlice(desc.dst(plane))) {
      return refuse(CL_INVALID_VALUE, "%s: YUV420 to YUV444 converts only one slice.\n", kSignature);
    }
    if (!covers(desc.dst(plane), plane == kChroma ? 2 : 1, chroma)) {
      return refuse(CL_INVALID_VALUE, "%s: Destination plane %zu is too small for the result.\n", kSignature, plane);
    }
  }
  if (withLuma &&
      (desc.src(kLuma).pitch[0] != chroma.pitch[0] || desc.dst(kLuma).pitch[0] != desc.dst(kChroma).pitch[0] / 2)) {
    return refuse(CL_INVALID_COPY_PITCH_QBX,
                  "%s: The luma pitch must be the chroma pitch in the source, and half of it in the destination.\n",
                  kSignature);
  }
  return CL_SUCCESS;
}

void setEDMAPlainColorCVTInfo(rtCopyDescUniversal& desc) {
  if (desc.srcColorFmt == CL_COLORFMT_RGB && desc.dstColorFmt == CL_COLORFMT_RGBA) {
    desc.mainDesc = makeAlphaRecord<EdpaDescInfoType1>(desc);
  } else if (desc.srcColorFmt == CL_COLORFMT_RGB_565) {
    auto record = makeAlphaRecord<EdpaDescInfo565To888>(desc);
    record->dstIsRgba = desc.dstColorFmt == CL_COLORFMT_RGBA;
    desc.mainDesc = std::move(record);
  } else if (upsamplesChroma(desc)) {
    desc.mainDesc = makeUpsampleRecord(desc);
  } else {
    setEDMACopyBufferColorCVTInfo(desc);
  }
}

void setEDMACopyBufferColorCVTInfo(rtCopyDescUniversal& desc) {
  auto record = std::make_shared<EdpaDescInfoColorCVT>();
  record->src = imageOf(desc.srcPixelFmt, desc.srcBuffers, "Src");
  record->dst = imageOf(desc.dstPixelFmt, desc.dstBuffers, "Dst");
  record->convertType = convertTypeOf(desc.srcColorFmt, desc.dstColorFmt);
  record->alpha = static_cast<rt_ushort>(desc.alphaValue);
  record->coefficients = desc.advParams;
  desc.mainDesc = std::move(record);
}

}  // namespace EDMA
