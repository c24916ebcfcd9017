// The conversions between YUV and RGB.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/host/dma/color_layout.h"
#include "engine/host/dma/operations.h"

namespace zvec_host::dma {
namespace {

// Leaves room in 64 bits: a caller's weight is at most 128, or 2^39 in fixed point, and a sample
// is below 2^16, so three products summed over four pixels stay below 2^59.
constexpr int kFractionBits = 32;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

using Triple = std::array<int64_t, 3>;

// One output channel in fixed point.
struct MatrixRow {
  Triple weights;
  int64_t offset;  // with the half that makes cutting off the fraction round

  // Still in fixed point, for a colour that is the sum of 2^meanShift pixels.
  int64_t weigh(const Triple& color, int meanShift = 0) const {
    // The shift divides the sum before the offset is added, so the offset is not divided with it.
    // With a weight of one, four pixels that add up to 43 give 10.75, and the half in the offset
    // makes that 11.
    const int64_t sum = weights[0] * color[0] + weights[1] * color[1] + weights[2] * color[2];
    return (sum >> meanShift) + offset;
  }
};
using Matrix = std::array<MatrixRow, 3>;

// out = weights . (in - inputOffsets) + outputOffset
MatrixRow makeRow(const std::array<double, 3>& weights, const Triple& inputOffsets, int64_t outputOffset) {
  MatrixRow row{{}, outputOffset * kOne + kOne / 2};
  for (size_t i = 0; i < weights.size(); ++i) {
    row.weights[i] = std::llround(weights[i] * kOne);
    // Folds the input offset into the output's, which saves a subtraction per pixel. It uses the
    // rounded weight, so inputs that equal their offsets give exactly outputOffset.
    row.offset -= row.weights[i] * inputOffsets[i];
  }
  return row;
}

// BT.601, with YUV in its limited range and RGB from 0 to `max`.
Matrix standardMatrix(bool toYuv, int64_t max) {
  constexpr double kRed = 0.299;
  constexpr double kBlue = 0.114;
  constexpr double kGreen = 1 - kRed - kBlue;
  // 1 for 8-bit samples and 256 for 16-bit ones, whose black thus lies at 4096 and whose neutral
  // chroma lies at 32768.
  const int64_t unit = (max + 1) / 256;  // of the standard's 8-bit figures
  const Triple zero{16 * unit, 128 * unit, 128 * unit};
  // Scales full RGB to the 219 steps of luma: 8-bit white, 255, becomes 219 and with the offset
  // 235. The chroma scales give 112 steps to either side, so pure blue has a U of 128 + 112 = 240.
  const double y = 219.0 * static_cast<double>(unit) / static_cast<double>(max);
  const double u = y * 112 / 219 / (1 - kBlue);
  const double v = y * 112 / 219 / (1 - kRed);
  if (toYuv) {
    return {makeRow({y * kRed, y * kGreen, y * kBlue}, {}, zero[0]),
            makeRow({-u * kRed, -u * kGreen, u * (1 - kBlue)}, {}, zero[1]),
            makeRow({v * (1 - kRed), -v * kGreen, -v * kBlue}, {}, zero[2])};
  }
  // The inverse of the matrix above. U is u times blue minus luma, and V is v times red minus
  // luma, so dividing by the scales and adding the luma gives red and blue. Green is what remains
  // of the luma, hence the division by its share.
  return {makeRow({1 / y, 0, 1 / v}, zero, 0), makeRow({1 / y, -kBlue / kGreen / u, -kRed / kGreen / v}, zero, 0),
          makeRow({1 / y, 1 / u, 0}, zero, 0)};
}

// Nine weights, row by row, then three output offsets, all read as signed 16-bit numbers. Weights
// count in 256ths, so 256 is 1 and 0xFF80 is -0.5, while offsets are whole sample values. No input
// offset is applied, so the caller's offsets must already account for it.
Matrix callersMatrix(const wire::ColorRecord::Coefficients& coefficients) {
  constexpr size_t kFirstOffset = 9;
  const auto value = [&](size_t index) { return static_cast<int16_t>(coefficients[index]); };
  const auto weight = [&](size_t index) { return value(index) / 256.0; };
  Matrix matrix;
  for (size_t i = 0; i < matrix.size(); ++i) {
    matrix[i] = makeRow({weight(3 * i), weight(3 * i + 1), weight(3 * i + 2)}, {}, value(kFirstOffset + i));
  }
  return matrix;
}

// Walks the samples of one channel in a row.
template <typename Sample>
struct Cursor {
  uint8_t* row;
  // Like `step`, in bytes and not in samples.
  size_t at;
  size_t step;

  int64_t take() {
    // Copied byte by byte, as nothing here ensures that a row is aligned for Sample.
    Sample sample;
    std::memcpy(&sample, row + at, sizeof sample);
    at += step;
    return sample;
  }

  // Clamps to the sample's range, so with 8 bits -5 is stored as 0 and 300 as 255.
  void put(int64_t value) {
    const auto sample =
        static_cast<Sample>(std::min<int64_t>(std::max<int64_t>(value, 0), std::numeric_limits<Sample>::max()));
    std::memcpy(row + at, &sample, sizeof sample);
    at += step;
  }
};

template <typename Sample>
struct Channel {
  ChannelLayout layout;
  Surface surface;

  // What the channel needs of its plane.
  static Size sizeFor(const ChannelLayout& layout, const Size& pixels) {
    // Rounds up, so that an odd last column or row has its chroma: 5 pixels at half width need 3
    // samples.
    const uint64_t samples = (pixels.width + layout.xShift) >> layout.xShift;
    return pixels.with(samples * layout.step * sizeof(Sample), (pixels.rows + layout.yShift) >> layout.yShift);
  }

  Cursor<Sample> row(size_t slice, size_t y) const {
    // Rows 4 and 5 of the picture both lead to row 2 of a channel with half the rows.
    return {surface.slice(slice).row(y >> layout.yShift), layout.offset * sizeof(Sample), layout.step * sizeof(Sample)};
  }
};

template <typename Sample>
using PixelRow = std::array<Cursor<Sample>, 3>;

template <typename Sample>
Triple takeColor(PixelRow<Sample>& row) {
  return {row[0].take(), row[1].take(), row[2].take()};
}

// Each function below takes copies of its arguments, which the compiler need not read again after every store.

// From a source in which kShared pixels have the same second and third channel, to one in which none do.
template <size_t kShared, typename Sample>
void convertRow(PixelRow<Sample> from, PixelRow<Sample> to, Matrix matrix, size_t width) {
  for (size_t x = 0; x < width; x += kShared) {
    // The products of the second and third channel, with the offset, are worked out once for the
    // group. The zero keeps the first channel out until each pixel adds its own.
    const Triple shared{0, from[1].take(), from[2].take()};
    const Triple rest{matrix[0].weigh(shared), matrix[1].weigh(shared), matrix[2].weigh(shared)};
    const auto convertPixel = [&] {
      const int64_t first = from[0].take();
      to[0].put((rest[0] + matrix[0].weights[0] * first) >> kFractionBits);
      to[1].put((rest[1] + matrix[1].weights[0] * first) >> kFractionBits);
      to[2].put((rest[2] + matrix[2].weights[0] * first) >> kFractionBits);
    };
#pragma GCC unroll 2
    for (size_t i = 0; i < kShared; ++i) {
      // With an odd width the last group has one pixel: the chroma is taken, but the second luma
      // sample is neither read nor stored.
      if (x + i < width) convertPixel();
    }
  }
}

// The same for what cameras give and displays take, subsampled YUV to pixels of four bytes, four pixels at a time.
// Returns how many it has done, and leaves `from` after them. It does not move `to`.
template <typename Sample>
size_t convertInLanes(PixelRow<Sample>& from, const PixelRow<Sample>& to, const Matrix& matrix, uint32_t alphaBits,
                      size_t width) {
  using Floats [[gnu::vector_size(16)]] = float;
  using Integers [[gnu::vector_size(16)]] = int32_t;
  using Pixels [[gnu::vector_size(16)]] = uint32_t;
  constexpr size_t kLanes = sizeof(Pixels) / sizeof(uint32_t);
  const auto outputOf = [&](size_t i) {
    // Brings a fixed-point number back to its real value and repeats it in all four lanes.
    const auto spread = [](int64_t fixed) { return Floats{} + static_cast<float>(fixed) / kOne; };
    const Triple& weights = matrix[i].weights;
    return
        [wy = spread(weights[0]), wu = spread(weights[1]), wv = spread(weights[2]), offset = spread(matrix[i].offset),
         position = static_cast<uint32_t>(to[i].at * CHAR_BIT)](Floats y, Floats u, Floats v) {
          Integers value = __builtin_convertvector(wy * y + wu * u + wv * v + offset, Integers);
          // A value above 255 turns into all ones and is cut to 255, and one that is zero or
          // negative is masked to 0. The offset already holds the half, so the conversion before
          // this rounds.
          value = (value | (value > UINT8_MAX)) & (value > 0) & UINT8_MAX;  // a comparison gives all ones or none
          return __builtin_convertvector(value, Pixels) << position;
        };
  };
  const auto red = outputOf(0), green = outputOf(1), blue = outputOf(2);
  PixelRow<Sample> in = from;
  const auto take = [&](size_t i) { return static_cast<int32_t>(in[i].take()); };
  const auto takePairs = [&](size_t i) {
    // Two chroma samples serve four pixels, as a, a, b, b. The braces matter here and for the luma
    // below: they fix the order of the calls, each of which moves the cursor.
    const Integers samples{take(i), take(i)};
    return __builtin_convertvector(__builtin_shufflevector(samples, samples, 0, 0, 1, 1), Floats);
  };
  // Whole groups of four only: a width of 10 gives two groups, or 32 bytes.
  const std::span out(to[0].row, width / kLanes * sizeof(Pixels));
  for (size_t at = 0; at < out.size(); at += sizeof(Pixels)) {
    const Floats y = __builtin_convertvector((Integers{take(0), take(0), take(0), take(0)}), Floats);
    const Floats u = takePairs(1), v = takePairs(2);
    const Pixels pixels = red(y, u, v) | green(y, u, v) | blue(y, u, v) | alphaBits;
    std::memcpy(&out[at], &pixels, sizeof pixels);
  }
  from = in;
  // A multiple of four, so no pair that shares its chroma is split between this function and
  // convertRow, which does the rest.
  return width / kLanes * kLanes;
}

template <typename Sample>
void convertLuma(PixelRow<Sample> from, Cursor<Sample> to, MatrixRow luma, size_t width) {
  for (size_t x = 0; x < width; ++x) to.put(luma.weigh(takeColor(from)) >> kFractionBits);
}

// From the mean of each square of four pixels. An odd last column counts twice.
template <typename Sample>
void convertChroma(PixelRow<Sample> upper, PixelRow<Sample> lower, PixelRow<Sample> to, Matrix matrix, size_t width) {
  constexpr int kMeanOfFour = 2;
  for (size_t x = 0; x < width; x += 2) {
    const auto sumOf = [&](size_t i) {
      // One sample from each of the two rows. When there is no right column, the left sum stands
      // in for it, so the total is still that of four samples and the shift by two still gives the
      // mean.
      const int64_t left = upper[i].take() + lower[i].take();
      return left + (x + 1 < width ? upper[i].take() + lower[i].take() : left);
    };
    const Triple sum{sumOf(0), sumOf(1), sumOf(2)};
    to[1].put(matrix[1].weigh(sum, kMeanOfFour) >> kFractionBits);
    to[2].put(matrix[2].weigh(sum, kMeanOfFour) >> kFractionBits);
  }
}

template <typename Sample>
void fillRow(Cursor<Sample> to, Sample value, size_t width) {
#pragma GCC unroll 4
  for (size_t x = 0; x < width; ++x) to.put(value);
}

template <typename Sample>
class Converter {
 public:
  // Coefficients that are all zero select the standard matrix. Every plane is looked up here,
  // before run stores the first sample.
  Converter(const wire::ConvertColor& convert, const ColorConversion& conversion, Operands& operands)
      : mAlphaValue(static_cast<Sample>(convert.alpha)),
        mMatrix(convert.coefficients == wire::ColorRecord::Coefficients{}
                    ? standardMatrix(conversion.toYuv, std::numeric_limits<Sample>::max())
                    : callersMatrix(convert.coefficients)) {
    const Size firstPlane = Size::of(convert.src.planes[0]);
    // The first channel has a sample for each pixel, so its step gives the bytes per pixel: 64
    // bytes are 16 pixels at a step of four 8-bit samples, and 64 at a step of one. The lambdas
    // below use this size, so it must be set before they run.
    mPixels = firstPlane.with(firstPlane.width / (conversion.from.channels[0].step * sizeof(Sample)));
    const auto output = [&](const ChannelLayout& layout) -> Channel<Sample> {
      return {layout,
              operands.destination(convert.dst.planes[layout.plane], Channel<Sample>::sizeFor(layout, mPixels))};
    };
    const auto input = [&](const ChannelLayout& layout) -> Channel<Sample> {
      return {layout, operands.source(convert.src.planes[layout.plane], Channel<Sample>::sizeFor(layout, mPixels))};
    };
    std::transform(conversion.to.channels.begin(), conversion.to.channels.end(), mOut.begin(), output);
    if (conversion.to.alpha) mAlpha = output(*conversion.to.alpha);
    std::transform(conversion.from.channels.begin(), conversion.from.channels.end(), mIn.begin(), input);
  }

  void run() const {
    for (size_t slice = 0; slice < mOut[0].surface.sliceCount(); ++slice) {
      for (size_t y = 0; y < mPixels.rows; ++y) writeRow(slice, y);
    }
  }

 private:
  using Image = std::array<Channel<Sample>, 3>;

  static PixelRow<Sample> rowOf(const Image& image, size_t slice, size_t y) {
    return {image[0].row(slice, y), image[1].row(slice, y), image[2].row(slice, y)};
  }

  void writeRow(size_t slice, size_t y) const {
    size_t width = mPixels.width;
    PixelRow<Sample> from = rowOf(mIn, slice, y);
    PixelRow<Sample> to = rowOf(mOut, slice, y);
    // Without alpha the cursor has no row, and the uses below that store through it are guarded by
    // mAlpha.
    Cursor<Sample> alpha = mAlpha ? mAlpha->row(slice, y) : Cursor<Sample>{};
    const bool fromSubsampled = mIn[1].layout.xShift != 0;  // which has 8 bits
    // Lanes store whole pixels of four bytes, so alpha must lie in the same plane as the colours.
    // Its value is shifted to its byte: 255 at byte 3 becomes 0xFF000000.
    if (fromSubsampled && mAlpha && mAlpha->layout.plane == 0) {
      const size_t done = convertInLanes(from, to, mMatrix, uint32_t{mAlphaValue} << alpha.at * CHAR_BIT, width);
      // `from` has already moved on, but the outputs have not. They must catch up before
      // convertRow and fillRow finish the columns that are left.
      for (Cursor<Sample>* channel : {&to[0], &to[1], &to[2], &alpha}) channel->at += done * channel->step;
      width -= done;
    }
    if (fromSubsampled) {
      convertRow<2>(from, to, mMatrix, width);
    } else if (mOut[1].layout.xShift == 0) {
      convertRow<1>(from, to, mMatrix, width);
    } else {
      // Takes a copy of `from`, so convertChroma below still starts at the first column.
      convertLuma(from, to[0], mMatrix[0], width);
      // One chroma row serves two rows of pixels, so it is written on the even ones, from that row
      // and the next. With 5 rows, row 4 has no next and is paired with itself.
      if (y % 2 == 0) convertChroma(from, rowOf(mIn, slice, std::min(y + 1, mPixels.rows - 1)), to, mMatrix, width);
    }
    if (mAlpha) fillRow(alpha, mAlphaValue, width);
  }

  const Sample mAlphaValue;
  const Matrix mMatrix;
  Size mPixels;  // its width is in pixels
  Image mIn;
  Image mOut;
  std::optional<Channel<Sample>> mAlpha;
};

}  // namespace

void run(const wire::ConvertColor& convert, Operands& operands) {
  // The layout decides the sample type, and with it the range to which results are clamped and the
  // scale of the standard matrix.
  const ColorConversion conversion = findConversion(convert);
  if (conversion.wideSamples) {
    Converter<uint16_t>(convert, conversion, operands).run();
  } else {
    Converter<uint8_t>(convert, conversion, operands).run();
  }
}

}  // namespace zvec_host::dma
