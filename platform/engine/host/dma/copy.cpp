// Copy, fill and pad.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/host/dma/operations.h"
#include "zvec_common/repeat_pattern.h"

namespace zvec_host::dma {
namespace {

using Word = std::array<uint8_t, sizeof(uint32_t)>;

// Repeats a pixel over all of `bytes`, beginning with its byte `phase`.
void fillBorder(std::span<uint8_t> bytes, const uint8_t* pixel, size_t pixelSize, size_t phase) {
  // Only the first pixelSize bytes are set and used, so a pixel must fit in a Word. The pixel A B
  // C with phase 2 gives the pattern C A B.
  Word pattern;
  std::rotate_copy(pixel, pixel + phase % pixelSize, pixel + pixelSize, pattern.begin());
  zvec_common::repeatPattern(bytes, std::span(pattern).first(pixelSize));
  // The tail begins on a pattern boundary, so it takes the pattern's first bytes: 7 bytes of C A B
  // end in a lone C.
  const size_t rest = bytes.size() % pixelSize;
  std::copy_n(pattern.begin(), rest, bytes.last(rest).begin());
}

// The pixels of a border line up with those of the image, even when it is not a whole number of them wide.
void padSlice(const wire::Pad& pad, const Size& size, Slice from, Slice to) {
  const size_t pixelSize = pad.pixelSize;
  // Chosen so that the border ends on a pixel's last byte. With left = 4 and pixels of 3 bytes the
  // phase is 2, giving C A B C before the image's A. A phase equal to pixelSize wraps to 0.
  const size_t leftPhase = pixelSize - pad.left % pixelSize;
  const auto constant = std::bit_cast<Word>(pad.constant);
  for (size_t y = 0; y < pad.top + size.rows + pad.bottom; ++y) {
    const std::span row(to.row(y), pad.left + size.width + pad.right);
    // Needs at least one row, or the upper bound would fall below the lower. With top = 2 and 3
    // rows, y = 0 gives 2 and y = 6 gives 4, the image's first and last rows.
    const size_t nearest = std::clamp<size_t>(y, pad.top, pad.top + size.rows - 1);
    if (nearest != y && !pad.replicate) {
      fillBorder(row, constant.data(), pixelSize, leftPhase);
      continue;
    }
    const uint8_t* image = from.row(nearest - pad.top);
    const uint8_t* first = pad.replicate ? image : constant.data();
    // The last whole pixel: in a row of 10 bytes with pixels of 3 it starts at byte 6.
    const uint8_t* last = pad.replicate ? image + (size.width / pixelSize - 1) * pixelSize : constant.data();
    fillBorder(row.first(pad.left), first, pixelSize, leftPhase);
    std::memcpy(row.data() + pad.left, image, size.width);
    fillBorder(row.last(pad.right), last, pixelSize, size.width);
  }
}

}  // namespace

void run(const wire::Copy& copy, Operands& operands) {
  const Size size = Size::of(copy.src);
  const Surface dst = operands.destination(copy.dst, size);
  const Surface src = operands.source(copy.src, size);
  forEachRow(src, dst, [&](const uint8_t* from, uint8_t* to) { std::memcpy(to, from, size.width); });
}

void run(const wire::Fill& fill, Operands& operands) {
  requireInRange(fill.patternSize, 1, sizeof(Word), "pattern size");
  const auto pattern = std::bit_cast<Word>(fill.pattern);
  const Surface dst = operands.destination(fill.dst, Size::of(fill.dst));
  // The destination stands in for the source too, as a fill reads nothing. The pattern starts
  // afresh in each row.
  forEachRow(dst, dst, [&](const uint8_t*, uint8_t* row) {
    zvec_common::repeatPattern({row, dst.size.width}, std::span(pattern).first(fill.patternSize));
  });
}

void run(const wire::Pad& pad, Operands& operands) {
  requireInRange(pad.pixelSize, 1, sizeof(Word), "pixel size");
  const Size size = Size::of(pad.src);
  // padSlice relies on this return for its clamp. The destination is then left untouched, border
  // included.
  if (size.empty()) return;
  if (pad.replicate && size.width < pad.pixelSize) throw Violation("the source has no whole pixel to repeat");
  const Surface dst =
      operands.destination(pad.dst, size.with(pad.left + size.width + pad.right, pad.top + size.rows + pad.bottom));
  const Surface src = operands.source(pad.src, size);
  for (size_t i = 0; i < dst.sliceCount(); ++i) padSlice(pad, size, src.slice(i), dst.slice(i));
}

}  // namespace zvec_host::dma
