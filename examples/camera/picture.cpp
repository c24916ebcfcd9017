/*
 * Draws a synthetic scene as the sensor would deliver it, develops such a frame on the CPU for
 * comparison, and writes a picture as a PNG. captureFrame and developOnCpu both loop over the
 * upright picture and find sensor bytes through lumaIndex and chromaIndex, so the quarter turn is
 * defined in one place. Saving builds the whole file in memory, chunk by chunk, before it opens
 * the output.
 */
#include "picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "filter.h"

namespace {

struct Rgb {
  double r, g, b;
};

// Clamping comes before the cast, because casting a double outside the range of uint8_t is
// undefined.
uint8_t toByte(double level) { return static_cast<uint8_t>(std::clamp(std::round(level), 0.0, 255.0)); }

// x and y are those of the upright picture.
Rgb scene(double x, double y, double time) {
  const auto inBox = [&](double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
  };
  // The first match wins, so what lies in front is tested first. These two boxes lie inside the
  // third and would vanish behind it if they came later.
  if (inBox(130, 420, 175, 500)) return {90, 55, 35};
  if (inBox(210, 395, 260, 440)) return {190, 225, 245};
  if (inBox(100, 360, 290, 500)) return {235, 220, 190};
  if (y < 360 && y > 270 + std::abs(x - 195) * 0.8) return {185, 55, 45};
  if (y > 450 + 25 * std::sin(x / 70)) return {60, 150 + 12 * std::sin(x / 3 + y / 5), 65};
  if (std::hypot(x - 80 - 300 * time, y - 200 + 90 * time) < 45) return {255, 220, 60};
  return {70 + y / 5, 130 + y / 6, 235};
}

// Where a pixel of the upright picture lies on the sensor.
size_t lumaIndex(size_t x, size_t y) { return (kSensorHeight - 1 - x) * kSensorWidth + y; }
// Blocks of 2 × 2 pixels share a U and a V. y / 2 * 2 gives the even column where U lies, with V
// one byte on. Pixel (1, 3) is on sensor row 478, so its U is at 307200 + 239 * 640 + 2 = 460162.
size_t chromaIndex(size_t x, size_t y) { return kLumaSize + (kSensorHeight - 1 - x) / 2 * kSensorWidth + y / 2 * 2; }

void appendBigEndian(Bytes& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

void appendPngChunk(Bytes& out, const std::string& type, const Bytes& data) {
  constexpr uint32_t kCrcPolynomial = 0xedb88320;
  appendBigEndian(out, data.size());
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = UINT32_MAX;
  for (size_t i = start; i < out.size(); ++i) {
    crc ^= out[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? kCrcPolynomial : 0);
  }
  appendBigEndian(out, ~crc);
}

// A zlib stream of one uncompressed block for each row, which begins with the filter type 0.
Bytes storeRows(const Bytes& picture) {
  constexpr uint32_t kAdlerModulus = 65521;
  constexpr uint16_t kBlockSize = 1 + kRowSize;
  Bytes stream = {0x78, 0x01};
  uint32_t sum = 1, sumOfSums = 0;
  for (size_t y = 0; y < kHeight; ++y) {
    // The block size 1921 is 0x0781, which gives the bytes 81 07 and then their complement 7e f8.
    // The first byte is 1 only for the last row, which ends the blocks.
    stream.insert(stream.end(), {y + 1 == kHeight, kBlockSize & 0xff, kBlockSize >> 8, ~kBlockSize & 0xff,
                                 (~kBlockSize >> 8) & 0xff});
    for (size_t i = 0; i < kBlockSize; ++i) {
      stream.push_back(i == 0 ? 0 : picture[y * kRowSize + i - 1]);
      // The checksum runs over the filter bytes and pixels, not the block headers. Reducing at
      // each step keeps both sums below 65536, so they fit into one word.
      sum = (sum + stream.back()) % kAdlerModulus;
      sumOfSums = (sumOfSums + sum) % kAdlerModulus;
    }
  }
  appendBigEndian(stream, sumOfSums << 16 | sum);
  return stream;
}

}  // namespace

// The colour conversions are BT.601 with limited range.
Bytes captureFrame(double time) {
  Bytes frame(kFrameSize);
  for (size_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < kWidth; ++x) {
      const auto [r, g, b] = scene(x, y, time);
      frame[lumaIndex(x, y)] = toByte(16 + 0.2568 * r + 0.5041 * g + 0.0979 * b);
      // Four pixels write the same chroma pair, and the last one, with odd x and y, decides it.
      frame[chromaIndex(x, y)] = toByte(128 - 0.1482 * r - 0.2910 * g + 0.4392 * b);
      frame[chromaIndex(x, y) + 1] = toByte(128 + 0.4392 * r - 0.3678 * g - 0.0714 * b);
    }
  }
  return frame;
}

Bytes developOnCpu(const Bytes& frame, int strength) {
  Bytes upright(kPictureSize), picture(kPictureSize);
  for (size_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < kWidth; ++x) {
      const double luma = 1.16438 * (frame[lumaIndex(x, y)] - 16);
      const int u = frame[chromaIndex(x, y)] - 128, v = frame[chromaIndex(x, y) + 1] - 128;
      const std::array<uint8_t, kPixelSize> pixel = {
          toByte(luma + 1.59603 * v), toByte(luma - 0.39176 * u - 0.81297 * v), toByte(luma + 2.01723 * u), UINT8_MAX};
      std::copy(pixel.begin(), pixel.end(), &upright[y * kRowSize + x * kPixelSize]);
    }
  }
  // Sharpening a pixel also needs the row below it, so upright must be complete first.
  for (size_t y = 0; y < kHeight; ++y) {
    for (size_t x = 0; x < kWidth; ++x) sharpenPixel(upright, x, y, strength, &picture[y * kRowSize + x * kPixelSize]);
  }
  return picture;
}

void savePng(const std::string& path, const Bytes& picture) {
  constexpr uint8_t kBitsPerChannel = 8, kRgba = 6;
  Bytes header;
  appendBigEndian(header, kWidth);
  appendBigEndian(header, kHeight);
  header.insert(header.end(), {kBitsPerChannel, kRgba, 0, 0, 0});

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  appendPngChunk(png, "IHDR", header);
  appendPngChunk(png, "IDAT", storeRows(picture));
  appendPngChunk(png, "IEND", {});
  std::ofstream file(path, std::ios::binary);
  // Flushing brings a write error to light here, where it can still be thrown. A file that could
  // not be opened fails this test too.
  if (!file.write(reinterpret_cast<const char*>(png.data()), png.size()).flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}
