// The operations that rearrange pixels. Every view has an origin, gaps, and several slices and cubes.
#include "ops/copy_fixture.h"

namespace zvec_test {
namespace {

constexpr size_t kDims = 4;

using Flip = cl_copy_buffer_flip_desc_qbx;
using Rotate = cl_copy_buffer_rotate_desc_qbx;
using Swap = cl_copy_buffer_swap_desc_qbx;
using Split = cl_copy_buffer_split_desc_qbx;
using Merge = cl_copy_buffer_merge_desc_qbx;
using Width = cl_copy_buffer_fmtcvt_desc_qbx;
using Pad = cl_copy_buffer_pad_desc_qbx;
using Transpose = cl_copy_buffer_transpose_desc_qbx;
using UserDef = cl_copy_buffer_userdef_desc_qbx;

Flip flip(const View& src, const View& dst, cl_uint mode, size_t pixel) {
  return {CL_COPY_CMD_DESC_FLIP_QBX, CL_DMA_EDMA, mode, pixel, kDims, src.info(), dst.info()};
}

Rotate rotate(const View& src, const View& dst, cl_uint mode, size_t pixel) {
  return {CL_COPY_CMD_DESC_ROTATE_QBX, CL_DMA_EDMA, mode, pixel, kDims, src.info(), dst.info()};
}

Width convertWidth(const View& src, const View& dst, cl_uint mode, cl_uint high) {
  return {CL_COPY_CMD_DESC_FMTCVT_QBX, CL_DMA_EDMA, mode, high, kDims, src.info(), dst.info()};
}

void expectPixel(const View& src, size_t x, size_t y, View& dst, size_t toX, size_t toY, size_t slice, size_t pixel) {
  for (size_t i = 0; i < pixel; ++i) dst.expect(toX * pixel + i, toY, slice, src.get(x * pixel + i, y, slice));
}

using ImageTest = CopyTest;

TEST_F(ImageTest, Flips) {
  for (const cl_uint mode : {0, 1, 256}) {
    for (const size_t pixel : {1, 2, 3, 4, 7}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", pixel " << pixel);
      const size_t columns = 5, rows = 4;
      View& src = view(columns * pixel + pixel / 2, rows);
      View& dst = view(src.width(), rows + 1);
      forEachIn(src, columns, [&](size_t x, size_t y, size_t z) {
        expectPixel(src, x, y, dst, mode == 0 ? columns - 1 - x : x, mode == 0 ? y : rows - 1 - y, z, pixel);
      });
      const Flip desc = flip(src, dst, mode, pixel);
      expectModel(CL_COMMAND_COPY_BUFFER_FLIP_QBX, &desc);
    }
  }
}

TEST_F(ImageTest, AFlipInPlaceReadsTheOldPixels) {
  View& image = view(6, 3);
  forEachIn(image, 6, [&](size_t x, size_t y, size_t z) { expectPixel(image, x, y, image, 5 - x, y, z, 1); });
  const Flip desc = flip(image, image, CL_FLIP_HORIZONTAL_QBX, 1);
  expectModel(CL_COMMAND_COPY_BUFFER_FLIP_QBX, &desc);
}

TEST_F(ImageTest, Rotations) {
  const size_t columns = 37, rows = 83;  // whole tiles in more than one band, and a rest on both sides
  for (const cl_uint mode : {ROTATE_90_CLOCKWISE, ROTATE_180, ROTATE_90_COUNTERCLOCKWISE}) {
    for (const size_t pixel : {1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", pixel " << pixel);
      View& src = view(columns * pixel, rows, 2, 1);
      View& dst = mode == ROTATE_180 ? view(columns * pixel, rows, 2, 1) : view(rows * pixel, columns, 2, 1);
      forEachIn(src, columns, [&](size_t x, size_t y, size_t z) {
        const size_t fromRight = columns - 1 - x, fromBottom = rows - 1 - y;
        const std::pair<size_t, size_t> to[] = {{fromBottom, x}, {fromRight, fromBottom}, {y, fromRight}};
        expectPixel(src, x, y, dst, to[mode].first, to[mode].second, z, pixel);
      });
      const Rotate desc = rotate(src, dst, mode, pixel);
      expectModel(CL_COMMAND_COPY_BUFFER_ROTATE_QBX, &desc);
    }
  }
}

TEST_F(ImageTest, Swaps) {
  for (const size_t size : {1, 2, 4, 8}) {
    View& src = view(27, 3);
    View& dst = view(27, 3);
    forEachIn(src, 27 / size * size,
              [&](size_t x, size_t y, size_t z) { dst.expect(x ^ (size - 1), y, z, src.get(x, y, z)); });
    const Swap desc{CL_COPY_CMD_DESC_SWAP_QBX, CL_DMA_EDMA, size, kDims, src.info(), dst.info()};
    expectModel(CL_COMMAND_COPY_BUFFER_SWAP_QBX, &desc);
  }
}

TEST_F(ImageTest, Splits) {
  const struct {
    cl_uint channels, size, bitmap, wanted;
  } kCases[] = {{2, 1, 0, 0b11},       {2, 2, 0b10, 0b10},     {3, 1, 0x1F, 0b111}, {3, 2, 0b101, 0b101},
                {3, 1, 0b1000, 0b111}, {4, 1, 0b1010, 0b1010}, {4, 2, 0, 0b1111}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    const size_t pixel = c.channels * c.size;
    View& src = view(5 * pixel + 1, 3);
    Split desc{CL_COPY_CMD_DESC_SPLIT_QBX, CL_DMA_EDMA, c.channels - 2, pixel, kDims, c.bitmap, src.info()};
    for (size_t channel = 0; channel < c.channels; ++channel) {
      if ((c.wanted >> channel & 1) == 0) continue;
      View& dst = view(5 * c.size, 3);
      desc.dst_buf[channel] = dst.info();
      forEachIn(src, 5, [&](size_t x, size_t y, size_t z) {
        dst.expect(x * c.size, y, z, src.get(x * pixel + channel * c.size, y, z, c.size), c.size);
      });
    }
    expectModel(CL_COMMAND_COPY_BUFFER_SPLIT_QBX, &desc);
  }
}

TEST_F(ImageTest, Merges) {
  for (const cl_uint channels : {2, 3, 4}) {
    for (const size_t size : {1, 2}) {
      View& dst = view(5 * channels * size, 3);
      Merge desc{CL_COPY_CMD_DESC_MERGE_QBX, CL_DMA_EDMA, channels - 2, size, kDims, {}, dst.info()};
      for (size_t channel = 0; channel < channels; ++channel) {
        View& src = view(5 * size, 3);
        desc.src_buf[channel] = src.info();
        forEachIn(src, 5, [&](size_t x, size_t y, size_t z) {
          dst.expect((x * channels + channel) * size, y, z, src.get(x * size, y, z, size), size);
        });
      }
      expectModel(CL_COMMAND_COPY_BUFFER_MERGE_QBX, &desc);
    }
  }
}

TEST_F(ImageTest, WidthConversions) {
  constexpr size_t kBits[] = {8, 10, 12, 14, 10, 12};
  for (cl_uint mode = FMTCVT_U8_TO_U16; mode <= FMTCVT_U16_TO_U12; ++mode) {
    for (const cl_uint high : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", high " << high);
      const bool packs = mode >= FMTCVT_U16_TO_U10;
      const size_t bits = kBits[mode], shift = high ? 16 - bits : 0, count = packs ? 7 : 8;
      View& packed = view((count * bits + 7) / 8, 3);
      View& words = view(count * 2, 3);
      forEachIn(words, 1, [&](size_t, size_t y, size_t z) {
        Bytes packedRow(packed.width());
        for (size_t x = 0; x < count; ++x) {
          uint32_t word = 0;
          for (size_t bit = 0, at = x * bits; bit < bits; ++bit, ++at) {
            word |= (packed.get(at / 8, y, z) >> at % 8 & 1) << (shift + bit);
            packedRow[at / 8] |= (words.get(2 * x, y, z, 2) >> (shift + bit) & 1) << at % 8;
          }
          if (!packs) words.expect(2 * x, y, z, word, 2);
        }
        for (size_t x = 0; packs && x < packedRow.size(); ++x) packed.expect(x, y, z, packedRow[x]);
      });
      const Width desc = packs ? convertWidth(words, packed, mode, high) : convertWidth(packed, words, mode, high);
      expectModel(CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, &desc);
    }
  }
}

TEST_F(ImageTest, Pads) {
  constexpr uint32_t kConstant = 0xA1B2C3D4;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const DMAType engine = mRandom.pick(kEngines);
    const cl_uint mode = mRandom.oneIn(2) ? CL_BORDER_CONSTANT : CL_BORDER_REPLICATE;
    const size_t pixel = 1 << mRandom.below(3), columns = 5, rows = 3, slices = engine == CL_DMA_GLSU ? 2 : 1;
    const size_t top = mRandom.below(3), bottom = mRandom.below(3), left = mRandom.below(10), right = mRandom.below(10);
    View& src = view(columns * pixel, rows, slices, slices);
    View& dst = view(left + src.width() + right, top + rows + bottom, slices, slices);
    forEachIn(dst, dst.width(), [&](size_t x, size_t y, size_t z) {
      // Counted from a pixel far to the left of the image, so that nothing is negative.
      constexpr size_t kFar = 16;
      const size_t column = (x + kFar * pixel - left) / pixel, byte = (x + kFar * pixel - left) % pixel;
      const size_t nearColumn = std::clamp(column, kFar, kFar + columns - 1),
                   nearY = std::clamp(y, top, top + rows - 1);
      const bool constant = mode == CL_BORDER_CONSTANT && (column != nearColumn || y != nearY);
      dst.expect(x, y, z,
                 constant ? kConstant >> 8 * byte : src.get((nearColumn - kFar) * pixel + byte, nearY - top, z));
    });
    const Pad desc{CL_COPY_CMD_DESC_PAD_QBX,
                   engine,
                   mode,
                   kConstant,
                   pixel,
                   kDims,
                   top,
                   bottom,
                   left,
                   right,
                   src.info(),
                   dst.info()};
    expectModel(CL_COMMAND_COPY_BUFFER_PAD_QBX, &desc);
  }
}

TEST_F(ImageTest, AGlsuPadOfOneDimensionIgnoresTopAndBottom) {
  View& src = view(3, 1, 1, 1);
  View& dst = view(6, 1, 1, 1);
  for (View* row : {&src, &dst}) row->origin = {2};
  for (size_t x = 0; x < 6; ++x) dst.expect(x, 0, 0, x >= 1 && x < 4 ? src.get(x - 1, 0, 0) : 7);
  const Pad desc{
      CL_COPY_CMD_DESC_PAD_QBX, CL_DMA_GLSU, CL_BORDER_CONSTANT, 7, 1, 1, 5, 5, 1, 2, src.info(), dst.info()};
  expectModel(CL_COMMAND_COPY_BUFFER_PAD_QBX, &desc);
}

TEST_F(ImageTest, Transposes) {
  for (const size_t pixel : {1, 2, 4}) {
    SCOPED_TRACE(pixel);
    const size_t width = 256, rows = 48;
    View& src = view(width, rows, 2, 1);
    View& dst = view(rows, width, 2, 1);
    forEachIn(src, width, [&](size_t x, size_t y, size_t z) {
      const size_t at = (x / pixel * rows + y) * pixel + x % pixel;
      dst.expect(at % rows, at / rows, z, src.get(x, y, z));
    });
    // The destination must be in L1 memory, so its bytes travel there and back.
    const Buffer onChip = buffer(dst.initial.size(), kInL1);
    Transpose desc{CL_COPY_CMD_DESC_TRANSPOSE_QBX, CL_DMA_GLSU, pixel, kDims, src.info(), dst.info()};
    desc.dst_buf.mem = onChip;
    const Batch batch = makeBatch(mContext);
    EXPECT_CL(clBatchCopyBufferQBX(batch, dst.mem, onChip, 0, 0, dst.initial.size(), 0, nullptr, nullptr, nullptr));
    EXPECT_CL(record(batch, CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX, &desc));
    EXPECT_CL(clBatchCopyBufferQBX(batch, onChip, dst.mem, 0, 0, dst.initial.size(), 0, nullptr, nullptr, nullptr));
    ASSERT_CL(clFinalizeBatchQBX(batch));
    EXPECT_CL(runBatch(mQueue, batch));
    expectBuffersMatchModels();
  }
}

TEST_F(ImageTest, ViewsHaveOnlyTheDimensionsAskedFor) {
  const Bytes bytes = mRandom.bytes(64);
  // In 2 dimensions the slice pitch, and in 1 the row pitch too, may be too small. Above 4 there are 3.
  const struct {
    size_t dimensions;
    Coords pitch;
    size_t copied;
  } kCases[] = {{0, {1, 1, 1}, 1}, {1, {1, 1, 1}, 4}, {2, {0, 1, 1}, 8}, {3, {4, 0, 1}, 16}, {4, {}, 32}, {5, {}, 16}};
  for (const auto& c : kCases) {
    const Buffer src = bufferWith(bytes);
    const Buffer dst = buffer(bytes.size());
    const auto info = [&](cl_mem mem) { return cl_buf_info{mem, array({}), array({4, 2, 2, 2}), array(c.pitch)}; };
    const Swap desc{CL_COPY_CMD_DESC_SWAP_QBX, CL_DMA_EDMA, 1, c.dimensions, info(src), info(dst)};
    EXPECT_CL(run(CL_COMMAND_COPY_BUFFER_SWAP_QBX, &desc));
    Bytes expected(bytes.size());
    std::copy_n(bytes.begin(), c.copied, expected.begin());
    EXPECT_TRUE(sameBytes(read(dst), expected)) << c.dimensions;
  }
}

TEST_F(ImageTest, WorkThatDoesNotFitFailsInTheEngine) {
  constexpr auto kTooSmall = "the destination is too small";
  const Rotate unturned = rotate(view(6, 4), view(6, 4), ROTATE_90_CLOCKWISE, 1);
  expectEngineFailure(CL_COMMAND_COPY_BUFFER_ROTATE_QBX, &unturned, kTooSmall);
  const Flip fewerSlices = flip(view(6, 4, 3), view(6, 4, 2), 0, 1);
  expectEngineFailure(CL_COMMAND_COPY_BUFFER_FLIP_QBX, &fewerSlices, kTooSmall);
  const Width narrow = convertWidth(view(6, 4), view(11, 4), FMTCVT_U8_TO_U16, 0);
  expectEngineFailure(CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, &narrow, kTooSmall);
  const Split lastPlane{CL_COPY_CMD_DESC_SPLIT_QBX,
                        CL_DMA_EDMA,
                        SPLIT_2_CHANNELS,
                        2,
                        kDims,
                        0,
                        view(8, 4).info(),
                        {view(4, 4).info(), view(3, 4).info()}};
  expectEngineFailure(CL_COMMAND_COPY_BUFFER_SPLIT_QBX, &lastPlane, kTooSmall);
  const Merge shortPlane{
      CL_COPY_CMD_DESC_MERGE_QBX, CL_DMA_EDMA, MERGE_2_CHANNELS, 1, kDims, {view(4, 4).info(), view(4, 3).info()},
      view(8, 4).info()};
  expectEngineFailure(CL_COMMAND_COPY_BUFFER_MERGE_QBX, &shortPlane, "the source is too small");
}

// A descriptor of no kind makes the operation say which kind it takes.
TEST_F(ImageTest, EachEnqueueFunctionAsksForItsOwnOperation) {
  const auto expectKind = [&]<typename D>(cl_int (*enqueue)(cl_command_queue, D*, cl_uint, const cl_event*, cl_event*),
                                          const std::string& kind, DMAType engine = CL_DMA_EDMA) {
    const zvec_host::LogCapture log;
    D desc{};
    desc.dma_type = engine;
    EXPECT_EQ(enqueue(mQueue, &desc, 0, nullptr, nullptr), CL_INVALID_VALUE);
    EXPECT_THAT(log.text(), testing::HasSubstr("cmd_desc_type != CL_COPY_CMD_DESC_" + kind + "_QBX"));
  };
  expectKind(clEnqueueCopyBufferColorCVTQBX, "COLORCVT");
  expectKind(clEnqueueCopyBufferColorCVTAdvanceQBX, "COLORCVT_ADV");
  expectKind(clEnqueueCopyBufferRotateQBX, "ROTATE");
  expectKind(clEnqueueCopyBufferFlipQBX, "FLIP");
  expectKind(clEnqueueCopyBufferSplitQBX, "SPLIT");
  expectKind(clEnqueueCopyBufferMergeQBX, "MERGE");
  expectKind(clEnqueueCopyBufferFmtCVTQBX, "FMTCVT");
  expectKind(clEnqueueCopyBufferSwapQBX, "SWAP");
  expectKind(clEnqueueCopyBufferPadQBX, "PAD");
  expectKind(clEnqueueCopyBufferTransposeQBX, "TRANSPOSE", CL_DMA_GLSU);
  expectKind(clEnqueueCopyBufferUserDefQBX, "USERDEF");
}

TEST_F(ImageTest, ViewRefusals) {
  constexpr size_t kHalf = size_t{1} << 63;
  Bytes hostBytes(4096);
  const Buffer onHostPtr = makeBuffer(mContext, hostBytes.size(), CL_MEM_USE_HOST_PTR, hostBytes.data());
  const Buffer binaryTcm = buffer(4096, CL_MEM_BATCH_BINARY_USE_TCM_QBX);
  expectRefusals<Flip>(
      CL_COMMAND_COPY_BUFFER_FLIP_QBX, flip(view(8, 4), view(8, 4), 0, 255),
      {
          {"the GLSU", [](Flip& d) { d.dma_type = CL_DMA_GLSU; }, CL_INVALID_VALUE},
          {"pixel of 0", [](Flip& d) { d.pixel_size = 0; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"pixel of 257", [](Flip& d) { d.pixel_size = 257; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"zeroed", [](Flip& d) { d.dst_buf = {}; }, CL_INVALID_MEM_OBJECT, "cl_mem is null."},
          {"bogus", [](Flip& d) { d.src_buf.mem = bogus<cl_mem>(); }, CL_INVALID_MEM_OBJECT},
          {"binary TCM", [&](Flip& d) { d.src_buf.mem = binaryTcm; }, CL_INVALID_MEM_OBJECT,
           "not support CL_MEM_BATCH_BINARY"},
          {"host pointer", [&](Flip& d) { d.dst_buf.mem = onHostPtr; }, CL_INVALID_OPERATION},
          {"no origin", [](Flip& d) { d.src_buf.origin = nullptr; }, CL_INVALID_VALUE},
          {"no origin in one dimension", [](Flip& d) { d.num_dim = 1, d.src_buf.origin = nullptr; }, CL_INVALID_VALUE},
          {"no region", [](Flip& d) { d.dst_buf.region = nullptr; }, CL_INVALID_VALUE},
          {"no pitch", [](Flip& d) { d.dst_buf.pitch = nullptr; }, CL_INVALID_VALUE},
          {"no rows",
           [&](Flip& d) {
             d.src_buf.region = array({8, 0, 1, 1});
           },
           CL_INVALID_COPY_PITCH_QBX, "Dim1 curRegion == 0."},
          {"no cubes",
           [&](Flip& d) {
             d.src_buf.region = array({8, 4, 1, 0});
           },
           CL_INVALID_COPY_PITCH_QBX, "Dim4 curRegion == 0."},
          {"pitch", [&](Flip& d) { d.src_buf.pitch = array({7}); }, CL_INVALID_COPY_PITCH_QBX,
           "Dim0 curRegion 8 * prePitch 1 > curPitch 7"},
          // Only the pitch above the last dimension may be too small.
          {"pitch in two dimensions", [&](Flip& d) { d.num_dim = 2, d.src_buf.pitch = array({7}); },
           CL_INVALID_COPY_PITCH_QBX, "Dim0 curRegion 8 * prePitch 1 > curPitch 7"},
          {"wrapping pitch", [&](Flip& d) { d.src_buf.pitch = array({kHalf}); }, CL_INVALID_COPY_PITCH_QBX},
          {"past the end",
           [&](Flip& d) {
             d.dst_buf.origin = array({0, 0, 0, 3});
           },
           CL_INVALID_COPY_RANGE_QBX},
          {"wrapping start",
           [&](Flip& d) {
             d.dst_buf.origin = array({0, kHalf}), d.dst_buf.pitch = array({});
           },
           CL_INVALID_COPY_RANGE_QBX},
          {"wrapping end", [&](Flip& d) { d.dst_buf.origin = array({SIZE_MAX - 3}); }, CL_INVALID_COPY_RANGE_QBX},
      });
}

TEST_F(ImageTest, ModeAndSizeRefusals) {
  const View& image = view(12, 4);
  const cl_buf_info info = image.info();
  expectRefusals<Rotate>(
      CL_COMMAND_COPY_BUFFER_ROTATE_QBX, rotate(image, image, ROTATE_180, 2),
      {
          {"mode", [](Rotate& d) { d.mode = 3; }, CL_INVALID_COPY_MODE_QBX},
          {"pixel", [](Rotate& d) { d.pixel_size = 5; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"mode and pixel", [](Rotate& d) { d.mode = 3, d.pixel_size = 5; }, CL_INVALID_COPY_MODE_QBX},
          {"no region", [](Rotate& d) { d.src_buf.region = nullptr; }, CL_INVALID_VALUE},
          {"the largest",
           [&](Rotate& d) {
             d.src_buf = {d.src_buf.mem, array({}), array({7500, 10000, 1, 1}), array({})};
           },
           CL_INVALID_COPY_RANGE_QBX},
          {"too large",
           [&](Rotate& d) {
             d.src_buf.region = array({7501, 10000, 1, 1});
           },
           CL_INVALID_VALUE, "over max size"},
          // Slices and cubes count as well.
          {"too large in slices",
           [&](Rotate& d) {
             d.src_buf = {d.src_buf.mem, array({}), array({5000, 10000, 2, 1}), array({})};
           },
           CL_INVALID_VALUE, "over max size"},
          {"too large in cubes",
           [&](Rotate& d) {
             d.src_buf = {d.src_buf.mem, array({}), array({5000, 10000, 1, 2}), array({})};
           },
           CL_INVALID_VALUE, "over max size"},
          {"wrapping",
           [&](Rotate& d) {
             d.src_buf.region = array({size_t{1} << 63, 1, 1, 1});
           },
           CL_INVALID_VALUE, "over max size"},
      });
  expectRefusals<Swap>(CL_COMMAND_COPY_BUFFER_SWAP_QBX, {CL_COPY_CMD_DESC_SWAP_QBX, CL_DMA_EDMA, 2, kDims, info, info},
                       {
                           {"size of 0", [](Swap& d) { d.swap_size = 0; }, CL_INVALID_PIXEL_SIZE_QBX},
                           {"size of 258", [](Swap& d) { d.swap_size = 258; }, CL_INVALID_PIXEL_SIZE_QBX},
                       });
  expectRefusals<Split>(
      CL_COMMAND_COPY_BUFFER_SPLIT_QBX,
      {CL_COPY_CMD_DESC_SPLIT_QBX, CL_DMA_EDMA, SPLIT_3_CHANNELS, 6, kDims, 0, info, {info, info, info}},
      {
          {"mode", [](Split& d) { d.mode = 0x101; }, CL_INVALID_COPY_MODE_QBX},
          {"pixel", [](Split& d) { d.pixel_size = 4; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"last plane", [](Split& d) { d.dst_buf[2] = {}; }, CL_INVALID_MEM_OBJECT},
          {"two planes", [&](Split& d) { d.dst_buf[0] = {}, d.dst_buf[1].pitch = array({1}); },
           CL_INVALID_MEM_OBJECT | CL_INVALID_COPY_PITCH_QBX},
      });
  expectRefusals<Merge>(
      CL_COMMAND_COPY_BUFFER_MERGE_QBX,
      {CL_COPY_CMD_DESC_MERGE_QBX, CL_DMA_EDMA, MERGE_2_CHANNELS, 2, kDims, {info, info}, info},
      {
          {"mode", [](Merge& d) { d.mode = 3; }, CL_INVALID_COPY_MODE_QBX},
          {"pixel", [](Merge& d) { d.pixel_size = 3; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"mode and pixel", [](Merge& d) { d.mode = 3, d.pixel_size = 3; }, CL_INVALID_COPY_MODE_QBX},
          {"two faults", [&](Merge& d) { d.src_buf[1] = {}, d.dst_buf.pitch = array({1}); },
           CL_INVALID_MEM_OBJECT | CL_INVALID_COPY_PITCH_QBX},
      });
  expectRefusals<Width>(
      CL_COMMAND_COPY_BUFFER_FMTCVT_QBX, convertWidth(image, image, FMTCVT_U12_TO_U16, 1),
      {
          {"mode", [](Width& d) { d.mode = 6; }, CL_INVALID_COPY_MODE_QBX},
          {"position", [](Width& d) { d.pos_flag = 2; }, CL_INVALID_VALUE},
          {"mode and position", [](Width& d) { d.mode = 6, d.pos_flag = 2; }, CL_INVALID_COPY_MODE_QBX},
          {"10 bits", [](Width& d) { d.mode = FMTCVT_U10_TO_U16; }, CL_INVALID_VALUE, "multiple of 10"},
          {"12 bits",
           [&](Width& d) {
             d.src_buf.region = array({8, 4, 2, 2});
           },
           CL_INVALID_VALUE, "multiple of 12"},
          {"14 bits", [](Width& d) { d.mode = FMTCVT_U14_TO_U16; }, CL_INVALID_VALUE, "multiple of 14"},
          {"no region", [](Width& d) { d.src_buf.region = nullptr; }, CL_INVALID_VALUE},
      });
}

TEST_F(ImageTest, PadRefusals) {
  Pad valid{
      CL_COPY_CMD_DESC_PAD_QBX, CL_DMA_EDMA, CL_BORDER_CONSTANT, 0, 1, kDims, 1, 2, 63, 3, view(4, 4, 1, 1).info(),
      view(70, 7, 1, 1).info()};
  for (const DMAType engine : kEngines) {
    SCOPED_TRACE(engine);
    valid.dma_type = engine;
    const bool edma = engine == CL_DMA_EDMA;
    const cl_buf_info srcSlices = view(4, 4).info(), dstSlices = view(70, 7).info();
    const cl_buf_info srcCube = view(4, 4, 2, 1).info(), dstCube = view(70, 7, 2, 1).info();
    const cl_buf_info noRoomAcross = view(70, 4, 1, 1).info(), noRoomDown = view(4, 7, 1, 1).info();
    const cl_buf_info tall = view(70, 69, 1, 1).info();
    expectRefusals<Pad>(
        CL_COMMAND_COPY_BUFFER_PAD_QBX, valid,
        {
            {"mode", [](Pad& d) { d.mode = 2; }, CL_INVALID_COPY_MODE_QBX},
            {"pixel", [](Pad& d) { d.pixel_size = 3; }, CL_INVALID_PIXEL_SIZE_QBX},
            {"mode and pixel", [](Pad& d) { d.mode = 2, d.pixel_size = 3; }, CL_INVALID_COPY_MODE_QBX},
            {"no region", [](Pad& d) { d.dst_buf.region = nullptr; }, CL_INVALID_VALUE},
            {"no source region", [](Pad& d) { d.src_buf.region = nullptr; }, CL_INVALID_VALUE},
            {"width", [](Pad& d) { d.right = 4; }, CL_INVALID_VALUE, "region[0] (70) != assume_x (71)"},
            {"height", [](Pad& d) { d.top = 0; }, CL_INVALID_VALUE, "region[1] (7) != assume_y (6)"},
            {"wrapping", [](Pad& d) { d.left = 67, d.right = SIZE_MAX; }, CL_INVALID_VALUE, "assume_x"},
            {"border of 64", [](Pad& d) { d.left = 64, d.right = 2; }, edma ? CL_SUCCESS : CL_INVALID_VALUE},
            {"right border of 64", [](Pad& d) { d.left = 2, d.right = 64; }, edma ? CL_SUCCESS : CL_INVALID_VALUE,
             edma ? "" : "less than or equal to 63"},
            {"top border of 64", [&](Pad& d) { d.top = 64, d.bottom = 1, d.dst_buf = tall; },
             edma ? CL_SUCCESS : CL_INVALID_VALUE, edma ? "" : "less than or equal to 63"},
            {"bottom border of 64", [&](Pad& d) { d.bottom = 64, d.dst_buf = tall; },
             edma ? CL_SUCCESS : CL_INVALID_VALUE, edma ? "" : "less than or equal to 63"},
            {"top in one dimension", [](Pad& d) { d.num_dim = 1; }, edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"bottom in one dimension", [](Pad& d) { d.num_dim = 1, d.top = 0; }, edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"one dimension", [](Pad& d) { d.num_dim = 1, d.top = d.bottom = 0; }, CL_SUCCESS},
            {"slices", [&](Pad& d) { d.src_buf = srcSlices, d.dst_buf = dstSlices; },
             edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"slices of one cube", [&](Pad& d) { d.src_buf = srcCube, d.dst_buf = dstCube; },
             edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"slices on one side", [&](Pad& d) { d.dst_buf = dstSlices; }, edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"no dimensions", [](Pad& d) { d.num_dim = 0; }, edma ? CL_INVALID_VALUE : CL_SUCCESS},
            // Without dimensions the views are single bytes, so only the side with borders lacks room for them.
            {"no dimensions, side borders only",
             [&](Pad& d) { d.num_dim = 0, d.top = d.bottom = 0, d.dst_buf = noRoomAcross; },
             edma ? CL_INVALID_VALUE : CL_SUCCESS},
            {"no dimensions, top and bottom borders only",
             [&](Pad& d) { d.num_dim = 0, d.left = d.right = 0, d.dst_buf = noRoomDown; },
             edma ? CL_INVALID_VALUE : CL_SUCCESS},
        });
  }
}

TEST_F(ImageTest, TransposeRefusals) {
  const Buffer dram = buffer(4096);
  const Buffer l1 = buffer(4096, kInL1);
  const Buffer tcm = buffer(4096, kInTcm);
  const auto info = [&](cl_mem mem, size_t x, size_t y) {
    return cl_buf_info{mem, array({}), array({x, y, 1, 1}), array({})};
  };
  expectRefusals<Transpose>(
      CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX,
      {CL_COPY_CMD_DESC_TRANSPOSE_QBX, CL_DMA_GLSU, 1, 2, info(l1, 128, 16), info(l1, 16, 128)},
      {
          {"the EDMA", [](Transpose& d) { d.dma_type = CL_DMA_EDMA; }, CL_INVALID_VALUE,
           "Unsupported command type 8537 in EDMA"},
          {"pixel", [](Transpose& d) { d.pixel_size = 3; }, CL_INVALID_PIXEL_SIZE_QBX},
          {"pixel and no source region", [](Transpose& d) { d.pixel_size = 3, d.src_buf.region = nullptr; },
           CL_INVALID_PIXEL_SIZE_QBX},
          {"width", [&](Transpose& d) { d.src_buf = info(l1, 120, 16); }, CL_INVALID_VALUE, "multiple of 128"},
          {"height", [&](Transpose& d) { d.src_buf = info(l1, 128, 8); }, CL_INVALID_VALUE, "multiple of 16"},
          {"result's width", [&](Transpose& d) { d.dst_buf = info(l1, 32, 128); }, CL_INVALID_VALUE, "assume_x (16)"},
          {"result's height", [&](Transpose& d) { d.dst_buf = info(l1, 16, 64); }, CL_INVALID_VALUE, "assume_y (128)"},
          {"result's height in one dimension", [&](Transpose& d) { d.num_dim = 1, d.dst_buf = info(l1, 16, 64); },
           CL_SUCCESS},
          // With fewer dimensions the views do not read the empty entry, so only the size rules see it.
          {"no columns", [&](Transpose& d) { d.num_dim = 0, d.src_buf = info(l1, 0, 16); }, CL_INVALID_VALUE,
           "min x (128)"},
          {"no rows", [&](Transpose& d) { d.num_dim = 1, d.src_buf = info(l1, 128, 0); }, CL_INVALID_VALUE,
           "min y (16)"},
          // The size rules read both regions, so the views must be taken first.
          {"no source region", [](Transpose& d) { d.src_buf.region = nullptr; }, CL_INVALID_VALUE},
          {"no result region", [](Transpose& d) { d.dst_buf.region = nullptr; }, CL_INVALID_VALUE},
          {"no dimensions and no source region", [](Transpose& d) { d.num_dim = 0, d.src_buf.region = nullptr; },
           CL_INVALID_VALUE},
          {"no dimensions and no result region", [](Transpose& d) { d.num_dim = 0, d.dst_buf.region = nullptr; },
           CL_INVALID_VALUE},
          {"from TCM", [&](Transpose& d) { d.src_buf.mem = tcm; }, CL_INVALID_VALUE, "only supports DRAM to L1"},
          {"to DRAM", [&](Transpose& d) { d.dst_buf.mem = dram; }, CL_INVALID_VALUE, "only supports DRAM to L1"},
      });
}

TEST_F(ImageTest, UserDefinedCopiesAreCheckedButDoNotRunOnTheHost) {
  constexpr auto kType = CL_COMMAND_COPY_BUFFER_USERDEF_QBX;
  const cl_uint params[256] = {};
  const struct { cl_uint sources, destinations, params; } kNeeds[] = {{5, 3, 3}, {7, 4, 3}, {1, 2, 2}, {1, 3, 2}};
  for (cl_uint mode = 0; mode < std::size(kNeeds); ++mode) {
    SCOPED_TRACE(mode);
    const std::vector<cl_buf_info> views(256, view(8, 2).info());
    std::vector<cl_buf_info> brokenNinth = views;
    brokenNinth[8].mem = nullptr;
    std::vector<cl_buf_info> narrowPitch = views;
    narrowPitch[0].pitch = array({1});
    const UserDef valid{
        CL_COPY_CMD_DESC_USERDEF_QBX, mode,         ZVEC_USER_MODE_KEY, CL_DMA_EDMA,         kNeeds[mode].sources,
        kNeeds[mode].destinations,    views.data(), views.data(),       kNeeds[mode].params, params};
    expectRefusals<UserDef>(
        kType, valid,
        {
            {"mode", [](UserDef& d) { d.mode = 4; }, CL_INVALID_VALUE},
            {"key", [](UserDef& d) { ++d.key; }, CL_INVALID_VALUE, " invalid"},
            {"the GLSU", [](UserDef& d) { d.dma_type = CL_DMA_GLSU; }, CL_INVALID_VALUE},
            {"no views", [](UserDef& d) { d.dst_buf = nullptr; }, CL_INVALID_VALUE},
            // A missing port is the engine's to find; a null array of no entries is no array fault.
            {"no views and none counted", [](UserDef& d) { d.dst_buf = nullptr, d.num_dst_buffer = 0; }, CL_SUCCESS},
            {"no parameters", [](UserDef& d) { d.para = nullptr; }, CL_INVALID_VALUE},
            {"255 views", [](UserDef& d) { d.num_src_buffer = 255; }, CL_SUCCESS},
            {"256 views", [](UserDef& d) { d.num_src_buffer = 256; }, CL_INVALID_VALUE},
            // Beyond the eight that an enable mask can name, every view is still checked.
            {"a broken ninth view", [&](UserDef& d) { d.src_buf = brokenNinth.data(), d.num_src_buffer = 9; },
             CL_INVALID_MEM_OBJECT, "cl_mem is null."},
            // The sources are reported before the destinations are looked at.
            {"a broken source and destination",
             [&](UserDef& d) { d.src_buf = brokenNinth.data(), d.num_src_buffer = 9, d.dst_buf = narrowPitch.data(); },
             CL_INVALID_MEM_OBJECT},
            {"256 parameters", [](UserDef& d) { d.num_para = 256; }, CL_INVALID_VALUE},
            {"too few parameters", [](UserDef& d) { --d.num_para; }, CL_INVALID_VALUE},
        });
    UserDef missingPort = valid;
    --missingPort.num_dst_buffer;
    const zvec_host::LogCapture log;
    EXPECT_EQ(run(kType, &missingPort), CL_STANDARD_EXCEPTION_QBX);
    expectEngineFailure(kType, &valid, "user-defined");
  }
}

}  // namespace
}  // namespace zvec_test
