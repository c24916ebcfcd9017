// Flips, rotations and the transpose.
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/host/dma/operations.h"

namespace zvec_host::dma {
namespace {

// Both compilers turn these into the vector registers of the machine that they build for.
constexpr size_t kVectorSize = 16;
using Vector [[gnu::vector_size(kVectorSize)]] = uint8_t;

// Interleaves the pixels of the low (0) or high (1) halves of two vectors.
template <size_t kPixelSize, size_t kHalf, size_t... kByte>
Vector zip(Vector a, Vector b, std::index_sequence<kByte...>) {
  // The terms pick the vector, the half, the pixel and the byte within it. For 4-byte pixels and
  // the high half, the indices are 8-11, 24-27, 12-15 and 28-31, where 16 and up mean b.
  return __builtin_shufflevector(a, b,
                                 (kByte / kPixelSize % 2 * kVectorSize + kHalf * kVectorSize / 2 +
                                  kByte / kPixelSize / 2 * kPixelSize + kByte % kPixelSize)...);
}

// Transposes a square of one vector a side. Each round of zips moves one bit of a pixel's row into its column.
template <size_t kPixelSize>
void transposeTile(Slice from, Slice to) {
  // Each round zips row y with row y + kSide / 2. With rows a, b, c, d of four pixels, the first
  // round gives a0 c0 a1 c1, a2 c2 a3 c3, b0 d0 b1 d1 and b2 d2 b3 d3; the second gives a0 b0 c0
  // d0 and so on.
  constexpr size_t kSide = kVectorSize / kPixelSize;
  constexpr auto kBytes = std::make_index_sequence<kVectorSize>();
  Vector rows[kSide];
#pragma GCC unroll 16
  for (size_t y = 0; y < kSide; ++y) std::memcpy(&rows[y], from.row(y), kVectorSize);
#pragma GCC unroll 4
  // `round` only counts: doubling it gives log2(kSide) rounds, 4 for a side of 16 and 2 for a side
  // of 4.
  for (size_t round = 1; round < kSide; round *= 2) {
    // A second array is needed because the new rows 2y and 2y + 1 would overwrite rows that later
    // zips still read.
    Vector zipped[kSide];
#pragma GCC unroll 8
    for (size_t y = 0; y < kSide / 2; ++y) {
      zipped[2 * y] = zip<kPixelSize, 0>(rows[y], rows[y + kSide / 2], kBytes);
      zipped[2 * y + 1] = zip<kPixelSize, 1>(rows[y], rows[y + kSide / 2], kBytes);
    }
#pragma GCC unroll 16
    for (size_t y = 0; y < kSide; ++y) rows[y] = zipped[y];
  }
#pragma GCC unroll 16
  for (size_t y = 0; y < kSide; ++y) std::memcpy(to.row(y), &rows[y], kVectorSize);
}

// Part of a slice, in pixels.
struct Area {
  // `right` and `bottom` are exclusive.
  size_t left, right, top, bottom;
};

// Calls work(x, y) at every `step`, in bands of rows that fill whole cache lines of the transposed image.
template <typename Work>
void forEachInBands(const Area& area, size_t step, Work work) {
  // A multiple of every tile side in use (16, 8 and 4), so no tile straddles two bands.
  constexpr size_t kBandRows = 64;
  for (size_t band = area.top; band < area.bottom; band += kBandRows) {
    const size_t bandEnd = std::min(band + kBandRows, area.bottom);
    for (size_t x = area.left; x < area.right; x += step) {
      // y runs innermost because consecutive y are neighbours in one destination row.
      for (size_t y = band; y < bandEnd; y += step) work(x, y);
    }
  }
}

// Transposes as many whole tiles as fit and returns the area they covered; the caller moves the
// rest. For 100 columns and 50 rows of 1-byte pixels that area is 96 by 48.
template <size_t kPixelSize>
Area transposeTiles(Slice from, Slice to, size_t columns, size_t rows) {
  constexpr size_t kSide = kVectorSize / kPixelSize;
  const Area tiled{0, columns / kSide * kSide, 0, rows / kSide * kSide};
  forEachInBands(tiled, kSide, [=](size_t x, size_t y) {
    transposeTile<kPixelSize>({from.row(y) + x * kPixelSize, from.pitch}, {to.row(x) + y * kPixelSize, to.pitch});
  });
  return tiled;
}

void transposeSlice(Slice from, Slice to, size_t columns, size_t rows, size_t pixelSize) {
  // Stays empty for other pixel sizes, so that the second loop below moves the entire slice pixel
  // by pixel.
  Area tiled{};
  if (pixelSize == 1) tiled = transposeTiles<1>(from, to, columns, rows);
  if (pixelSize == 2) tiled = transposeTiles<2>(from, to, columns, rows);
  if (pixelSize == 4) tiled = transposeTiles<4>(from, to, columns, rows);
  withPixelSize(pixelSize, [&](auto size) {
    const auto movePixel = [=](size_t x, size_t y) { std::memcpy(to.row(x) + y * size, from.row(y) + x * size, size); };
    // First the strip right of the tiles, then the full-width strip below them, so no pixel is
    // moved twice. After 96 by 48 tiles in 100 by 50, these are columns 96-99 of rows 0-47, then
    // rows 48-49.
    forEachInBands({tiled.right, columns, 0, tiled.bottom}, 1, movePixel);
    forEachInBands({0, columns, tiled.bottom, rows}, 1, movePixel);
  });
}

// The part of a source that is made of whole pixels.
Size wholePixels(const wire::Box& box, uint32_t pixelSize) {
  // Must come before the division, which a pixel size of 0 would break. Callers divide by the
  // pixel size too, and rely on this having run.
  requireInRange(pixelSize, 1, UINT8_MAX, "pixel size");
  const Size size = Size::of(box);
  // A width of 10 with 3-byte pixels becomes 9; a width below one pixel becomes 0, which makes the
  // surfaces empty.
  return size.with(size.width / pixelSize * pixelSize);
}

// `width` must be a multiple of `pixelSize`, or the last step would read before `from`. Width 6
// with 2-byte pixels reads offsets 4, 2, 0 and writes 0, 2, 4. The two rows must not overlap.
void reversePixels(const uint8_t* from, uint8_t* to, size_t width, size_t pixelSize) {
  withPixelSize(pixelSize, [=](auto size) {
    for (size_t x = 0; x < width; x += size) std::memcpy(to + x, from + width - size - x, size);
  });
}

}  // namespace

void run(const wire::Mirror& mirror, Operands& operands) {
  const Size size = wholePixels(mirror.src, mirror.pixelSize);
  const Surface dst = operands.destination(mirror.dst, size);
  const Surface src = operands.source(mirror.src, size);
  for (size_t i = 0; i < dst.sliceCount(); ++i) {
    // Reversing rows only means walking the source from its last row with a negative pitch. An
    // empty size never gets here, as its surface has no slices.
    const Slice from = mirror.reverseRows ? src.slice(i).upsideDown(size.rows) : src.slice(i);
    const Slice to = dst.slice(i);
    for (size_t y = 0; y < size.rows; ++y) {
      if (mirror.reversePixels) {
        reversePixels(from.row(y), to.row(y), size.width, mirror.pixelSize);
      } else {
        std::memcpy(to.row(y), from.row(y), size.width);
      }
    }
  }
}

void run(const wire::QuarterTurn& turn, Operands& operands) {
  const Size size = wholePixels(turn.src, turn.pixelSize);
  const size_t columns = size.width / turn.pixelSize;
  // The result is as wide as the source is high, and has one row per source column.
  const Surface dst = operands.destination(turn.dst, size.with(size.rows * turn.pixelSize, columns));
  const Surface src = operands.source(turn.src, size);
  for (size_t i = 0; i < dst.sliceCount(); ++i) {
    // A quarter turn is a transpose plus a flip. For rows ab, cd, clockwise reads cd, ab and
    // transposes to ca, db; the other way transposes to ac, bd and stores the rows bottom up as
    // bd, ac.
    const Slice from = turn.clockwise ? src.slice(i).upsideDown(size.rows) : src.slice(i);
    const Slice to = turn.clockwise ? dst.slice(i) : dst.slice(i).upsideDown(columns);
    transposeSlice(from, to, columns, size.rows, turn.pixelSize);
  }
}

// The destination's rows need not be those of the result, whose bytes flow through them.
void run(const wire::Transpose& transpose, Operands& operands) {
  const Size size = wholePixels(transpose.src, transpose.pixelSize);
  if (size.empty()) return;
  const size_t sliceBytes = size.width * size.rows;
  // At least 1, so that a destination of width 0 fails the size check in destination() instead of
  // dividing by zero.
  const size_t dstWidth = std::max<size_t>(Size::of(transpose.dst).width, 1);
  const Surface dst = operands.destination(transpose.dst, size.with(dstWidth, (sliceBytes + dstWidth - 1) / dstWidth));
  const Surface src = operands.source(transpose.src, size);

  // Allocated after source() has checked that the slice lies inside its operand. Every slice fills
  // the buffer completely, so it can be reused without clearing.
  std::vector<uint8_t> result(sliceBytes);
  const Slice resultRows{result.data(), static_cast<ptrdiff_t>(size.rows * transpose.pixelSize)};
  for (size_t i = 0; i < dst.sliceCount(); ++i) {
    transposeSlice(src.slice(i), resultRows, size.width / transpose.pixelSize, size.rows, transpose.pixelSize);
    const Slice to = dst.slice(i);
    for (size_t y = 0; y < dst.size.rows; ++y) {
      // The last row may be partial: 24 bytes into rows of 10 take 3 rows, and the last receives 4
      // bytes.
      std::memcpy(to.row(y), &result[y * dstWidth], std::min(dstWidth, sliceBytes - y * dstWidth));
    }
  }
}

}  // namespace zvec_host::dma
