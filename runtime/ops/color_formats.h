// What follows from the formats of a colour conversion.
#pragma once

#include "core/types.h"

inline bool rtIsInterleaved(cl_uint pixelFmt) { return pixelFmt < CL_PIXELFMT_SEMI_YUV420_NV12; }

inline bool rtIsSemiPlanar420(cl_uint pixelFmt) {
  return pixelFmt == CL_PIXELFMT_SEMI_YUV420_NV12 || pixelFmt == CL_PIXELFMT_SEMI_YUV420_NV21;
}

inline rt_size rtPlaneCount(cl_uint pixelFmt, cl_uint colorFmt) {
  if (rtIsInterleaved(pixelFmt)) return 1;
  if (pixelFmt < CL_PIXELFMT_PLAN_YUV420) return 2;
  return colorFmt == CL_COLORFMT_RGBA ? 4 : 3;
}

// The planes of both sides that the plain conversion uses.
inline rt_uchar rtPlaneEnableMask(cl_uint dstPixelFmt) {
  constexpr rt_uchar kChromaPlane = 0b0010;
  constexpr rt_uchar kAllPlanes = 0b1111;
  return dstPixelFmt == CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX ? kChromaPlane : kAllPlanes;
}
