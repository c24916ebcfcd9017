// The bytes that a running descriptor works on. This is where its boxes stop being untrusted numbers: the rows of a
// Surface lie inside their operand and apart from each other, so no loop over them outlasts the operand's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/host/dma/wire.h"

namespace zvec_host::dma {

struct Size {
  uint64_t width = 0;
  uint64_t rows = 0;
  uint64_t slices = 0;
  uint64_t cubes = 0;

  static Size of(const wire::Box& box) {
    const auto& size = box.shape.size;
    return {size[0], size[1], size[2], size[3]};
  }

  bool empty() const { return width == 0 || rows == 0 || slices == 0 || cubes == 0; }
  // As many slices, of another shape.
  Size with(uint64_t newWidth) const { return with(newWidth, rows); }
  Size with(uint64_t newWidth, uint64_t newRows) const { return {newWidth, newRows, slices, cubes}; }
};

struct Slice {
  uint8_t* data;
  ptrdiff_t pitch;

  uint8_t* row(size_t y) const { return data + static_cast<ptrdiff_t>(y) * pitch; }
  Slice upsideDown(size_t rows) const { return {row(rows - 1), -pitch}; }
};

// An empty one has no slices.
struct Surface {
  uint8_t* data = nullptr;
  Size size;
  std::array<uint32_t, 3> pitch{};

  // Counted through all cubes.
  size_t sliceCount() const { return size.slices * size.cubes; }
  Slice slice(size_t index) const {
    return {data + index % size.slices * pitch[1] + index / size.slices * pitch[2], pitch[0]};
  }
};

// Hands out the surfaces of one descriptor: the corner of each box that the work needs. Throws a Violation when the box
// is smaller than that, or does not fit its operand.
//
// Ask for the destinations first. A source that shares bytes with one is then copied aside, so that the work reads
// what was there before it began.
class Operands {
 public:
  explicit Operands(DescriptorPort& port) : mPort(port) {}

  Surface destination(const wire::Box& box, const Size& needed);
  Surface source(const wire::Box& box, const Size& needed);

 private:
  DescriptorPort& mPort;
  std::array<std::span<const uint8_t>, wire::kMaxPlanes> mWritten;
  size_t mWrittenCount = 0;
  std::vector<std::vector<uint8_t>> mSnapshots;
};

// Throws a Violation that names the field unless its value is from `low` to `high`.
void requireInRange(uint32_t value, uint32_t low, uint32_t high, const char* field);

// Calls work(sourceRow, destinationRow) for two surfaces with the same number of rows.
template <typename Work>
void forEachRow(const Surface& src, const Surface& dst, Work work) {
  for (size_t i = 0; i < dst.sliceCount(); ++i) {
    const Slice from = src.slice(i);
    const Slice to = dst.slice(i);
    for (size_t y = 0; y < dst.size.rows; ++y) work(static_cast<const uint8_t*>(from.row(y)), to.row(y));
  }
}

// Calls work(size), with the usual sizes of a pixel as compile-time constants.
template <typename Work>
void withPixelSize(size_t size, Work work) {
  switch (size) {
    case 1: return work(std::integral_constant<size_t, 1>());
    case 2: return work(std::integral_constant<size_t, 2>());
    case 3: return work(std::integral_constant<size_t, 3>());
    case 4: return work(std::integral_constant<size_t, 4>());
    default: return work(size);
  }
}

}  // namespace zvec_host::dma
