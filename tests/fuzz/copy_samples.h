// A valid request for each descriptor of the copy engines.
#pragma once

#include "fuzz/copy_request.h"

namespace zvec_test {

// The buffers that a request can name. The samples use the first three.
enum SampleBuffer : uint8_t {
  kSource,
  kDestination,
  kL1,
  kTcm,
  kHostBacked,
  kLowPart,
  kHighPart,
  kL1Part,
  kTcmPart,
  kBinaryTcm,
  kHighAddress,
  kNull,
  kBogus
};
// The plane of 128 bytes by 16 rows in the transpose sample comes to 2048 bytes, so it fills a
// buffer of this size exactly. Enlarging that sample means enlarging this too.
inline constexpr size_t kSampleBufferSize = 2048;

// The list is 17 hand-written requests followed by 6 for each of the two engines, 29 in all.
// Fields that an entry does not name keep the defaults of CopyRequest.
inline std::vector<CopyRequest> copySamples() {
  using Planes = std::array<ViewRequest, 4>;
  // Planes of the given widths and heights, side by side in one buffer.
  const auto planes = [](SampleBuffer buffer, std::initializer_list<std::array<uint16_t, 2>> sizes) {
    // Entries past the given sizes stay value-initialized. More than four sizes would write beyond
    // the array.
    Planes result{};
    uint16_t index = 0;
    for (const auto& [width, rows] : sizes) {
      // Plane 2 starts at 512, for example. The cast is needed because the product is an int,
      // which braces do not narrow. A plane of more than 256 bytes only works on its own, as in
      // the transpose sample.
      result[index] = {buffer, {width, rows, 1, 1}, {static_cast<uint16_t>(256 * index)}};
      ++index;
    }
    return result;
  };
  // A single plane, off the origin and with gaps between its rows.
  const auto image = [](SampleBuffer buffer, uint16_t width, uint16_t rows) {
    // With 40 bytes from row to row, the first byte is at 1 * 40 + 3 = 43. The widest image is 32
    // bytes, and 3 + 32 stays below 40, so rows never overlap.
    return Planes{{{buffer, {width, rows, 1, 1}, {3, 1}, {40}}}};
  };
  const auto from = [&](uint16_t width, uint16_t rows) { return image(kSource, width, rows); };
  const auto to = [&](uint16_t width, uint16_t rows) { return image(kDestination, width, rows); };
  // The first byte is at 4 + 1 * 16 + 1 * 64 = 84 and the last at 84 + 7 + 2 * 16 + 64 + 256 =
  // 443. Each extent plus its origin stays within the next pitch: 12 of 16 bytes, 4 of 4 rows, 3
  // of 4 slices.
  const auto box = [](SampleBuffer buffer) { return Planes{{{buffer, {8, 3, 2, 2}, {4, 1, 1, 0}, {16, 64, 256}}}}; };
  // The formats are ordered as source color, destination color, source pixel layout, destination
  // pixel layout.
  const auto color = [](uint16_t command, std::array<Number, 4> formats, const Planes& src, const Planes& dst) {
    return CopyRequest{.command = command, .details = formats, .constant = 100, .src = src, .dst = dst};
  };
  // Chroma has half the rows but the full width, since U and V alternate in it. The NV21 samples
  // use the same planes, as only the order of U and V differs.
  const Planes nv12 = planes(kSource, {{8, 4}, {8, 2}});
  const Planes threeSources = planes(kSource, {{8, 4}, {8, 4}, {8, 4}});
  const Planes threeDestinations = planes(kDestination, {{8, 4}, {8, 4}, {8, 4}});
  constexpr uint16_t kColor = CL_COMMAND_COPY_BUFFER_COLORCVT_QBX;

  // Widths are in bytes and must agree across a request. Rotating 20 by 6 with 4-byte elements
  // turns 5 elements by 6 rows into 6 by 5, hence 24 by 5. Ten bytes hold eight 10-bit values,
  // which become 16 bytes.
  std::vector<CopyRequest> samples{
      {.command = CL_COMMAND_COPY_BUFFER_ROTATE_QBX, .size = 1, .src = from(20, 18), .dst = to(18, 20)},
      {.command = CL_COMMAND_COPY_BUFFER_ROTATE_QBX, .size = 4, .src = from(20, 6), .dst = to(24, 5)},
      {.command = CL_COMMAND_COPY_BUFFER_FLIP_QBX, .size = 2, .dimensions = 4, .src = box(kSource), .dst = box(kL1)},
      {.command = CL_COMMAND_COPY_BUFFER_SWAP_QBX, .size = 4, .src = from(8, 4), .dst = to(8, 4)},
      {.command = CL_COMMAND_COPY_BUFFER_SPLIT_QBX,
       .mode = SPLIT_3_CHANNELS,
       .size = 3,
       .src = from(24, 4),
       .dst = threeDestinations},
      {.command = CL_COMMAND_COPY_BUFFER_MERGE_QBX,
       .mode = MERGE_3_CHANNELS,
       .size = 1,
       .src = threeSources,
       .dst = to(24, 4)},
      {.command = CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, .mode = FMTCVT_U10_TO_U16, .src = from(10, 4), .dst = to(16, 4)},
      {.command = CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, .mode = FMTCVT_U16_TO_U12, .src = from(16, 4), .dst = to(12, 4)},
      {.command = CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX,
       .engine = CL_DMA_GLSU,
       .size = 2,
       .src = planes(kSource, {{128, 16}}),
       .dst = planes(kL1, {{16, 128}})},
      color(kColor, {CL_COLORFMT_RGB_565, CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_RGB, CL_PIXELFMT_ITLV_RGBA}, from(8, 4),
            to(16, 4)),
      color(kColor, {CL_COLORFMT_RGB, CL_COLORFMT_YUV420, CL_PIXELFMT_ITLV_RGB, CL_PIXELFMT_PLAN_YUV420}, from(24, 4),
            planes(kDestination, {{8, 4}, {4, 2}, {4, 2}})),
      color(kColor, {CL_COLORFMT_YUV422, CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_YUV422_YUYV, CL_PIXELFMT_ITLV_BGRA},
            from(16, 4), to(32, 4)),
      color(kColor, {CL_COLORFMT_YUV420, CL_COLORFMT_YUV444, CL_PIXELFMT_SEMI_YUV420_NV12, CL_PIXELFMT_SEMI_YUV444_QBX},
            nv12, planes(kDestination, {{8, 4}, {16, 4}})),
      color(kColor, {CL_COLORFMT_RGB_16, CL_COLORFMT_YUV444_16, CL_PIXELFMT_PLAN_RGB, CL_PIXELFMT_PLAN_YUV444},
            threeSources, threeDestinations),
      color(kColor,
            {CL_COLORFMT_YUV420, CL_COLORFMT_YUV444, CL_PIXELFMT_SEMI_YUV420_NV21, CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX},
            nv12, planes(kDestination, {{8, 4}, {16, 4}})),
      color(kColor, {CL_COLORFMT_RGB, CL_COLORFMT_RGBA, CL_PIXELFMT_ITLV_RGB, CL_PIXELFMT_ITLV_ARGB}, from(12, 4),
            to(16, 4)),
      color(CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX,
            {CL_COLORFMT_YUV420, CL_COLORFMT_RGB, CL_PIXELFMT_SEMI_YUV420_NV21, CL_PIXELFMT_ITLV_BGR}, nv12, to(24, 4)),
  };
  for (const uint8_t engine : {CL_DMA_EDMA, CL_DMA_GLSU}) {
    for (const uint16_t command : {CL_COMMAND_COPY_BUFFER, CL_COMMAND_COPY_BUFFER_RECT, CL_COMMAND_COPY_BUFFER_4D_QBX,
                                   CL_COMMAND_FILL_BUFFER, CL_COMMAND_FILL_BUFFER_4D_QBX}) {
      // Source and destination have the same shape, so one request serves the copies and the fills
      // alike.
      samples.push_back(
          {.command = command, .engine = engine, .size = 4, .src = box(kSource), .dst = box(kDestination)});
    }
    // With 2-byte elements the source is 4 elements by 4 rows and the destination 7 by 7, so
    // padding adds three in each direction.
    samples.push_back({.command = CL_COMMAND_COPY_BUFFER_PAD_QBX,
                       .engine = engine,
                       .size = 2,
                       .details{1, 2, 2, 4},
                       .src = from(8, 4),
                       .dst = to(14, 7)});
  }
  return samples;
}

// The batch call is made inside the callback because that is where the finished descriptor is at
// hand. Its error code becomes the result.
inline cl_int record(cl_batch_qbx batch, const CopyRequest& request, std::span<const cl_mem> buffers) {
  return DescriptorMaker::with(request, buffers, [&](const void* desc) {
    return clBatchCopyBufferAdvanceQBX(batch, request.command, desc, 0, nullptr, nullptr, nullptr);
  });
}

}  // namespace zvec_test
