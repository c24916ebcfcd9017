// The front ends of the colour and element-width conversions.
#include <algorithm>
#include <span>

#include "core/helpers.h"
#include "core/logging.h"
#include "ops/color_formats.h"
#include "ops/image_front_ends.h"

namespace {

// Whether `whole` is `times` times `part`.
bool isTimes(rt_size whole, rt_size times, rt_size part) { return whole % times == 0 && whole / times == part; }

// Compares the planes' widths (region[0]) and heights (region[1]) with each other. It reads plane
// 1 or 2 only for formats that have them, and the caller has checked those regions beforehand.
cl_int findShapeError(cl_uint pixelFmt, const cl_buf_info* planes) {
  const auto width = [&](rt_size plane) { return planes[plane].region[0]; };
  const auto height = [&](rt_size plane) { return planes[plane].region[1]; };
  const auto checkSemiPlanar = [&](rt_size widthFactor, rt_size heightDivisor) {
    if (width(1) % 2 != 0) return CL_INVALID_PLANE_SHAPE_QBX;
    // The second plane must be `widthFactor` times as wide as the first, and the first
    // `heightDivisor` times as high as the second. With a first plane of 640x480, NV12 (1, 2)
    // needs 640x240 and semi-planar YUV444 (2, 1) needs 1280x480. isTimes divides rather than
    // multiplies, so a huge width cannot wrap round into a match.
    const bool match = isTimes(width(1), widthFactor, width(0)) && isTimes(height(0), heightDivisor, height(1));
    return match ? CL_SUCCESS : CL_INVALID_SEMI_PLANAR_SHAPE_QBX;
  };
  // Both chroma planes have the shape of the first; the luma plane is twice as wide and `heightDivisor` times as high.
  const auto checkPlanar = [&](rt_size heightDivisor) {
    // For a 640x480 luma plane, planar YUV420 needs two chroma planes of 320x240 and planar YUV422
    // two of 320x480. Width is tested before height, so a descriptor wrong in both reports the
    // width.
    const rt_size chromaWidth = width(1), chromaHeight = height(1);
    if (width(2) != chromaWidth || !isTimes(width(0), 2, chromaWidth)) return CL_INVALID_PLANAR_WIDTH_QBX;
    if (height(2) != chromaHeight || !isTimes(height(0), heightDivisor, chromaHeight)) {
      return CL_INVALID_PLANAR_HEIGHT_QBX;
    }
    return CL_SUCCESS;
  };
  switch (pixelFmt) {
    case CL_PIXELFMT_SEMI_YUV420_NV12:
    case CL_PIXELFMT_SEMI_YUV420_NV21: return checkSemiPlanar(1, 2);
    case CL_PIXELFMT_SEMI_YUV444_QBX: return checkSemiPlanar(2, 1);
    // An odd luma width gets the plane-shape code here; in YUV422 it fails the width relation in
    // checkPlanar instead.
    case CL_PIXELFMT_PLAN_YUV420: return width(0) % 2 != 0 ? CL_INVALID_PLANE_SHAPE_QBX : checkPlanar(2);
    case CL_PIXELFMT_PLAN_YUV422: return checkPlanar(1);
    default: return width(0) % 4 != 0 ? CL_INVALID_PLANE_SHAPE_QBX : CL_SUCCESS;  // interleaved in groups of four bytes
  }
}

cl_int refuseShape(cl_int code, const char* signature) {
  return refuse(code, "%s: Shape violates rule of color format.\n", signature);
}

cl_int _rtCheckColorCVTShapeWithPixelFmt(cl_uint pixelFmt, const cl_buf_info* planes) {
  constexpr auto kSignature =
      "cl_int _rtCheckColorCVTShapeWithPixelFmt(rt_uchar, cl_buf_info *, cl_buf_info *, cl_buf_info *)";
  // The UV-only format is left out because findShapeError has no case for it and would hold it to
  // the multiple-of-four rule. Formats outside the range pass here too; _rtCheckColorCVT judges
  // them later.
  const bool hasRules = pixelFmt >= CL_PIXELFMT_ITLV_RGBA && pixelFmt <= CL_PIXELFMT_PLAN_YUV422 &&
                        pixelFmt != CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX;
  if (!hasRules) return CL_SUCCESS;
  // The colour format matters to rtPlaneCount only when it is RGBA, which adds a fourth plane.
  // Passing YUV420 keeps the count at three or fewer, as many as the rules above read.
  for (const cl_buf_info& plane : std::span(planes, rtPlaneCount(pixelFmt, CL_COLORFMT_YUV420))) {
    if (const cl_int err = rtCheckRegionGiven(plane)) return err;
  }
  const cl_int err = findShapeError(pixelFmt, planes);
  return err != CL_SUCCESS ? refuseShape(err, kSignature) : CL_SUCCESS;
}

// The only rule when nothing but the chroma plane is converted.
cl_int checkChromaShape(cl_uint srcPixelFmt, const cl_buf_info& chroma) {
  constexpr auto kSignature =
      "cl_int _rtCheckColorCVTShapeWithPixelFmtRelation(rt_uchar, cl_buf_info *, cl_buf_info *, cl_buf_info *, "
      "rt_uchar, cl_buf_info *, cl_buf_info *, cl_buf_info *)";
  // Other sources pass here and are left to the format check in takeColorConversion.
  if (!rtIsSemiPlanar420(srcPixelFmt)) return CL_SUCCESS;
  if (const cl_int err = rtCheckRegionGiven(chroma)) return err;
  return chroma.region[0] % 2 != 0 ? refuseShape(CL_INVALID_PLANE_SHAPE_QBX, kSignature) : CL_SUCCESS;
}

template <typename D>
cl_int checkPlaneShapes(const D& user) {
  // The source goes first, so its error is the one reported when both sides are wrong.
  if (const cl_int err = _rtCheckColorCVTShapeWithPixelFmt(user.srcPixelFmt, user.src_buf)) return err;
  return _rtCheckColorCVTShapeWithPixelFmt(user.dstPixelFmt, user.dst_buf);
}

// Lists the supported conversions by source colour format. Some depend on the layout as well: RGB
// to YUV444 needs a planar RGB source, and RGB_565 goes only to an interleaved destination. A
// source without a case, such as gray, converts to nothing.
bool isAllowedPair(const rtCopyDescUniversal& desc) {
  const cl_uint to = desc.dstColorFmt;
  const bool toRgb = to == CL_COLORFMT_RGB || to == CL_COLORFMT_RGBA;
  const bool fromPlanarRgb = desc.srcPixelFmt == CL_PIXELFMT_PLAN_RGB;
  const bool toPlanarRgb = desc.dstPixelFmt == CL_PIXELFMT_PLAN_RGB;
  const bool toSemiPlanar444 =
      desc.dstPixelFmt == CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX || desc.dstPixelFmt == CL_PIXELFMT_SEMI_YUV444_QBX;
  switch (desc.srcColorFmt) {
    case CL_COLORFMT_RGB_565: return toRgb && rtIsInterleaved(desc.dstPixelFmt);
    case CL_COLORFMT_RGB:
      return to == CL_COLORFMT_GRAY || to == CL_COLORFMT_RGBA || to == CL_COLORFMT_YUV420 ||
             (to == CL_COLORFMT_YUV444 && fromPlanarRgb);
    case CL_COLORFMT_RGBA: return to == CL_COLORFMT_YUV420;
    case CL_COLORFMT_YUV420:
      return toRgb || (to == CL_COLORFMT_YUV444 && rtIsSemiPlanar420(desc.srcPixelFmt) && toSemiPlanar444);
    case CL_COLORFMT_YUV422: return to == CL_COLORFMT_RGBA;
    case CL_COLORFMT_YUV444: return to == CL_COLORFMT_YUV420 || (to == CL_COLORFMT_RGB && toPlanarRgb);
    case CL_COLORFMT_YUV444_16: return to == CL_COLORFMT_RGB_16 && toPlanarRgb;
    case CL_COLORFMT_RGB_16: return to == CL_COLORFMT_YUV444_16 && fromPlanarRgb;
    default: return false;
  }
}

cl_int _rtCheckColorCVT(const rtCopyDescUniversal& desc) {
  constexpr auto kSignature = "cl_int _rtCheckColorCVT(std::shared_ptr<rtCopyDescUniversal>)";
  // Testing the larger value covers both sides at once. This and the pixel format test below rely
  // on RGB_16 and PLAN_RGB being the last known values, so a format added after them must move
  // these bounds.
  if (std::max(desc.srcColorFmt, desc.dstColorFmt) > CL_COLORFMT_RGB_16) {
    return refuse(CL_INVALID_COLOR_FORMAT_QBX, "%s: The color format is unknown.\n", kSignature);
  }
  if (std::max(desc.srcPixelFmt, desc.dstPixelFmt) > CL_PIXELFMT_PLAN_RGB || !isAllowedPair(desc)) {
    return refuse(CL_UNSUPPORTED_COLOR_CONVERSION_QBX, "%s: This color conversion is not supported.\n", kSignature);
  }
  return CL_SUCCESS;
}

cl_int takePlanes(const char* side, const cl_buf_info* planes, rt_size count, rtDescViews& out, rt_size numDim) {
  // The error is held back until the regions are logged, so a refused descriptor can still be
  // followed in the log.
  const cl_int err = rtGetBufferShapeInfos(planes, count, out, numDim);
  for (rt_size i = 0; i < count; ++i) {
    if (!out.takesPart(i)) continue;
    const rtCoords& region = out.views[i].region;
    RT_INFO("    .rt_%s_buf%zu_size   = [%zu %zu %zu %zu]\n", side, i, region[0], region[1], region[2], region[3]);
  }
  return err;
}

template <typename D>
cl_int takeColorConversion(const D& user, rtCopyDescUniversal& desc) {
  desc.alphaValue = user.alpha_value;
  desc.srcColorFmt = user.srcColorFmt;
  desc.srcPixelFmt = user.srcPixelFmt;
  desc.dstColorFmt = user.dstColorFmt;
  desc.dstPixelFmt = user.dstPixelFmt;
  // Reads the formats just stored in `desc`, so those assignments must come first. An unsupported
  // pair is refused before its planes are counted or taken.
  if (const cl_int err = _rtCheckColorCVT(desc)) return err;

  const rt_size srcPlanes = rtPlaneCount(user.srcPixelFmt, user.srcColorFmt);
  const rt_size dstPlanes = rtPlaneCount(user.dstPixelFmt, user.dstColorFmt);
  const cl_int srcErr = takePlanes("src", user.src_buf, srcPlanes, desc.srcBuffers, user.num_dim);
  // `|` does not short-circuit, so the destination is taken and logged even when the source has
  // failed. The result is CL_SUCCESS only if both sides succeeded.
  return srcErr | takePlanes("dst", user.dst_buf, dstPlanes, desc.dstBuffers, user.num_dim);
}

// The bits of a source element when these do not make whole bytes; otherwise 0.
rt_uint packedSourceBits(cl_uint mode) {
  switch (mode) {
    case FMTCVT_U10_TO_U16: return 10;
    case FMTCVT_U12_TO_U16: return 12;
    case FMTCVT_U14_TO_U16: return 14;
    default: return 0;
  }
}

}  // namespace

cl_int RtDMACopyBufferColorCVT::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferColorCVT::isValid()";
  return checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_COLORCVT_QBX));
}

cl_int RtDMACopyBufferColorCVT::fillRtDesc() {
  const UserDesc& user = userDesc();
  const bool chromaOnly = user.dstPixelFmt == CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX;
  // With a UV-only destination just the source's plane 1 is converted, so the luma plane is not
  // looked at and may have any shape.
  if (const cl_int err = chromaOnly ? checkChromaShape(user.srcPixelFmt, user.src_buf[1]) : checkPlaneShapes(user)) {
    return err;
  }
  // Must precede takeColorConversion, which asks for each plane whether it takes part. A UV-only
  // destination gives 0b0010, plane 1 alone, on both sides.
  desc().srcBuffers.enableMask = desc().dstBuffers.enableMask = rtPlaneEnableMask(user.dstPixelFmt);
  return takeColorConversion(user, desc());
}

cl_int RtDMACopyBufferColorCVTAdvance::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferColorCVTAdvance::isValid()";
  return checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_COLORCVT_ADV_QBX));
}

cl_int RtDMACopyBufferColorCVTAdvance::fillRtDesc() {
  if (const cl_int err = checkPlaneShapes(userDesc())) return err;
  // Copies the parameters by value, so the descriptor does not point into the caller's array.
  desc().advParams = std::to_array(userDesc().adv_params);
  return takeColorConversion(userDesc(), desc());
}

cl_int RtDMACopyBufferFmtCVT::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferFmtCVT::isValid()";
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_FMTCVT_QBX))) return err;
  const rt_uint bits = packedSourceBits(userDesc().mode);
  // Modes with whole-byte sources need no width rule. An unknown mode also gets through here and
  // is refused in fillRtDesc.
  if (bits == 0) return CL_SUCCESS;
  if (const cl_int err = rtCheckRegionGiven(userDesc().src_buf)) return err;
  const Checked rowBits = Checked(userDesc().src_buf.region[0]) * CL_CHAR_BIT;
  // A row must hold a whole number of packed elements. At 10 bits, 5 bytes make 40 bits, or 4
  // elements, and pass; 6 bytes make 48 bits and are refused. A width whose bit count overflows is
  // refused too.
  if (rowBits.valid() && rowBits.value() % bits == 0) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE, "%s: Width of bits should be multiple of %u\n", kSignature, bits);
}

cl_int RtDMACopyBufferFmtCVT::fillRtDesc() {
  constexpr auto kSignature =
      "cl_int _rtBatchCopyBufferFmtCVT(cl_copy_buffer_fmtcvt_desc_qbx *, std::shared_ptr<rtCopyDescUniversal>)";
  const UserDesc& user = userDesc();
  if (user.mode > FMTCVT_U16_TO_U12) {
    return refuse(CL_INVALID_COPY_MODE_QBX, "%s: FmtCVT Mode %u is unknown.\n", kSignature, user.mode);
  }
  // Only 0 and 1 are accepted, so the conversion to bool below loses nothing.
  if (user.pos_flag > 1) return refuse(CL_INVALID_VALUE, "%s: pos_flag %u is undefined.\n", kSignature, user.pos_flag);
  desc().mode = user.mode;
  desc().posFlag = user.pos_flag != 0;
  return takeViews();
}
