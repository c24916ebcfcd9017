// The one form that every copy and fill takes between the caller's descriptor and an engine's record.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "zvec_sys/dma_desc.h"

class rtBufferBase;

inline constexpr rt_size kMaxDimensions = 4;
// One number for each dimension: bytes, rows, slices, cubes.
using rtCoords = std::array<rt_size, kMaxDimensions>;
// The byte strides of rows, slices and cubes.
using rtPitches = std::array<rt_size, kMaxDimensions - 1>;

using rtDmaRecord = std::shared_ptr<zvec_sys::engine30::DmaDescInfo>;

// A box of bytes in a buffer. The views of an image operation may reach past their buffer's end: the batch checks that.
struct rtDescBufferInfo {
  std::shared_ptr<rtBufferBase> buffer;
  rtCoords origin{};
  rtCoords region{};
  rtPitches pitch{};
  // Both are the largest value when the true one does not fit, so add them with care.
  rt_size startOffset = 0;  // of the first byte
  rt_size extent = 0;       // from the first byte to one past the last

  // Where the first byte lies on the device, once the batch is set up. The memory is never a window.
  zvec_sys::engine30::Place place;
};

// The sources, or the destinations, of an operation.
struct rtDescViews {
  static constexpr rt_size kMaskBits = 8;

  std::vector<rtDescBufferInfo> views;
  rt_uchar enableMask = 0xFF;

  bool takesPart(rt_size index) const { return index < kMaskBits && (enableMask >> index & 1) != 0; }

  // Calls `visit` with each view that takes part, in order.
  template <typename Visit>
  void forEachAvailable(Visit visit) {
    for (rt_size i = 0; i < views.size(); ++i) {
      if (takesPart(i)) visit(views[i]);
    }
  }
  // The names of their buffers, with repetitions; a view without a buffer, or whose buffer has no name, gives none.
  std::vector<std::string> getBufferNameList() const;
};

// The engine records of an operation. Each is null until it is built.
struct rtDescEngineProperty {
  rtDmaRecord mainDesc;
  // On the EDMA, these run before and after it.
  std::shared_ptr<zvec_sys::engine30::EdpaDescInfoHse> hseWaitDesc;
  std::shared_ptr<zvec_sys::engine30::EdpaDescInfoHse> hseWakeDesc;
};

// Each kind of operation fills what it uses.
struct rtCopyDescUniversal : rtDescEngineProperty {
  rtDescViews srcBuffers;
  rtDescViews dstBuffers;

  rt_uint mode = 0;
  rt_uchar pixelSize = 0;
  bool posFlag = false;

  rt_uint padValue = 0;
  rt_uint padTop = 0;
  rt_uint padBottom = 0;
  rt_uint padLeft = 0;
  rt_uint padRight = 0;

  cl_short alphaValue = 0;
  rt_uint srcColorFmt = 0;
  rt_uint srcPixelFmt = 0;
  rt_uint dstColorFmt = 0;
  rt_uint dstPixelFmt = 0;
  zvec_sys::engine30::EdpaDescInfoColorCVT::Coefficients advParams{};

  std::vector<rt_uint> params;
  std::vector<rt_uchar> fillPattern;

  const rtDescBufferInfo& src(rt_size index = 0) const { return srcBuffers.views.at(index); }
  const rtDescBufferInfo& dst(rt_size index = 0) const { return dstBuffers.views.at(index); }
  // The first bytes of the fill pattern as a little-endian word, with zeros above a shorter one.
  rt_uint fillWord() const;
};
