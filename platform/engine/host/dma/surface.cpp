/*
 * Turns a descriptor's boxes into surfaces whose bounds have been checked. destination() and
 * source() both go through resolve(), which compares the box with the needed size and with its
 * operand's memory. destination() notes its byte range in mWritten, and source() tests its own
 * range against those noted so far, so the order of the calls decides what gets copied.
 */
#include "engine/host/dma/surface.h"

#include <algorithm>
#include <functional>
#include <string>

#include "zvec_common/text.h"

namespace zvec_host::dma {
namespace {

using zvec_common::Checked;
using zvec_common::concat;

std::string describe(const Size& size) { return concat(size.width, "x", size.rows, "x", size.slices, "x", size.cubes); }

// The bytes from the first to the last of the needed corner.
std::span<uint8_t> resolve(DescriptorPort& port, const wire::Box& box, const Size& needed, const char* role) {
  const Size size = Size::of(box);
  if (size.width < needed.width || size.rows < needed.rows || size.slices < needed.slices ||
      size.cubes < needed.cubes) {
    throw Violation(
        concat("the ", role, " is too small: it is ", describe(size), " and ", describe(needed), " is needed"));
  }
  const std::array counts{needed.rows, needed.slices, needed.cubes};
  // Each pitch must be at least the extent built so far, which keeps rows, slices and cubes apart.
  // Width 10, 3 rows and pitch 16 give 10 + 2 * 16 = 42 bytes. A count of 0 would wrap below, so
  // both callers return early on an empty size.
  Checked extent = needed.width;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 1) continue;
    if (!extent.fitsIn(box.shape.pitch[i])) throw Violation(concat("a pitch of the ", role, " is too small"));
    extent += Checked(counts[i] - 1) * box.shape.pitch[i];
  }
  const std::span<uint8_t> bytes = port.operand(box.operand);
  if (!extent.fitsIn(bytes.size())) throw Violation(concat("the ", role, " reaches past its memory"));
  return bytes.first(extent.value());
}

bool intersect(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // std::less orders pointers into different allocations, which a bare < need not do.
  const std::less<> before;
  return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

}  // namespace

Surface Operands::destination(const wire::Box& box, const Size& needed) {
  if (needed.empty()) return {};
  const std::span<uint8_t> bytes = resolve(mPort, box, needed, "destination");
  mWritten.at(mWrittenCount++) = bytes;
  return {bytes.data(), needed, box.shape.pitch};
}

Surface Operands::source(const wire::Box& box, const Size& needed) {
  if (needed.empty()) return {};
  std::span<uint8_t> bytes = resolve(mPort, box, needed, "source");
  const auto sharesBytes = [&](std::span<const uint8_t> written) { return intersect(bytes, written); };
  if (std::any_of(mWritten.begin(), mWritten.begin() + mWrittenCount, sharesBytes)) {
    // The copy includes the gaps between rows, so the box's pitches still apply to it.
    bytes = mSnapshots.emplace_back(bytes.begin(), bytes.end());
  }
  return {bytes.data(), needed, box.shape.pitch};
}

void requireInRange(uint32_t value, uint32_t low, uint32_t high, const char* field) {
  if (value < low || value > high) throw Violation(concat("the ", field, " cannot be ", value));
}

}  // namespace zvec_host::dma
