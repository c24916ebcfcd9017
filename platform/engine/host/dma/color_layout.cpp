/*
 * Turns the type and the two image formats of a colour conversion into the exact place of every
 * channel. One constant table says which colours a conversion type takes and gives, and a second
 * one says how a plane kind and a format store those colours. findConversion searches the first
 * table by type, then has findLayout search the second for each side. Either search throws a
 * Violation when nothing matches, so a returned conversion comes from table rows only. The small
 * constexpr builders spell out the layouts that the second table holds.
 */
#include "engine/host/dma/color_layout.h"

#include "zvec_common/text.h"

namespace zvec_host::dma {
namespace {

using zvec_common::concat;
using ConvertType = wire::ColorRecord::ConvertType;
using Format = wire::ColorRecord::Format;
using PlaneKind = wire::ColorRecord::PlaneKind;

enum class Colors : uint8_t { kRgb, kRgba, kYuv420, kYuv422, kYuv444 };

// The arguments are the positions of R, G and B, or of Y, U and V, within the pixel, not the
// channels found at positions 0, 1 and 2. BGR is therefore (2, 1, 0).
constexpr ColorLayout threeInOne(uint8_t first, uint8_t second, uint8_t third) {
  return {{{{0, first, 3}, {0, second, 3}, {0, third, 3}}}};
}

constexpr ColorLayout fourInOne(uint8_t first, uint8_t second, uint8_t third, uint8_t alpha) {
  return {{{{0, first, 4}, {0, second, 4}, {0, third, 4}}}, ChannelLayout{0, alpha, 4}};
}

// Each pair of columns takes four samples, with Y at 0 and 2. For u = 1 and v = 3, columns 0 and 1
// share samples 1 and 3, and columns 2 and 3 share 5 and 7.
constexpr ColorLayout pixelPairs(uint8_t u, uint8_t v) { return {{{{0, 0, 2}, {0, u, 4, 1}, {0, v, 4, 1}}}}; }

constexpr ColorLayout semiPlanar(uint8_t u, uint8_t v) { return {{{{0}, {1, u, 2, 1, 1}, {1, v, 2, 1, 1}}}}; }

// A shift of 1 halves the second and third planes both ways, and 0 keeps them at full size.
constexpr ColorLayout planar(uint8_t shift) { return {{{{0}, {1, 0, 1, shift, shift}, {2, 0, 1, shift, shift}}}}; }

struct KnownLayout {
  Colors colors;
  PlaneKind planeKind;
  Format format;
  ColorLayout layout;
};

// A format alone does not identify a row: Format::kRgb occurs in three of them, told apart by
// colours and plane kind.
constexpr KnownLayout kLayouts[] = {
    {Colors::kRgb, PlaneKind::kInterleaved, Format::kRgb, threeInOne(0, 1, 2)},
    {Colors::kRgb, PlaneKind::kInterleaved, Format::kBgr, threeInOne(2, 1, 0)},
    {Colors::kRgb, PlaneKind::kPlanar, Format::kRgb, planar(0)},
    {Colors::kRgba, PlaneKind::kInterleaved, Format::kRgba, fourInOne(0, 1, 2, 3)},
    {Colors::kRgba, PlaneKind::kInterleaved, Format::kArgb, fourInOne(1, 2, 3, 0)},
    {Colors::kRgba, PlaneKind::kInterleaved, Format::kBgra, fourInOne(2, 1, 0, 3)},
    {Colors::kRgba, PlaneKind::kInterleaved, Format::kAbgr, fourInOne(3, 2, 1, 0)},
    {Colors::kRgba, PlaneKind::kPlanar, Format::kRgb, {planar(0).channels, ChannelLayout{3}}},
    {Colors::kYuv420, PlaneKind::kSemiPlanar, Format::kNv12, semiPlanar(0, 1)},
    {Colors::kYuv420, PlaneKind::kSemiPlanar, Format::kNv21, semiPlanar(1, 0)},
    {Colors::kYuv420, PlaneKind::kPlanar, Format::kPlanarYuv420, planar(1)},
    {Colors::kYuv422, PlaneKind::kInterleaved, Format::kYuyv, pixelPairs(1, 3)},
    {Colors::kYuv422, PlaneKind::kInterleaved, Format::kYvyu, pixelPairs(3, 1)},
    {Colors::kYuv444, PlaneKind::kInterleaved, Format::kAyuv, fourInOne(1, 2, 3, 0)},
    {Colors::kYuv444, PlaneKind::kPlanar, Format::kPlanarYuv444, planar(0)},
};

struct KnownConversion {
  ConvertType type;
  Colors from;
  Colors to;
  bool wideSamples = false;
};

// Two of these differ from another row only in wideSamples, so the colours alone do not identify a
// conversion.
constexpr KnownConversion kConversions[] = {
    {ConvertType::kYuv420ToRgba, Colors::kYuv420, Colors::kRgba},
    {ConvertType::kYuv422ToRgba, Colors::kYuv422, Colors::kRgba},
    {ConvertType::kRgbToYuv420, Colors::kRgb, Colors::kYuv420},
    {ConvertType::kRgbaToYuv420, Colors::kRgba, Colors::kYuv420},
    {ConvertType::kYuv420ToRgb, Colors::kYuv420, Colors::kRgb},
    {ConvertType::kYuv444ToRgb, Colors::kYuv444, Colors::kRgb},
    {ConvertType::kRgbToYuv444, Colors::kRgb, Colors::kYuv444},
    {ConvertType::kYuv444ToRgb16, Colors::kYuv444, Colors::kRgb, true},
    {ConvertType::kRgbToYuv444_16, Colors::kRgb, Colors::kYuv444, true},
};

ColorLayout findLayout(Colors colors, const wire::ConvertColor::Image& image, const char* role) {
  for (const KnownLayout& known : kLayouts) {
    if (known.colors == colors && known.planeKind == image.planeKind && known.format == image.format) {
      return known.layout;
    }
  }
  throw Violation(concat("the planes of the ", role, " do not fit its colour format"));
}

}  // namespace

ColorConversion findConversion(const wire::ConvertColor& convert) {
  for (const KnownConversion& known : kConversions) {
    if (known.type != convert.type) continue;
    // Every row pairs RGB with YUV, so an RGB source is enough to tell that the result is YUV.
    return {findLayout(known.from, convert.src, "source"), findLayout(known.to, convert.dst, "destination"),
            known.from == Colors::kRgb || known.from == Colors::kRgba, known.wideSamples};
  }
  throw Violation(concat("unknown colour conversion ", static_cast<uint32_t>(convert.type)));
}

}  // namespace zvec_host::dma
