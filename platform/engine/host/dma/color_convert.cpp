// The conversions between YUV and RGB.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/host/dma/color_layout.h"
#include "engine/host/dma/operations.h"

namespace zvec_host::dma {
namespace {

constexpr int kFractionBits = 24;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

using Triple = std::array<int64_t, 3>;

// One output channel in fixed point.
struct MatrixRow {
  Triple weights;
  int64_t offset;

  // For a colour that is the sum of 2^meanShift pixels.
  int64_t apply(const Triple& color, int meanShift = 0) const {
    const int64_t sum = weights[0] * color[0] + weights[1] * color[1] + weights[2] * color[2];
    return ((sum >> meanShift) + offset + kOne / 2) >> kFractionBits;
  }
};
using Matrix = std::array<MatrixRow, 3>;

// out = weights . (in - inputOffsets) + outputOffset
MatrixRow makeRow(const std::array<double, 3>& weights, const Triple& inputOffsets, int64_t outputOffset) {
  MatrixRow row{{}, outputOffset * kOne};
  for (size_t i = 0; i < weights.size(); ++i) {
    row.weights[i] = std::llround(weights[i] * kOne);
    row.offset -= row.weights[i] * inputOffsets[i];
  }
  return row;
}

// BT.601, with YUV in its limited range and RGB from 0 to `max`.
Matrix standardMatrix(bool toYuv, int64_t max) {
  constexpr double kRed = 0.299;
  constexpr double kBlue = 0.114;
  constexpr double kGreen = 1 - kRed - kBlue;
  const int64_t unit = (max + 1) / 256;  // of the standard's 8-bit figures
  const Triple zero{16 * unit, 128 * unit, 128 * unit};
  const double y = 219.0 * static_cast<double>(unit) / static_cast<double>(max);
  const double u = y * 112 / 219 / (1 - kBlue);
  const double v = y * 112 / 219 / (1 - kRed);
  if (toYuv) {
    return {makeRow({y * kRed, y * kGreen, y * kBlue}, {}, zero[0]),
            makeRow({-u * kRed, -u * kGreen, u * (1 - kBlue)}, {}, zero[1]),
            makeRow({v * (1 - kRed), -v * kGreen, -v * kBlue}, {}, zero[2])};
  }
  return {makeRow({1 / y, 0, 1 / v}, zero, 0), makeRow({1 / y, -kBlue / kGreen / u, -kRed / kGreen / v}, zero, 0),
          makeRow({1 / y, 1 / u, 0}, zero, 0)};
}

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

// The samples of one channel that belong to a row of pixels.
template <typename Sample>
struct ChannelRow {
  uint8_t* first;
  size_t step;
  uint8_t xShift;

  int64_t load(size_t x) const {
    Sample sample;
    std::memcpy(&sample, first + (x >> xShift) * step, sizeof sample);
    return sample;
  }

  void store(size_t x, int64_t value) const {
    const auto sample = static_cast<Sample>(std::clamp<int64_t>(value, 0, std::numeric_limits<Sample>::max()));
    std::memcpy(first + (x >> xShift) * step, &sample, sizeof sample);
  }
};

template <typename Sample>
struct Channel {
  ChannelLayout layout;
  Surface surface;

  // What the channel needs of its plane.
  static Size sizeFor(const ChannelLayout& layout, const Size& pixels) {
    const uint64_t samples = (pixels.width + layout.xShift) >> layout.xShift;
    return pixels.with(samples * layout.step * sizeof(Sample), (pixels.rows + layout.yShift) >> layout.yShift);
  }

  ChannelRow<Sample> row(size_t slice, size_t y) const {
    return {surface.slice(slice).row(y >> layout.yShift) + layout.offset * sizeof(Sample), layout.step * sizeof(Sample),
            layout.xShift};
  }
};

template <typename Sample>
using PixelRow = std::array<ChannelRow<Sample>, 3>;

template <typename Sample>
Triple colorAt(const PixelRow<Sample>& row, size_t x) {
  return {row[0].load(x), row[1].load(x), row[2].load(x)};
}

// The arguments are copies, so that the compiler need not read them again after every byte that is stored.
template <typename Sample>
void convertRow(PixelRow<Sample> from, PixelRow<Sample> to, Matrix matrix, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    const Triple color = colorAt(from, x);
    to[0].store(x, matrix[0].apply(color));
    to[1].store(x, matrix[1].apply(color));
    to[2].store(x, matrix[2].apply(color));
  }
}

template <typename Sample>
void convertLuma(PixelRow<Sample> from, ChannelRow<Sample> to, MatrixRow luma, size_t width) {
  for (size_t x = 0; x < width; ++x) to.store(x, luma.apply(colorAt(from, x)));
}

// From the mean of each square of four pixels. An odd last column counts twice.
template <typename Sample>
void convertChroma(PixelRow<Sample> upper, PixelRow<Sample> lower, PixelRow<Sample> to, Matrix matrix, size_t width) {
  constexpr int kMeanOfFour = 2;
  for (size_t x = 0; x < width; x += 2) {
    const size_t next = std::min(x + 1, width - 1);
    const auto sumOf = [&](size_t i) {
      return upper[i].load(x) + upper[i].load(next) + lower[i].load(x) + lower[i].load(next);
    };
    const Triple sum{sumOf(0), sumOf(1), sumOf(2)};
    to[1].store(x, matrix[1].apply(sum, kMeanOfFour));
    to[2].store(x, matrix[2].apply(sum, kMeanOfFour));
  }
}

template <typename Sample>
class Converter {
 public:
  Converter(const wire::ConvertColor& convert, const ColorConversion& conversion, Operands& operands)
      : mAlphaValue(static_cast<Sample>(convert.alpha)),
        mMatrix(convert.coefficients == wire::ColorRecord::Coefficients{}
                    ? standardMatrix(conversion.toYuv, std::numeric_limits<Sample>::max())
                    : callersMatrix(convert.coefficients)) {
    const Size firstPlane = Size::of(convert.src.planes[0]);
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
    const size_t width = mPixels.width;
    const PixelRow<Sample> from = rowOf(mIn, slice, y);
    const PixelRow<Sample> to = rowOf(mOut, slice, y);
    if (mOut[1].layout.yShift == 0) {
      convertRow(from, to, mMatrix, width);
    } else {
      convertLuma(from, to[0], mMatrix[0], width);
      if (y % 2 == 0) convertChroma(from, rowOf(mIn, slice, std::min(y + 1, mPixels.rows - 1)), to, mMatrix, width);
    }
    if (!mAlpha) return;
    const ChannelRow<Sample> alpha = mAlpha->row(slice, y);
    const Sample value = mAlphaValue;
    for (size_t x = 0; x < width; ++x) alpha.store(x, value);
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
  const ColorConversion conversion = findConversion(convert);
  if (conversion.wideSamples) {
    Converter<uint16_t>(convert, conversion, operands).run();
  } else {
    Converter<uint8_t>(convert, conversion, operands).run();
  }
}

}  // namespace zvec_host::dma
