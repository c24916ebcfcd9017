// The operations that work within a row: swap, split, merge, unpack and pack.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/host/dma/operations.h"

namespace zvec_host::dma {
namespace {

constexpr uint32_t kWordSize = sizeof(uint16_t);
constexpr uint32_t kWordBits = kWordSize * CHAR_BIT;

// The bytes of a whole pixel of a split or a merge.
template <typename Descriptor>
size_t interleavedSize(const Descriptor& descriptor) {
  // Callers divide by the result or by the channel size, so both factors have to be checked as
  // nonzero first. Three channels of 2 bytes give 6.
  requireInRange(descriptor.channels, 2, wire::kMaxPlanes, "number of channels");
  requireInRange(descriptor.channelSize, 1, kWordSize, "channel size");
  return size_t{descriptor.channels} * descriptor.channelSize;
}

// Where one channel lies in a row.
struct Stride {
  // Both are in bytes, counted from the start of the row.
  size_t offset;
  size_t step;
};

void copyChannel(const Surface& src, Stride in, const Surface& dst, Stride out, size_t channelSize) {
  // Counting by the destination makes an empty plane, such as that of an unwanted channel in a
  // split, copy nothing.
  const size_t count = dst.size.width / out.step;
  withPixelSize(channelSize, [&](auto size) {
    forEachRow(src, dst, [=](const uint8_t* from, uint8_t* to) {
      for (size_t x = 0; x < count; ++x) {
        std::memcpy(to + out.offset + x * out.step, from + in.offset + x * in.step, size);
      }
    });
  });
}

// How far an element lies from the low end of its word.
template <typename Descriptor>
uint32_t shiftInWord(const Descriptor& descriptor) {
  // The limits also keep the shifts in lowBits, unpackRow and packRow below 32 bits. An element of
  // 10 bits in the high end is shifted by 6.
  requireInRange(descriptor.bits, CHAR_BIT, kWordBits, "element width");
  return descriptor.inHighBits ? kWordBits - descriptor.bits : 0;
}

uint32_t lowBits(uint32_t value, uint32_t bits) { return value & ((1U << bits) - 1); }

// Reads the row as a stream of bits, lowest first. With 10 bits, the bytes 0x34 0x12 give 0x234
// and leave 6 bits pending for the next element; a shift of 6 stores it as 0x8D00.
void unpackRow(const uint8_t* from, uint8_t* to, size_t count, uint32_t bits, uint32_t shift) {
  uint32_t pending = 0;
  uint32_t pendingBits = 0;
  for (size_t x = 0; x < count; ++x) {
    // At most 15 bits are pending before the last byte is added, so 23 is the most that pending
    // has to hold. Bytes are fetched only when needed, which keeps the reads within the row.
    for (; pendingBits < bits; pendingBits += CHAR_BIT) pending |= uint32_t{*from++} << pendingBits;
    const auto word = static_cast<uint16_t>(lowBits(pending, bits) << shift);
    std::memcpy(to + x * kWordSize, &word, kWordSize);
    pending >>= bits;
    pendingBits -= bits;
  }
}

void packRow(const uint8_t* from, uint8_t* to, size_t count, uint32_t bits, uint32_t shift) {
  uint32_t pending = 0;
  uint32_t pendingBits = 0;
  for (size_t x = 0; x < count; ++x) {
    uint16_t word;
    std::memcpy(&word, from + x * kWordSize, kWordSize);
    // Masking keeps stray bits of the word out of the next element. Fewer than 8 bits are pending
    // here, so 16 more still fit.
    pending |= lowBits(word >> shift, bits) << pendingBits;
    for (pendingBits += bits; pendingBits >= CHAR_BIT; pendingBits -= CHAR_BIT) {
      *to++ = static_cast<uint8_t>(pending);
      pending >>= CHAR_BIT;
    }
  }
  // Three elements of 10 bits make 30 bits: three full bytes and 6 bits here, with zeros above
  // them.
  if (pendingBits != 0) *to = static_cast<uint8_t>(pending);
}

}  // namespace

void run(const wire::Swap& swap, Operands& operands) {
  requireInRange(swap.elementSize, 1, UINT8_MAX, "element size");
  const Size whole = Size::of(swap.src);
  // Rounds down to whole elements: with elements of 4 bytes, a row of 10 has 8 swapped and its
  // last 2 are neither read nor written.
  const size_t width = whole.width / swap.elementSize * swap.elementSize;
  const Surface dst = operands.destination(swap.dst, whole.with(width));
  const Surface src = operands.source(swap.src, whole.with(width));
  withPixelSize(swap.elementSize, [&](auto size) {
    forEachRow(src, dst, [=](const uint8_t* from, uint8_t* to) {
      for (size_t x = 0; x < width; x += size) std::reverse_copy(from + x, from + x + size, to + x);
    });
  });
}

void run(const wire::Split& split, Operands& operands) {
  const size_t pixelSize = interleavedSize(split);
  const size_t channelSize = split.channelSize;
  const Size size = Size::of(split.src);
  const size_t count = size.width / pixelSize;
  std::array<Surface, wire::kMaxPlanes> planes;  // that of a channel which is not wanted stays empty
  // All planes are resolved before the first copy, so a bad last plane fails while the others are
  // still unwritten.
  for (size_t channel = 0; channel < split.channels; ++channel) {
    if ((split.channelMask >> channel & 1) == 0) continue;
    planes[channel] = operands.destination(split.dst[channel], size.with(count * channelSize));
  }
  const Surface src = operands.source(split.src, size.with(count * pixelSize));
  for (size_t channel = 0; channel < split.channels; ++channel) {
    copyChannel(src, {channel * channelSize, pixelSize}, planes[channel], {0, channelSize}, channelSize);
  }
}

void run(const wire::Merge& merge, Operands& operands) {
  const size_t pixelSize = interleavedSize(merge);
  const size_t channelSize = merge.channelSize;
  // The first plane sets the size for all: the others are taken with the same width and rows,
  // whatever their own shapes say.
  const Size size = Size::of(merge.src[0]);
  const size_t count = size.width / channelSize;
  const Surface dst = operands.destination(merge.dst, size.with(count * pixelSize));
  std::array<Surface, wire::kMaxPlanes> planes;
  for (size_t channel = 0; channel < merge.channels; ++channel) {
    planes[channel] = operands.source(merge.src[channel], size.with(count * channelSize));
  }
  for (size_t channel = 0; channel < merge.channels; ++channel) {
    copyChannel(planes[channel], {0, channelSize}, dst, {channel * channelSize, pixelSize}, channelSize);
  }
}

void run(const wire::Unpack& unpack, Operands& operands) {
  const uint32_t shift = shiftInWord(unpack);
  const Size size = Size::of(unpack.src);
  // Only whole elements count: 5 bytes hold 4 of 10 bits, while 4 bytes hold 3 and their last 2
  // bits are dropped. The width check in shiftInWord has to come before this division.
  const size_t count = size.width * CHAR_BIT / unpack.bits;
  const Surface dst = operands.destination(unpack.dst, size.with(count * kWordSize));
  const Surface src = operands.source(unpack.src, size);
  forEachRow(src, dst, [&](const uint8_t* from, uint8_t* to) { unpackRow(from, to, count, unpack.bits, shift); });
}

void run(const wire::Pack& pack, Operands& operands) {
  const uint32_t shift = shiftInWord(pack);
  const Size size = Size::of(pack.src);
  const size_t count = size.width / kWordSize;
  // Rounded up to hold the partial last byte that packRow writes: 3 elements of 10 bits need 4
  // bytes.
  const Surface dst = operands.destination(pack.dst, size.with((count * pack.bits + CHAR_BIT - 1) / CHAR_BIT));
  const Surface src = operands.source(pack.src, size);
  forEachRow(src, dst, [&](const uint8_t* from, uint8_t* to) { packRow(from, to, count, pack.bits, shift); });
}

}  // namespace zvec_host::dma
