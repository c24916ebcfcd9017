// The colour conversions that need no matrix.
#include <cstring>

#include "engine/host/dma/operations.h"

namespace zvec_host::dma {
namespace {

using Rgb = std::array<uint8_t, 3>;

// A field of a 5-6-5 word, with its highest bits repeated below it.
uint8_t widen(uint32_t word, uint32_t position, uint32_t bits) {
  // The mask drops the neighbouring fields, which the shift has moved past bit 7. A 5-bit 31
  // becomes 248 | 7 = 255 and a 5-bit 16 becomes 128 | 4 = 132, so the largest field value reaches
  // full brightness.
  const uint32_t high = (word >> position << (8 - bits)) & 0xFF;
  return static_cast<uint8_t>(high | high >> bits);
}

Rgb read565(const uint8_t* pixel) {
  uint16_t word;
  // The word is copied out because a pixel's address need not be aligned for a 16-bit read.
  std::memcpy(&word, pixel, sizeof word);
  return {widen(word, 11, 5), widen(word, 5, 6), widen(word, 0, 5)};
}

void upsampleRow(const uint8_t* from, uint8_t* to, size_t pairs, bool vFirst) {
  for (size_t x = 0; x < pairs; ++x, from += 2, to += 4) {
    // The output order is U, V for either input order: with vFirst, the bytes 7 9 become 9 7 9 7.
    to[0] = to[2] = from[vFirst ? 1 : 0];
    to[1] = to[3] = from[vFirst ? 0 : 1];
  }
}

}  // namespace

void run(const wire::ExpandRgb& expand, Operands& operands) {
  const size_t inSize = expand.from565 ? sizeof(uint16_t) : sizeof(Rgb);
  const size_t outSize = sizeof(Rgb) + (expand.withAlpha ? 1 : 0);
  // Only a leading alpha moves the colour, by one byte. alphaOffset has no effect unless withAlpha
  // is set.
  const size_t colorOffset = expand.withAlpha && !expand.alphaLast ? 1 : 0;
  const size_t alphaOffset = expand.alphaLast ? sizeof(Rgb) : 0;
  const Size size = Size::of(expand.src);
  // Whole pixels only: an RGB row of 10 bytes holds 3, which become 12 bytes with alpha, and the
  // tenth byte is ignored.
  const size_t count = size.width / inSize;
  const Surface dst = operands.destination(expand.dst, size.with(count * outSize));
  const Surface src = operands.source(expand.src, size);
  forEachRow(src, dst, [=](const uint8_t* from, uint8_t* to) {
    for (size_t x = 0; x < count; ++x, from += inSize, to += outSize) {
      const Rgb color = expand.from565 ? read565(from) : Rgb{from[0], from[1], from[2]};
      std::memcpy(to + colorOffset, color.data(), color.size());
      if (expand.withAlpha) to[alphaOffset] = static_cast<uint8_t>(expand.alpha);
    }
  });
}

void run(const wire::UpsampleChroma& upsample, Operands& operands) {
  const Size luma = Size::of(upsample.srcLuma);
  const Size chroma = Size::of(upsample.srcChroma);
  const size_t pairs = chroma.width / 2;
  const Surface dstLuma = operands.destination(upsample.dstLuma, luma);
  const Surface dstChroma = operands.destination(upsample.dstChroma, chroma.with(pairs * 4, chroma.rows * 2));
  const Surface srcLuma = operands.source(upsample.srcLuma, luma);
  const Surface srcChroma = operands.source(upsample.srcChroma, chroma);

  forEachRow(srcLuma, dstLuma, [&](const uint8_t* from, uint8_t* to) { std::memcpy(to, from, luma.width); });
  for (size_t i = 0; i < dstChroma.sliceCount(); ++i) {
    const Slice from = srcChroma.slice(i);
    const Slice to = dstChroma.slice(i);
    // The two surfaces differ in height, so the rows are paired by hand: destination rows 0 and 1
    // both read source row 0, rows 2 and 3 read row 1.
    for (size_t y = 0; y < dstChroma.size.rows; ++y) {
      upsampleRow(from.row(y / 2), to.row(y), pairs, upsample.vFirst != 0);
    }
  }
}

}  // namespace zvec_host::dma
