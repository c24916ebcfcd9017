// Plain, rectangular and 4-D copies and fills, on both engines and the CPU.
#include <set>

#include "ops/copy_fixture.h"

namespace zvec_test {
namespace {

using testing::HasSubstr;

constexpr size_t kHuge = SIZE_MAX - 3;

// A buffer with its model, and two ways to name its bytes: the buffer itself, and a window.
struct Memory {
  static constexpr size_t kSize = 8192;

  Memory(cl_context context, Random& random, bool onHostPtr) : model(random.bytes(kSize)), hostBytes(model) {
    whole = makeBuffer(context, kSize, onHostPtr ? CL_MEM_USE_HOST_PTR : CL_MEM_COPY_HOST_PTR, hostBytes.data());
  }

  Bytes model;
  Bytes hostBytes;
  Buffer whole;
};

struct Target {
  Target(Memory& memory, Random& random, bool window) : model(memory.model), base(window ? random.below(40) : 0) {
    if (window) sub = makeSubBuffer(memory.whole, base, Memory::kSize - base, CL_MEM_BYPASS_ALIGN_CHECK_QBX);
    mem = window ? sub : memory.whole;
  }

  size_t at(size_t x, size_t y, size_t slice) const { return base + box.offset(x, y, slice); }

  Bytes& model;
  size_t base;
  Buffer sub;
  cl_mem mem;
  Box box;
  std::array<size_t, 3> givenPitch{};
};

class CopyFillTest : public CopyTest {
 protected:
  Coords randomRegion(size_t dimensions, size_t widthUnit = 1) {
    Coords region{mRandom.between(1, dimensions == 1 ? 60 : 6) * widthUnit, 1, 1, 1};
    for (size_t d = 1; d < dimensions; ++d) region[d] = mRandom.between(1, 3);
    return region;
  }

  // Compact pitches, left out or not, multiples of the pitch below, and odd ones.
  void place(Target& target, const Coords& region, size_t dimensions) {
    target.box = {{mRandom.below(dimensions == 1 ? 80 : 8)}, region};
    size_t below = 1;
    for (size_t d = 0; d < 3; ++d) {
      const bool compact = d + 1 >= dimensions || mRandom.oneIn(3);
      below = target.box.pitch[d] = below * region[d] + (compact ? 0 : mRandom.oneIn(2) ? below : mRandom.below(7));
      target.givenPitch[d] = compact && (d + 1 >= dimensions || mRandom.oneIn(2)) ? 0 : below;
      if (d + 1 < dimensions) target.box.origin[d + 1] = mRandom.below(2);
    }
  }

  cl_int copy(DMAType engine, size_t dimensions, const Target& src, const Target& dst) {
    if (dimensions == 1) {
      const cl_copy_buffer_desc_qbx desc{CL_COPY_CMD_DESC_COPY_BUF_QBX,
                                         engine,
                                         src.mem,
                                         dst.mem,
                                         src.box.origin[0],
                                         dst.box.origin[0],
                                         src.box.width()};
      return run(CL_COMMAND_COPY_BUFFER, &desc);
    }
    const bool is4D = dimensions == 4;
    // The rectangular form must read neither a fourth entry nor a cube pitch.
    const auto entries = [&](Coords coords) {
      return array({coords[0], coords[1], coords[2], is4D ? coords[3] : kHuge});
    };
    const cl_copy_buffer_4D_desc_qbx desc{
        cl_uint(is4D ? CL_COPY_CMD_DESC_COPY_BUF_4D_QBX : CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX),
        engine,
        src.mem,
        dst.mem,
        entries(src.box.origin),
        entries(dst.box.origin),
        entries(src.box.region),
        src.givenPitch[0],
        src.givenPitch[1],
        dst.givenPitch[0],
        dst.givenPitch[1],
        is4D ? src.givenPitch[2] : 1,
        is4D ? dst.givenPitch[2] : 1};
    return run(is4D ? CL_COMMAND_COPY_BUFFER_4D_QBX : CL_COMMAND_COPY_BUFFER_RECT, &desc);
  }

  cl_int fill(DMAType engine, size_t dimensions, const Target& dst, const Bytes& pattern) {
    if (dimensions == 1) {
      const cl_fill_buffer_desc_qbx desc{CL_COPY_CMD_DESC_FILL_QBX, engine,         dst.mem,       dst.box.origin[0],
                                         dst.box.width(),           pattern.data(), pattern.size()};
      return run(CL_COMMAND_FILL_BUFFER, &desc);
    }
    const cl_fill_buffer_4D_desc_qbx desc{CL_COPY_CMD_DESC_FILL_4D_QBX,
                                          engine,
                                          dst.mem,
                                          dst.box.origin.data(),
                                          dst.box.region.data(),
                                          dst.givenPitch[0],
                                          dst.givenPitch[1],
                                          dst.givenPitch[2],
                                          pattern.data(),
                                          pattern.size()};
    return run(CL_COMMAND_FILL_BUFFER_4D_QBX, &desc);
  }

  static bool shareBytes(const Target& a, const Target& b) {
    std::set<size_t> bytes;
    for (const Target* side : {&a, &b}) {
      forEachIn(side->box, side->box.width(), [&](size_t x, size_t y, size_t z) { bytes.insert(side->at(x, y, z)); });
    }
    return bytes.size() < 2 * a.box.width() * a.box.rows() * a.box.slices();
  }

  static void modelCopy(const Target& src, Target& dst) {
    forEachIn(src.box, src.box.width(),
              [&](size_t x, size_t y, size_t z) { dst.model.at(dst.at(x, y, z)) = src.model.at(src.at(x, y, z)); });
  }

  static constexpr size_t kDimensions[] = {1, 3, 4};
  zvec_host::LogCapture mLog;
};

TEST_F(CopyFillTest, CopiesBetweenBuffersMatchTheModel) {
  for (int round = 0; round < 300 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    Memory from(mContext, mRandom, mRandom.oneIn(5));
    Memory to(mContext, mRandom, mRandom.oneIn(5));
    Target src(from, mRandom, mRandom.oneIn(2));
    Target dst(to, mRandom, mRandom.oneIn(2));
    const size_t dimensions = mRandom.pick(kDimensions);
    place(src, randomRegion(dimensions), dimensions);
    place(dst, src.box.region, dimensions);

    EXPECT_CL(copy(mRandom.pick(kEngines), dimensions, src, dst));
    modelCopy(src, dst);
    EXPECT_TRUE(sameBytes(read(from.whole), from.model));
    EXPECT_TRUE(sameBytes(read(to.whole), to.model));
  }
}

TEST_F(CopyFillTest, CopiesWithinOneMemoryAreRefusedWhenTheyShareAByte) {
  int copied = 0;
  for (int round = 0; round < 1000 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    Memory memory(mContext, mRandom, mRandom.oneIn(5));
    const bool siblings = mRandom.oneIn(2);
    Target src(memory, mRandom, siblings);
    Target dst(memory, mRandom, siblings);
    const size_t dimensions = mRandom.pick(kDimensions);
    place(src, randomRegion(dimensions), dimensions);
    place(dst, src.box.region, dimensions);
    if (!siblings) std::tie(dst.box.pitch, dst.givenPitch) = std::tie(src.box.pitch, src.givenPitch);

    const cl_int result = copy(mRandom.pick(kEngines), dimensions, src, dst);
    const auto& pitch = src.box.pitch;
    // Only boxes on one regular grid may be refused for interleaving.
    const bool onAGrid = !siblings && dimensions > 1 && pitch[1] % pitch[0] == 0 && pitch[2] % pitch[1] == 0;
    if (shareBytes(src, dst)) {
      EXPECT_EQ(result, CL_MEM_COPY_OVERLAP);
    } else if (!onAGrid || result != CL_MEM_COPY_OVERLAP) {
      EXPECT_CL(result);
      modelCopy(src, dst);
      ++copied;
    }
    EXPECT_TRUE(sameBytes(read(memory.whole), memory.model));
  }
  EXPECT_GT(copied, 300);
}

TEST_F(CopyFillTest, BoxesSideBySideInOneBufferDoNotOverlap) {
  View& image = view(4, 3, 2, 1, /*rowPitch=*/8);
  const auto copyTo = [&](const Coords& to, size_t rowPitch, size_t slicePitch, const Coords& region) {
    const cl_copy_buffer_4D_desc_qbx desc{CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX,
                                          CL_DMA_EDMA,
                                          image.mem,
                                          image.mem,
                                          array({}),
                                          array(to),
                                          array(region),
                                          rowPitch,
                                          slicePitch,
                                          rowPitch,
                                          slicePitch};
    return record(CL_COMMAND_COPY_BUFFER_RECT, &desc);
  };
  EXPECT_CL(copyTo({4, 0, 0}, 8, 32, {4, 3, 2}));
  EXPECT_CL(copyTo({0, 2, 0}, 8, 32, {8, 2, 2}));
  EXPECT_EQ(copyTo({3, 0, 0}, 8, 32, {4, 3, 2}), CL_MEM_COPY_OVERLAP);
  // These are apart within a row, but the slices are not a whole number of rows apart.
  EXPECT_EQ(copyTo({2, 1, 0}, 4, 6, {2, 1, 2}), CL_MEM_COPY_OVERLAP);
  // The same where the cubes are not a whole number of slices apart: byte 10 is in the source's second cube and in the
  // destination's first.
  const cl_copy_buffer_4D_desc_qbx cubes{CL_COPY_CMD_DESC_COPY_BUF_4D_QBX,
                                         CL_DMA_EDMA,
                                         image.mem,
                                         image.mem,
                                         array({}),
                                         array({2, 2, 0, 0}),
                                         array({2, 1, 1, 2}),
                                         4,
                                         8,
                                         4,
                                         8,
                                         9,
                                         9};
  EXPECT_EQ(record(CL_COMMAND_COPY_BUFFER_4D_QBX, &cubes), CL_MEM_COPY_OVERLAP);
}

TEST_F(CopyFillTest, FillsMatchTheModel) {
  for (int round = 0; round < 400 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    const bool onHostPtr = mRandom.oneIn(5);
    Memory memory(mContext, mRandom, onHostPtr);
    Target dst(memory, mRandom, mRandom.oneIn(2));
    const DMAType engine = mRandom.pick(kEngines);
    const size_t dimensions = mRandom.oneIn(2) ? 1 : 4;
    const Bytes pattern = mRandom.bytes(1 << mRandom.below(mRandom.oneIn(2) ? 3 : dimensions == 1 ? 8 : 5));
    place(dst,
          randomRegion(dimensions, mRandom.oneIn(3) ? 3 : std::min<size_t>(pattern.size(), dimensions == 1 ? 128 : 8)),
          dimensions);
    const size_t whole = dst.box.width() / pattern.size() * pattern.size();

    const bool onGlsu = engine == CL_DMA_GLSU && !onHostPtr && pattern.size() <= 4;
    if (onGlsu && whole != dst.box.width()) {
      EXPECT_EQ(fill(engine, dimensions, dst, pattern), CL_INVALID_VALUE);
    } else {
      EXPECT_CL(fill(engine, dimensions, dst, pattern));
      forEachIn(dst.box, whole,
                [&](size_t x, size_t y, size_t z) { dst.model.at(dst.at(x, y, z)) = pattern[x % pattern.size()]; });
    }
    EXPECT_TRUE(sameBytes(read(memory.whole), memory.model));
  }
}

TEST_F(CopyFillTest, LongAndEmptyFills) {
  for (const size_t patternSize : {4, 128}) {
    // A size that ends in part of a pattern shows that the fill asks for the EDMA, since the GLSU refuses it.
    for (const size_t size : {0, 100'000, 100'002}) {
      Bytes model = mRandom.bytes(100'200);
      const Buffer target = bufferWith(model);
      const Bytes pattern = mRandom.bytes(patternSize);
      EXPECT_CL(clEnqueueFillBuffer(mQueue, target, pattern.data(), patternSize, 3, size, 0, nullptr, nullptr));
      for (size_t i = 0; i < size / patternSize * patternSize; ++i) model[3 + i] = pattern[i % patternSize];
      EXPECT_TRUE(sameBytes(read(target), model)) << patternSize << " " << size;
    }
  }
}

// The CPU cannot reach on-chip memory, so such a buffer shows who was given the work.
TEST_F(CopyFillTest, TheCpuTakesOnlyWhatTheEngineCannot) {
  const Buffer onChip = buffer(256, kInL1);
  const Bytes pattern(8);
  for (const DMAType engine : kEngines) {
    for (const size_t size : {1, 2, 4, 8}) {
      const cl_fill_buffer_desc_qbx desc{CL_COPY_CMD_DESC_FILL_QBX, engine, onChip, 0, 64, pattern.data(), size};
      const bool onEngine = engine == CL_DMA_EDMA ? size == 4 : size <= 4;
      EXPECT_EQ(record(CL_COMMAND_FILL_BUFFER, &desc), onEngine ? CL_SUCCESS : CL_INVALID_VALUE)
          << engine << " " << size;
    }
    Memory host(mContext, mRandom, /*onHostPtr=*/true);
    // A host pointer on either side sends every kind of copy to the CPU.
    for (const auto& [from, to] : {std::pair<cl_mem, cl_mem>{host.whole, onChip}, {onChip, host.whole}}) {
      const cl_copy_buffer_desc_qbx desc{CL_COPY_CMD_DESC_COPY_BUF_QBX, engine, from, to, 0, 0, 64};
      EXPECT_EQ(record(CL_COMMAND_COPY_BUFFER, &desc), CL_INVALID_MEM_OBJECT) << engine;
      for (const bool is4D : {false, true}) {
        const cl_copy_buffer_4D_desc_qbx box{
            cl_uint(is4D ? CL_COPY_CMD_DESC_COPY_BUF_4D_QBX : CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX),
            engine,
            from,
            to,
            array({}),
            array({}),
            array({16, 2, 2, 1})};
        EXPECT_EQ(record(is4D ? CL_COMMAND_COPY_BUFFER_4D_QBX : CL_COMMAND_COPY_BUFFER_RECT, &box),
                  CL_INVALID_MEM_OBJECT)
            << engine << " " << is4D;
      }
    }
    // The GLSU would refuse rows that end in part of a pattern; the CPU fills what fits.
    const cl_fill_buffer_4D_desc_qbx fill{
        CL_COPY_CMD_DESC_FILL_4D_QBX, engine, host.whole, array({}), array({6, 2, 1, 1}), 0, 0, 0, pattern.data(), 4};
    EXPECT_CL(record(CL_COMMAND_FILL_BUFFER_4D_QBX, &fill)) << engine;
  }
}

TEST_F(CopyFillTest, CopyRefusals) {
  using D = cl_copy_buffer_desc_qbx;
  const Context otherContext = makeContext();
  const Buffer foreign = makeBuffer(otherContext, 100);
  const Buffer src = buffer(100);
  const Buffer dst = buffer(100);
  const D valid{CL_COPY_CMD_DESC_COPY_BUF_QBX, CL_DMA_EDMA, src, dst, 60, 60, 40};
  expectRefusals<D>(
      CL_COMMAND_COPY_BUFFER, valid,
      {
          {"no engine", [](D& d) { d.dma_type = 3; }, CL_INVALID_VALUE, "Device 0 is not attach!!"},
          {"null", [](D& d) { d.src_buf = nullptr; }, CL_INVALID_MEM_OBJECT},
          {"foreign", [&](D& d) { d.dst_buf = foreign; }, CL_INVALID_CONTEXT},
          {"foreign and bogus", [&](D& d) { d.src_buf = foreign, d.dst_buf = bogus<cl_mem>(); }, CL_INVALID_MEM_OBJECT},
          {"bogus and foreign", [&](D& d) { d.src_buf = bogus<cl_mem>(), d.dst_buf = foreign; }, CL_INVALID_MEM_OBJECT},
          {"past the source", [](D& d) { ++d.src_buf_offset; }, CL_INVALID_VALUE,
           "Src buffer: buffer offset(61) + copy size(40))"},
          {"wrapping", [](D& d) { d.dst_buf_offset = kHuge; }, CL_INVALID_VALUE, "Dst buffer"},
          // A range beyond the buffer is reported before its overlap with the source.
          {"overlapping and past the end", [&](D& d) { d.dst_buf = src, d.dst_buf_offset = 61; }, CL_INVALID_VALUE,
           "Dst buffer"},
          {"empty", [](D& d) { d.size = 0; }, CL_INVALID_VALUE, "copy size cannot be 0"},
      });
  EXPECT_EQ(record(CL_COMMAND_WRITE_BUFFER_RECT, &valid), CL_INVALID_VALUE);
  EXPECT_THAT(mLog.text(), HasSubstr("Unknown command type 0x1202"));
}

TEST_F(CopyFillTest, BoxCopyRefusals) {
  using D = cl_copy_buffer_4D_desc_qbx;
  const Buffer src = buffer(128);
  const Buffer dst = buffer(128);
  constexpr size_t kHalf = size_t{1} << 63;
  const D valid{CL_COPY_CMD_DESC_COPY_BUF_4D_QBX, CL_DMA_GLSU, src, dst, array({}), array({}), array({16, 2, 2, 2})};
  expectRefusals<D>(
      CL_COMMAND_COPY_BUFFER_4D_QBX, valid,
      {
          {"no engine", [](D& d) { d.dma_type = 0; }, CL_INVALID_VALUE, "Device 0 is not attach!!"},
          {"the other form", [](D& d) { d.cmd_desc_type = CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX; }, CL_INVALID_VALUE},
          {"no origin", [](D& d) { d.dst_buf_offset = nullptr; }, CL_INVALID_VALUE},
          {"no region", [](D& d) { d.region = nullptr; }, CL_INVALID_VALUE},
          {"empty",
           [&](D& d) {
             d.region = array({16, 2, 2, 0});
           },
           CL_INVALID_VALUE, "region[n] cannot be 0"},
          {"empty and bogus",
           [&](D& d) {
             d.region = array({16, 2, 0, 2}), d.src_buf = bogus<cl_mem>();
           },
           CL_INVALID_VALUE, "region[n] cannot be 0"},
          {"row pitch", [](D& d) { d.src_buf_row_pitch = 15; }, CL_INVALID_COPY_PITCH_QBX, "curDimPitch=15"},
          {"slice pitch", [](D& d) { d.dst_buf_slice_pitch = 31; }, CL_INVALID_COPY_PITCH_QBX},
          {"cube pitch", [](D& d) { d.dst_buf_cube_pitch = 63; }, CL_INVALID_COPY_PITCH_QBX},
          {"wrapping pitch", [](D& d) { d.src_buf_row_pitch = kHalf; }, CL_INVALID_COPY_PITCH_QBX},
          {"past the end", [](D& d) { d.dst_buf_cube_pitch = 65; }, CL_INVALID_VALUE, "Dst buffer"},
          {"wrapping start",
           [&](D& d) {
             d.src_buf_offset = array({0, kHalf, 0, 0});
           },
           CL_INVALID_VALUE, "Src buffer"},
          {"wrapping extent",
           [&](D& d) {
             d.region = array({16, 2, 2, kHalf + 1});
           },
           CL_INVALID_VALUE, "Src buffer"},
          {"two pitches in one buffer",
           [&](D& d) {
             d.dst_buf = src, d.region = array({4, 2, 1, 1}), d.dst_buf_row_pitch = 8;
           },
           CL_INVALID_VALUE, "src_pitch should equal to dst_pitch"},
      });
}

TEST_F(CopyFillTest, FillRefusals) {
  const Buffer target = buffer(128);
  const Bytes pattern(256);
  using D = cl_fill_buffer_desc_qbx;
  expectRefusals<D>(
      CL_COMMAND_FILL_BUFFER, {CL_COPY_CMD_DESC_FILL_QBX, CL_DMA_GLSU, target, 28, 100, pattern.data(), 4},
      {
          {"bogus", [](D& d) { d.buf = bogus<cl_mem>(); }, CL_INVALID_MEM_OBJECT},
          {"bogus without a pattern", [](D& d) { d.buf = bogus<cl_mem>(), d.pattern = nullptr; },
           CL_INVALID_MEM_OBJECT},
          {"no pattern", [](D& d) { d.pattern = nullptr; }, CL_INVALID_VALUE, "Invalid pattern or pattern_size"},
          {"pattern of 0", [](D& d) { d.pattern_size = 0; }, CL_INVALID_VALUE, "Invalid pattern"},
          {"pattern of 3", [](D& d) { d.pattern_size = 3; }, CL_INVALID_VALUE, "Invalid pattern"},
          {"pattern of 256", [](D& d) { d.pattern_size = 256; }, CL_INVALID_VALUE, "Invalid pattern"},
          {"past the end", [](D& d) { ++d.buf_offset; }, CL_INVALID_VALUE, "Fill data size > buffer size"},
          {"wrapping", [](D& d) { d.buf_offset = kHuge; }, CL_INVALID_VALUE, "Fill data size > buffer size"},
          {"broken pattern", [](D& d) { d.size = 98; }, CL_INVALID_VALUE, "(size % pattern_size) != 0"},
      });
  using B = cl_fill_buffer_4D_desc_qbx;
  expectRefusals<B>(
      CL_COMMAND_FILL_BUFFER_4D_QBX,
      {CL_COPY_CMD_DESC_FILL_4D_QBX, CL_DMA_EDMA, target, array({}), array({16, 2, 2, 2}), 0, 0, 0, pattern.data(), 4},
      {
          {"bogus without a pattern", [](B& d) { d.buf = bogus<cl_mem>(), d.pattern = nullptr; },
           CL_INVALID_MEM_OBJECT},
          {"no region", [](B& d) { d.buf_size = nullptr; }, CL_INVALID_VALUE},
          {"empty",
           [&](B& d) {
             d.buf_size = array({16, 0, 2, 2});
           },
           CL_INVALID_VALUE, "region[n] cannot be 0"},
          {"pattern of 32", [](B& d) { d.pattern_size = 32; }, CL_SUCCESS},
          {"pattern of 64", [](B& d) { d.pattern_size = 64; }, CL_INVALID_VALUE, "Invalid pattern"},
          {"pitch", [](B& d) { d.buf_slice_pitch = 31; }, CL_INVALID_COPY_PITCH_QBX},
          // The GLSU's rule for whole patterns comes before the front end's code, once the region was taken.
          {"pitch and broken pattern on the GLSU",
           [&](B& d) {
             d.dma_type = CL_DMA_GLSU, d.buf_size = array({6, 2, 2, 2}), d.buf_row_pitch = 5;
           },
           CL_INVALID_VALUE, "(region[0] % pattern_size) != 0"},
          {"wrapping", [&](B& d) { d.buf_offset = array({kHuge}); }, CL_INVALID_VALUE, "> buffer size(128)"},
      });
}

}  // namespace
}  // namespace zvec_test
