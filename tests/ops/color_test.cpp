// Colour conversions, against the formulas of BT.601 in floating point.
#include <cmath>
#include <string_view>

#include "ops/copy_fixture.h"

namespace zvec_test {
namespace {

using Desc = cl_copy_buffer_colorcvt_desc_qbx;
using Color = std::array<double, 3>;

constexpr cl_command_type kConvert = CL_COMMAND_COPY_BUFFER_COLORCVT_QBX;
constexpr size_t kColumns = 6;  // one vector of pixels, and a rest
// Both counts are even, so groups of 2 by 2 pixels cover the image without a rest; image() divides
// by the group's size and would drop one.
constexpr size_t kRows = 4;
// Does not fit a byte, so the check of an 8-bit alpha sample also depends on how the value is
// narrowed. expectColors passes it on whole, together with the sample's size.
constexpr cl_short kAlpha = 0x1A5;

// A plane repeats a group of samples, named by their channels, once for every `columns` by `rows` pixels.
struct Plane {
  // One letter for each sample, in memory order. The length gives the group's size: "YUYV" with 2
  // columns is 4 samples for 2 pixels.
  std::string_view samples;
  size_t columns = 1;
  size_t rows = 1;
};

struct Format {
  cl_uint color;
  cl_uint pixel;
  std::vector<Plane> planes;

  // 5:6:5 RGB counts as samples of one byte, because its plane names the two bytes of a pixel
  // separately.
  size_t sampleSize() const { return color == CL_COLORFMT_RGB_16 || color == CL_COLORFMT_YUV444_16 ? 2 : 1; }
  // Relies on the constants of the YUV formats forming one run, with no RGB format between them.
  bool isYuv() const { return color >= CL_COLORFMT_YUV420 && color <= CL_COLORFMT_YUV444_16; }
  // The order fixes the indices of a Color. Alpha is left out on purpose of the lookup in
  // expectColors, which takes a letter not found here for alpha.
  std::string_view channels() const { return isYuv() ? "YUV" : "RGB"; }
};

const Format kRgb{CL_COLORFMT_RGB, CL_PIXELFMT_ITLV_RGB, {{"RGB"}}};
const Format kBgr{CL_COLORFMT_RGB, CL_PIXELFMT_ITLV_BGR, {{"BGR"}}};
const Format kPlanarRgb{CL_COLORFMT_RGB, CL_PIXELFMT_PLAN_RGB, {{"R"}, {"G"}, {"B"}}};
const Format kRgba{CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_RGBA, {{"RGBA"}}};
const Format kArgb{CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_ARGB, {{"ARGB"}}};
const Format kBgra{CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_BGRA, {{"BGRA"}}};
const Format kAbgr{CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_ABGR, {{"ABGR"}}};
// Has the same pixel format as kPlanarRgb; only the colour format tells that there is a fourth
// plane.
const Format kPlanarRgba{CL_COLORFMT_RGBA, CL_PIXELFMT_PLAN_RGB, {{"R"}, {"G"}, {"B"}, {"A"}}};
// The letters match no channel, so Image::sample cannot read this format. Rgb565IsWidened unpacks
// the two bytes as one word instead.
const Format kRgb565{CL_COLORFMT_RGB_565, CL_PIXELFMT_ITLV_RGB, {{"lh"}}};
const Format kRgb16{CL_COLORFMT_RGB_16, CL_PIXELFMT_PLAN_RGB, {{"R"}, {"G"}, {"B"}}};
const Format kNv12{CL_COLORFMT_YUV420, CL_PIXELFMT_SEMI_YUV420_NV12, {{"Y"}, {"UV", 2, 2}}};
const Format kNv21{CL_COLORFMT_YUV420, CL_PIXELFMT_SEMI_YUV420_NV21, {{"Y"}, {"VU", 2, 2}}};
const Format kPlanar420{CL_COLORFMT_YUV420, CL_PIXELFMT_PLAN_YUV420, {{"Y"}, {"U", 2, 2}, {"V", 2, 2}}};
const Format kYuyv{CL_COLORFMT_YUV422, CL_PIXELFMT_ITLV_YUV422_YUYV, {{"YUYV", 2}}};
const Format kYvyu{CL_COLORFMT_YUV422, CL_PIXELFMT_ITLV_YUV422_YVYU, {{"YVYU", 2}}};
const Format kUyvy{CL_COLORFMT_YUV422, CL_PIXELFMT_ITLV_YUV422_UYVY, {{"UYVY", 2}}};
const Format kPlanar422{CL_COLORFMT_YUV422, CL_PIXELFMT_PLAN_YUV422, {{"Y"}, {"U", 2}, {"V", 2}}};
const Format kAyuv{CL_COLORFMT_YUV444, CL_PIXELFMT_ITLV_YUV444_AYUV, {{"AYUV"}}};
const Format kPlanar444{CL_COLORFMT_YUV444, CL_PIXELFMT_PLAN_YUV444, {{"Y"}, {"U"}, {"V"}}};
const Format kSemi444{CL_COLORFMT_YUV444, CL_PIXELFMT_SEMI_YUV444_QBX, {{"Y"}, {"UV"}}};
const Format kYuv16{CL_COLORFMT_YUV444_16, CL_PIXELFMT_PLAN_YUV444, {{"Y"}, {"U"}, {"V"}}};

struct Image {
  Format format;
  // One for each plane, in the order of format.planes. The image only points to them, so copies of
  // an image share the same views.
  std::vector<View*> views;

  // Finds the first plane that has the channel and reads the sample that covers the pixel. Pixels
  // of one group get the same chroma sample, which is how subsampled images are upsampled in these
  // tests.
  double sample(char channel, size_t x, size_t y, size_t slice) const {
    for (size_t p = 0; p < views.size(); ++p) {
      const Plane& plane = format.planes[p];
      // Where a group has a channel twice, the second sample is the odd pixel's.
      const size_t index = x % plane.columns == 0 ? plane.samples.find(channel) : plane.samples.rfind(channel);
      if (index == std::string_view::npos) continue;
      const size_t size = format.sampleSize();
      // The first argument is an offset in bytes. For Y at x = 3 in "YUYV", the group is 3 / 2 = 1
      // and the index is 2, so the offset is 1 * 4 + 2 = 6.
      return views[p]->get((x / plane.columns * plane.samples.size() + index) * size, y / plane.rows, slice, size);
    }
    // Does not end the test: the failure is noted and the calculation goes on with 0.
    ADD_FAILURE() << "no channel " << channel;
    return 0;
  }

  Color color(size_t x, size_t y, size_t slice) const {
    const std::string_view c = format.channels();
    return {sample(c[0], x, y, slice), sample(c[1], x, y, slice), sample(c[2], x, y, slice)};
  }
};

// For samples of `unit` times the levels of 8 bits.
Color toYuv(const Color& rgb, double unit) {
  // The largest sample is 255 for a unit of 1 and 65535 for a unit of 256, so r, g and b run from
  // 0 to 1.
  const double max = 256 * unit - 1, r = rgb[0] / max, g = rgb[1] / max, b = rgb[2] / max;
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  // Luma spans 16 to 235 and chroma 16 to 240, times the unit. With a unit of 1, white gives {235,
  // 128, 128}; pure blue has y = 0.114, so its U is 128 + 224 * 0.5 = 240.
  return {unit * (16 + 219 * y), unit * (128 + 224 * (b - y) / 1.772), unit * (128 + 224 * (r - y) / 1.402)};
}

// The inverse of toYuv, with green solved from the luma equation. Results are neither rounded nor
// clamped: a neutral colour with Y = 0 gives about -18.6 in 8 bits, which expectColors later
// raises to 0.
Color toRgb(const Color& yuv, double unit) {
  const double y = (yuv[0] / unit - 16) / 219, u = (yuv[1] / unit - 128) / 224, v = (yuv[2] / unit - 128) / 224;
  const double max = 256 * unit - 1, r = y + 1.402 * v, b = y + 1.772 * u;
  return {max * r, max * (y - 0.299 * r - 0.114 * b) / 0.587, max * b};
}

class ColorTest : public CopyTest {
 protected:
  Image image(const Format& format, size_t slices = 2, const std::array<size_t, 4>& pitches = {}) {
    Image image{format};
    for (const Plane& plane : format.planes) {
      // In bytes: 6 / 2 * 4 = 12 for YUYV, 6 / 2 * 2 = 6 for the chroma of NV12, and 6 * 1 * 2 =
      // 12 for a 16-bit plane.
      const size_t width = kColumns / plane.columns * plane.samples.size() * format.sampleSize();
      // The number of views so far is the index of the current plane, so the pitch must be read
      // before the new view is added. Planes without a given pitch pass 0.
      image.views.push_back(&view(width, kRows / plane.rows, slices, slices, pitches[image.views.size()]));
    }
    return image;
  }

  template <typename D = Desc>
  static D describe(const Image& src, const Image& dst) {
    constexpr cl_uint kKind =
        std::is_same_v<D, Desc> ? CL_COPY_CMD_DESC_COLORCVT_QBX : CL_COPY_CMD_DESC_COLORCVT_ADV_QBX;
    // Members not listed start at zero. The slots of planes the format lacks therefore stay empty,
    // and the matrix of the advanced form stays zero unless a test fills it.
    D desc{kKind, CL_DMA_EDMA, src.format.color, dst.format.color, src.format.pixel, dst.format.pixel, kAlpha, 4};
    for (size_t p = 0; p < src.views.size(); ++p) desc.src_buf[p] = src.views[p]->info();
    for (size_t p = 0; p < dst.views.size(); ++p) desc.dst_buf[p] = dst.views[p]->info();
    return desc;
  }

  // Each sample of the image is to be the mean of its pixels' colours, rounded and clamped.
  static void expectColors(const Image& dst, const std::function<Color(size_t, size_t, size_t)>& colorAt) {
    // Fills the models of the destination's views before a command runs. It suits destinations
    // that have each channel once in a group: both Y of "YUYV" would get the mean of the pair, so
    // that layout appears only as a source.
    const size_t size = dst.format.sampleSize();
    for (size_t p = 0; p < dst.views.size(); ++p) {
      const Plane& plane = dst.format.planes[p];
      forEachIn(*dst.views[p], dst.views[p]->width() / size, [&](size_t i, size_t y, size_t z) {
        const size_t x = i / plane.samples.size(), pixels = plane.columns * plane.rows;
        // Becomes npos for the A of an alpha sample. The tests against 3 then skip the sum, which
        // would index past the Color, and choose kAlpha as the value.
        const size_t channel = dst.format.channels().find(plane.samples[i % plane.samples.size()]);
        double sum = 0;
        for (size_t k = 0; channel < 3 && k < pixels; ++k) {
          // Walks the pixels of the group row by row: in a group of 2 by 2, k = 3 is the pixel one
          // to the right and one down.
          sum += colorAt(x * plane.columns + k % plane.columns, y * plane.rows + k / plane.columns, z)[channel];
        }
        // Halves round up, and clamping comes after the mean. Four pixels of 10, 10, 11 and 11 sum
        // to 42, so 10.5 becomes 11.
        const double value = std::clamp(std::floor(sum / pixels + 0.5), 0.0, size == 1 ? 255.0 : 65535.0);
        dst.views[p]->expect(i * size, y, z, channel < 3 ? static_cast<uint32_t>(value) : kAlpha, size);
      });
    }
  }

  static void expectStandardColors(const Image& src, const Image& dst) {
    // Taken from the source alone, so both images must have samples of the same size.
    const double unit = src.format.sampleSize() == 1 ? 1 : 256;
    expectColors(dst, [&](size_t x, size_t y, size_t z) {
      // Looks only at the destination, so the source must be of the other family: RGB when the
      // destination is YUV, and YUV when it is RGB.
      return (dst.format.isYuv() ? toYuv : toRgb)(src.color(x, y, z), unit);
    });
  }
};

TEST_F(ColorTest, BetweenYuvAndRgb) {
  std::vector<std::pair<Format, Format>> pairs{{kPlanarRgb, kAyuv},      {kPlanarRgb, kPlanar444}, {kAyuv, kPlanarRgb},
                                               {kPlanar444, kPlanarRgb}, {kYuyv, kRgba},           {kYvyu, kAbgr},
                                               {kRgb16, kYuv16},         {kYuv16, kRgb16}};
  for (const Format& yuv : {kNv12, kNv21, kPlanar420}) {
    for (const Format& rgb : {kRgb, kBgr, kPlanarRgb, kRgba, kArgb, kBgra, kAbgr, kPlanarRgba}) {
      // Each of the three 4:2:0 layouts meets each of the eight RGB layouts in both directions,
      // which adds 48 pairs to the 8 listed above.
      pairs.insert(pairs.end(), {{yuv, rgb}, {rgb, yuv}});
    }
  }
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "pixel format " << pair.first.pixel << " to " << pair.second.pixel);
    const Image src = image(pair.first), dst = image(pair.second);
    // The expectation reads the source's samples and fills the destination's model, so it has to
    // come before expectModel.
    expectStandardColors(src, dst);
    const Desc desc = describe(src, dst);
    expectModel(kConvert, &desc);
  }
}

TEST_F(ColorTest, TheAdvancedFormUsesTheCallersMatrixUnlessItIsZero) {
  using Advanced = cl_copy_buffer_colorcvt_adv_desc_qbx;
  // Nine factors in units of 1/256, row by row, then one offset for each row. The rows yield R, G
  // and B in that order, wherever the destination stores them.
  constexpr std::array<int16_t, 12> kParams{256, 10, -30, -64, 300, 7, 3, 90, -128, -5, 20, 100};
  for (const bool given : {true, false}) {
    const Image src = image(kNv21), dst = image(kBgra);
    auto desc = describe<Advanced>(src, dst);
    // Otherwise the matrix keeps the zeros from describe, and the standard formulas must apply.
    if (given) {
      std::copy(kParams.begin(), kParams.end(), desc.adv_params);
      expectColors(dst, [&](size_t x, size_t y, size_t z) {
        const Color in = src.color(x, y, z);
        const auto row = [&](size_t r) {
          // The colours are doubles, so the division keeps its fraction until expectColors rounds.
          // For {100, 128, 128}, row 0 is (25600 + 1280 - 3840) / 256 - 5 = 85.
          return (kParams[3 * r] * in[0] + kParams[3 * r + 1] * in[1] + kParams[3 * r + 2] * in[2]) / 256 +
                 kParams[9 + r];
        };
        return Color{row(0), row(1), row(2)};
      });
    } else {
      expectStandardColors(src, dst);
    }
    expectModel(CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX, &desc);
  }
}

TEST_F(ColorTest, RgbGainsAnAlphaChannel) {
  // In each pair the three colours keep their order, and alpha is added before or after them.
  for (const auto& pair : {std::pair{kRgb, kRgba}, {kRgb, kArgb}, {kBgr, kBgra}, {kBgr, kAbgr}}) {
    const Image src = image(pair.first), dst = image(pair.second);
    expectColors(dst, [&](size_t x, size_t y, size_t z) { return src.color(x, y, z); });
    const Desc desc = describe(src, dst);
    expectModel(kConvert, &desc);
  }
}

TEST_F(ColorTest, Rgb565IsWidened) {
  for (const Format& format : {kRgb, kRgba, kArgb}) {
    const Image src = image(kRgb565), dst = image(format);
    expectColors(dst, [&](size_t x, size_t y, size_t z) {
      // Reads both bytes of the pixel at once: 5 bits of red at the top, 6 of green and 5 of blue
      // at the bottom.
      const uint32_t word = src.views[0]->get(2 * x, y, z, 2), r = word >> 11, g = word >> 5 & 63, b = word & 31;
      // The top bits are repeated in the free low bits, so full scale stays full scale: 31 becomes
      // 248 | 7 = 255. A red of 16 becomes 128 | 4 = 132.
      return Color{double(r << 3 | r >> 2), double(g << 2 | g >> 4), double(b << 3 | b >> 2)};
    });
    const Desc desc = describe(src, dst);
    expectModel(kConvert, &desc);
  }
}

TEST_F(ColorTest, ChromaIsUpsampledWithOrWithoutTheLuma) {
  for (const Format& format : {kNv12, kNv21}) {
    for (const bool withLuma : {true, false}) {
      // One slice, equal pitches for both source planes, and a destination chroma pitch twice that
      // of the luma. The next test shows that departures from this are refused.
      const Image src = image(format, 1, {9, 9}), dst = image(kSemi444, 1, {8, 16});
      // Both sides are YUV, so no formula applies: luma is copied, and each chroma pair is
      // repeated for its 2 by 2 pixels.
      expectColors(dst, [&](size_t x, size_t y, size_t z) { return src.color(x, y, z); });
      Desc desc = describe(src, dst);
      if (!withLuma) {
        desc.dstPixelFmt = CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX;
        desc.src_buf[0] = desc.dst_buf[0] = {};
        // Takes back what expectColors set for the luma plane, because a conversion of chroma
        // alone must leave that plane untouched.
        dst.views[0]->model = dst.views[0]->initial;
      }
      expectModel(kConvert, &desc);
    }
  }
}

TEST_F(ColorTest, UpsamplingRefusesWhatItsRecordCannotSay) {
  // The chroma pitches stay at 9 and 16, so only luma pitches of 9 and 8 fit them. Passing 10 or 9
  // instead breaks one side at a time.
  const auto upsample = [&](size_t slices, size_t srcLumaPitch, size_t dstLumaPitch) {
    const Image src = image(kNv12, slices, {srcLumaPitch, 9});
    return describe(src, image(kSemi444, slices, {dstLumaPitch, 16}));
  };
  expectRefusals<Desc>(
      kConvert, upsample(1, 9, 8),
      {
          {"slices", [&](Desc& d) { d = upsample(2, 9, 8); }, CL_INVALID_VALUE},
          {"destination chroma slices", [&](Desc& d) { d.dst_buf[1] = upsample(2, 9, 8).dst_buf[1]; },
           CL_INVALID_VALUE},
          {"source pitch", [&](Desc& d) { d = upsample(1, 10, 8); }, CL_INVALID_COPY_PITCH_QBX},
          {"destination pitch", [&](Desc& d) { d = upsample(1, 9, 9); }, CL_INVALID_COPY_PITCH_QBX},
          {"one row", [](Desc& d) { d.num_dim = 1; }, CL_INVALID_VALUE},
          {"small destination",
           [&](Desc& d) {
             // The two planes still fit each other, with chroma twice as wide as luma, so the
             // refusal is about the size: 4 columns for a source of 6.
             d.dst_buf[0].region = array({4, 4, 1, 1}), d.dst_buf[1].region = array({8, 4, 1, 1});
           },
           CL_INVALID_VALUE},
          {"small chroma alone",
           [&](Desc& d) {
             // The source's 6 bytes of chroma are 3 pairs for 6 pixels, which need 12 bytes here,
             // not 10.
             d.dstPixelFmt = CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX, d.dst_buf[1].region = array({10, 4, 1, 1});
           },
           CL_INVALID_VALUE},
          {"odd chroma alone",
           [&](Desc& d) {
             // Three bytes are not a whole number of UV pairs, so the shape of the plane is
             // refused before any sizes are compared.
             d.dstPixelFmt = CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX, d.src_buf[1].region = array({3, 2, 1, 1});
           },
           CL_INVALID_PLANE_SHAPE_QBX},
          {"no chroma region alone",
           [&](Desc& d) { d.dstPixelFmt = CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX, d.src_buf[1].region = nullptr; },
           CL_INVALID_VALUE},
      });
}

TEST_F(ColorTest, PlanesMustHaveTheShapesOfTheirFormat) {
  // Each row spoils one plane of a fitting image of 6 by 4 pixels. The code tells a width that
  // cuts a group apart, such as 22 bytes of RGBA, from planes that do not fit each other.
  const struct {
    const Format& format;
    // The width is in bytes. The huge row count is chosen so that doubling it wraps in 64 bits to
    // 4, exactly the rows of the luma, so a check that multiplies without care would accept it.
    size_t plane, width, rows;
    cl_int code;
  } kCases[] = {
      {kRgba, 0, 22, 4, CL_INVALID_PLANE_SHAPE_QBX},
      {kRgba, 0, 18, 4, CL_INVALID_PLANE_SHAPE_QBX},  // a multiple of 3, but not of 4
      {kYuyv, 0, 10, 4, CL_INVALID_PLANE_SHAPE_QBX},
      {kNv12, 1, 3, 2, CL_INVALID_PLANE_SHAPE_QBX},
      {kNv12, 1, 4, 2, CL_INVALID_SEMI_PLANAR_SHAPE_QBX},
      {kNv21, 0, 6, 5, CL_INVALID_SEMI_PLANAR_SHAPE_QBX},
      {kNv12, 1, 6, (size_t{1} << 63) + 2, CL_INVALID_SEMI_PLANAR_SHAPE_QBX},
      {kSemi444, 1, 6, 4, CL_INVALID_SEMI_PLANAR_SHAPE_QBX},
      {kSemi444, 1, 12, 2, CL_INVALID_SEMI_PLANAR_SHAPE_QBX},
      {kPlanar420, 0, 5, 4, CL_INVALID_PLANE_SHAPE_QBX},
      {kPlanar420, 0, 9, 4, CL_INVALID_PLANE_SHAPE_QBX},  // odd, and a multiple of 3
      {kPlanar420, 2, 2, 2, CL_INVALID_PLANAR_WIDTH_QBX},
      {kPlanar420, 1, 2, 2, CL_INVALID_PLANAR_WIDTH_QBX},
      {kPlanar420, 1, 3, 4, CL_INVALID_PLANAR_HEIGHT_QBX},
      {kPlanar422, 0, 5, 4, CL_INVALID_PLANAR_WIDTH_QBX},
      {kPlanar422, 2, 3, 2, CL_INVALID_PLANAR_HEIGHT_QBX},
  };
  const zvec_host::LogCapture log;
  for (const auto& c : kCases) {
    const Image wrong = image(c.format), other = image(kRgb);
    // Changed before describe is called, so that both descriptors below carry the wrong shape.
    wrong.views[c.plane]->region = {c.width, c.rows, 1, 1};
    // The bad plane is tried as source and as destination. Some of these pairs, such as 4:2:2 to
    // RGB, are unsupported anyway, so the expected codes also show that shapes are checked first.
    for (const Desc& desc : {describe(wrong, other), describe(other, wrong)})
      EXPECT_EQ(record(kConvert, &desc), c.code) << &c - kCases;
  }
}

TEST_F(ColorTest, FormatRefusals) {
  const Image src = image(kNv12);
  const Desc planar420To444 = describe(image(kPlanar420), image(kSemi444));
  const Desc yuyvToRgb = describe(image(kYuyv), image(kRgb));
  // The starting point is a valid conversion from NV12 to interleaved RGB. Edits of the formats
  // alone leave its buffers as they are.
  expectRefusals<Desc>(
      kConvert, describe(src, image(kRgb)),
      {
          {"the GLSU", [](Desc& d) { d.dma_type = CL_DMA_GLSU; }, CL_INVALID_VALUE},
          {"colour 9", [](Desc& d) { d.srcColorFmt = 9; }, CL_INVALID_COLOR_FORMAT_QBX},
          {"odd chroma and colour 9",
           [&](Desc& d) {
             // Both faults are present, and the code of the shape is expected: planes are measured
             // by the pixel format before the colour format is judged.
             d.srcColorFmt = 9, d.src_buf[1].region = array({5, 2, 1, 1});
           },
           CL_INVALID_PLANE_SHAPE_QBX},
          {"colour 0x102", [](Desc& d) { d.dstColorFmt = 0x102; }, CL_INVALID_COLOR_FORMAT_QBX},
          {"pixel format 0x100", [](Desc& d) { d.dstPixelFmt = 0x100; }, CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"to grey", [](Desc& d) { d.dstColorFmt = CL_COLORFMT_GRAY; }, CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"from grey", [](Desc& d) { d.srcColorFmt = CL_COLORFMT_GRAY; }, CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"4:4:4 to interleaved RGB", [](Desc& d) { d.srcColorFmt = CL_COLORFMT_YUV444; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"to interleaved 4:4:4", [](Desc& d) { d.dstColorFmt = CL_COLORFMT_YUV444; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"5:6:5 RGB to interleaved 4:4:4",
           [](Desc& d) { d.srcColorFmt = CL_COLORFMT_RGB_565, d.dstColorFmt = CL_COLORFMT_YUV444; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"16-bit RGB that is not planar",
           [](Desc& d) { d.srcColorFmt = CL_COLORFMT_RGB_16, d.dstColorFmt = CL_COLORFMT_YUV444_16; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"16-bit 4:4:4 to interleaved RGB",
           [](Desc& d) { d.srcColorFmt = CL_COLORFMT_YUV444_16, d.dstColorFmt = CL_COLORFMT_RGB_16; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"interleaved RGB to 4:4:4",
           [](Desc& d) {
             d.srcColorFmt = CL_COLORFMT_RGB, d.srcPixelFmt = CL_PIXELFMT_ITLV_RGB, d.dstColorFmt = CL_COLORFMT_YUV444;
           },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"5:6:5 RGB to planar RGB",
           [](Desc& d) { d.srcColorFmt = CL_COLORFMT_RGB_565, d.dstPixelFmt = CL_PIXELFMT_PLAN_RGB; },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"planar 4:2:0 to 4:4:4", [&](Desc& d) { d = planar420To444; }, CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"4:2:2 to RGB", [&](Desc& d) { d = yuyvToRgb; }, CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"planar RGB to 4:2:2",
           [](Desc& d) {
             // Planar RGB needs three source buffers and only two are filled, yet the refusal
             // expected is that of the pair.
             d.srcColorFmt = CL_COLORFMT_RGB, d.srcPixelFmt = CL_PIXELFMT_PLAN_RGB, d.dstColorFmt = CL_COLORFMT_YUV422;
           },
           CL_UNSUPPORTED_COLOR_CONVERSION_QBX},
          {"no chroma region", [](Desc& d) { d.src_buf[1].region = nullptr; }, CL_INVALID_VALUE},
          {"no chroma buffer", [](Desc& d) { d.src_buf[1].mem = nullptr; }, CL_INVALID_MEM_OBJECT},
          // Every plane is taken, and the codes of those that fail are joined.
          {"two planes of a side", [&](Desc& d) { d.src_buf[0].mem = nullptr, d.src_buf[1].pitch = array({1}); },
           CL_INVALID_MEM_OBJECT | CL_INVALID_COPY_PITCH_QBX},
          {"a plane of each side", [&](Desc& d) { d.src_buf[1].mem = nullptr, d.dst_buf[0].pitch = array({1}); },
           CL_INVALID_MEM_OBJECT | CL_INVALID_COPY_PITCH_QBX},
      });
}

TEST_F(ColorTest, SomePairsAreRecordedButHaveNoRecord) {
  // The letter only makes the plane one byte per pixel; no colours are expected of this image.
  const Format grey{CL_COLORFMT_GRAY, CL_PIXELFMT_ITLV_RGB, {{"R"}}};
  // Checks pairs that are accepted when recorded and fail only when run. No model is changed
  // beforehand, so the last check demands that the failed command wrote nothing.
  const auto expectNoRecord = [&](cl_command_type type, const auto& desc, const char* text) {
    // A capture for each call, opened before recording, so the text cannot come from an earlier
    // pair.
    const zvec_host::LogCapture log;
    EXPECT_CL(record(type, &desc));
    EXPECT_EQ(run(type, &desc), CL_INVALID_VALUE);
    EXPECT_THAT(log.text(), testing::HasSubstr(text));
    expectBuffersMatchModels();
  };
  expectNoRecord(kConvert, describe(image(kRgb), image(grey)), "not support srcColorFmt:2 dstColorFmt:0");
  expectNoRecord(kConvert, describe(image(kUyvy), image(kRgba)), "Src Pixel Format 7 Not Supported!");
  expectNoRecord(kConvert, describe(image(kPlanarRgb), image(kSemi444)), "Dst Pixel Format 13 Not Supported!");
  // Format 17 is planar RGB. It is reported here as the source, and in the next line as the
  // destination, where the image has an alpha plane too.
  expectNoRecord(kConvert, describe(image(kPlanarRgb), image(kRgba)), "Src Pixel Format 17 Not Supported!");
  expectNoRecord(kConvert, describe(image(kRgb), image(kPlanarRgba)), "Dst Pixel Format 17 Not Supported!");
  expectNoRecord(kConvert, describe(image(kPlanar444), image(kNv12)), "srcColorFmt:6 dstColorFmt:4");
  // The advanced form has only the general record.
  using Advanced = cl_copy_buffer_colorcvt_adv_desc_qbx;
  constexpr cl_command_type kAdvanced = CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX;
  // This pair and the two after it convert in the plain form, as the tests above show; the
  // advanced form must refuse them when run.
  expectNoRecord(kAdvanced, describe<Advanced>(image(kRgb), image(kRgba)), "srcColorFmt:2 dstColorFmt:3");
  expectNoRecord(kAdvanced, describe<Advanced>(image(kRgb565), image(kRgb)), "srcColorFmt:1 dstColorFmt:2");
  expectNoRecord(kAdvanced, describe<Advanced>(image(kNv21), image(kSemi444)), "Dst Pixel Format 13 Not Supported!");
}

TEST_F(ColorTest, PlanesThatDoNotFitFailInTheEngine) {
  Desc desc = describe(image(kNv12), image(kRgb));
  // The pixel format and the rows of 18 bytes remain those of RGB with 3 samples to a pixel, so
  // only the colour format, which asks for 4, disagrees.
  desc.dstColorFmt = CL_COLORFMT_RGBA;
  expectEngineFailure(kConvert, &desc, "do not fit its colour format");

  const Image dst = image(kPlanarRgba);
  // Takes one row from the alpha plane, leaving 3 of 4, while the colour planes still fit. The
  // engine must therefore check the fourth plane as well.
  --dst.views[3]->region[1];
  desc = describe(image(kNv12), dst);
  expectEngineFailure(kConvert, &desc, "the destination is too small");
}

}  // namespace
}  // namespace zvec_test
