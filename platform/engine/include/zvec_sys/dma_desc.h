// The records that describe work for the two copy engines: Edpa... for the EDMA, Glsu... for the GLSU.
//
// The run-time makes them, writes their fields, shares them between tasks and changes them in place. The engine reads
// them while it fills a command buffer and keeps nothing. None has a lock. Widths, pitches and offsets are bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "zvec_sys/memory.h"

namespace zvec_sys::engine30 {

// The command buffer that is being filled. Only the engine has one.
class DescSink;

// One memory member of a record.
struct MemRef {
  std::string_view name;
  ZvecMem* slot;
};
using MemRefMap = std::vector<MemRef>;

class DmaDescInfo {
 public:
  DmaDescInfo(const DmaDescInfo&) = delete;
  DmaDescInfo& operator=(const DmaDescInfo&) = delete;
  virtual ~DmaDescInfo() = default;

  // Every memory member, empty or not, in the order of their names. The slots live as long as the record.
  virtual MemRefMap getMemRefMap() = 0;
  // Throws when a memory that the work needs is missing, or a range does not lie in its memory.
  virtual void fillDesc(DescSink& sink) const = 0;

 protected:
  DmaDescInfo() = default;
};

// Records that one engine carries out in order.
class DmaTaskInfo {
 public:
  void addDescInfo(std::shared_ptr<DmaDescInfo> desc) { mDescs.push_back(std::move(desc)); }
  size_t getDescNum() const { return mDescs.size(); }
  const std::vector<std::shared_ptr<DmaDescInfo>>& getDescInfos() const { return mDescs; }

 private:
  std::vector<std::shared_ptr<DmaDescInfo>> mDescs;
};

struct Shape {
  std::array<uint32_t, 4> size{};   // row width, rows, slices, cubes
  std::array<uint32_t, 3> pitch{};  // row, slice, cube
};

struct Place {
  ZvecMem memory;
  uint64_t offset = 0;
};

// One buffer of an EDMA record.
struct BufferBlock : Place, Shape {};

inline constexpr size_t kMaxPlanes = 4;
using Planes = std::array<BufferBlock, kMaxPlanes>;

// What the EDMA records with one source and one destination share.
struct EdpaDescInfoOneToOne : DmaDescInfo {
  MemRefMap getMemRefMap() final;

  BufferBlock src;
  BufferBlock dst;
};

// A copy, or a fill, which has no source memory.
struct EdpaDescInfoType0 final : EdpaDescInfoOneToOne {
  enum class Mode : uint32_t { kCopy = 0, kFill = 1 };
  void fillDesc(DescSink& sink) const override;

  Mode mode = Mode::kCopy;
  uint32_t fillPattern = 0;
};

// Adds an alpha channel to pixels of three bytes.
struct EdpaDescInfoType1 final : EdpaDescInfoOneToOne {
  void fillDesc(DescSink& sink) const override;

  bool alphaLast = false;
  int32_t alpha = 0;
};

struct EdpaDescInfo565To888 final : EdpaDescInfoOneToOne {
  void fillDesc(DescSink& sink) const override;

  bool dstIsRgba = false;
  bool alphaLast = false;
  int32_t alpha = 0;
};

// Semi-planar 4:2:0 to semi-planar 4:4:4, of one slice. The luma pitch is the chroma pitch in the source, and half of
// it in the destination.
struct EdpaDescInfoYuv420To444 final : DmaDescInfo {
  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  bool srcIsNv21 = false;
  bool withLuma = false;
  uint32_t width = 0;  // of the source's chroma plane, like the height
  uint32_t height = 0;
  uint32_t srcPitch = 0;  // of the chroma planes
  uint32_t dstPitch = 0;
  Place srcLuma;
  Place srcChroma;
  Place dstLuma;
  Place dstChroma;
};

// Conversions between YUV and RGB.
struct EdpaDescInfoColorCVT final : DmaDescInfo {
  enum class ConvertType : uint32_t {
    kYuv420ToRgba = 0,
    kYuv422ToRgba = 1,
    kRgbToYuv420 = 2,
    kRgbaToYuv420 = 3,
    kYuv420ToRgb = 4,
    kYuv444ToRgb16 = 5,
    kYuv444ToRgb = 6,
    kRgbToYuv444_16 = 7,
    kRgbToYuv444 = 8,
  };
  enum class PlaneKind : uint32_t { kInterleaved = 0, kPlanar = 1, kSemiPlanar = 2 };
  enum class Format : uint32_t {
    kAyuv = 0,
    kNv12 = 1,
    kNv21 = 2,
    kYuyv = 3,
    kYvyu = 4,
    kRgba = 6,
    kArgb = 7,
    kBgra = 8,
    kAbgr = 9,
    kRgb = 10,  // interleaved or planar
    kBgr = 11,
    kPlanarYuv420 = 12,
    kPlanarYuv444 = 14,
  };
  struct Image {
    PlaneKind planeKind = PlaneKind::kInterleaved;
    Format format = Format::kAyuv;
    Planes planes;
  };
  using Coefficients = std::array<uint16_t, 12>;

  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  ConvertType convertType = ConvertType::kYuv420ToRgba;
  Image src;
  Image dst;
  uint16_t alpha = 0;
  Coefficients coefficients{};  // all zero for the standard matrix
};

struct EdpaDescInfoFlip final : EdpaDescInfoOneToOne {
  void fillDesc(DescSink& sink) const override;

  bool vertical = false;
  uint8_t pixelSize = 0;
};

struct EdpaDescInfoRotate final : EdpaDescInfoOneToOne {
  enum class Type : uint32_t { kClockwise = 0, kHalfTurn = 1, kCounterclockwise = 2 };
  void fillDesc(DescSink& sink) const override;

  Type type = Type::kClockwise;
  uint8_t pixelSize = 0;
};

struct EdpaDescInfoSwap final : EdpaDescInfoOneToOne {
  void fillDesc(DescSink& sink) const override;

  uint8_t swapSize = 0;
};

// Packed elements to 16-bit words, and back. Note that the two position flags have opposite senses.
struct EdpaDescInfoUnpack final : EdpaDescInfoOneToOne {
  enum class Type : uint32_t { kFrom8 = 0, kFrom10 = 1, kFrom12 = 2, kFrom14 = 3 };
  void fillDesc(DescSink& sink) const override;

  Type type = Type::kFrom8;
  bool toHighBits = false;
};

struct EdpaDescInfoPack final : EdpaDescInfoOneToOne {
  enum class Type : uint32_t { kTo10 = 0, kTo12 = 1 };
  void fillDesc(DescSink& sink) const override;

  Type type = Type::kTo10;
  bool fromLowBits = false;
};

enum class ChannelCount : uint32_t { kTwo = 0, kThree = 1, kFour = 2 };

struct EdpaDescInfoMerge final : DmaDescInfo {
  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  ChannelCount type = ChannelCount::kTwo;
  Planes src;
  BufferBlock dst;
  uint8_t pixelSize = 0;  // of one channel
};

struct EdpaDescInfoSplit final : DmaDescInfo {
  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  ChannelCount type = ChannelCount::kTwo;
  BufferBlock src;
  Planes dst;  // the enabled channels take the first slots, in their order
  uint8_t dstEnableMask = 0;
  uint8_t pixelSize = 0;  // of all channels together
};

// Copies one slice into the middle of a border.
struct EdpaDescInfoPad final : DmaDescInfo {
  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  bool replicate = false;
  uint8_t pixelSize = 0;
  uint32_t width = 0;  // of the source, like the height
  uint32_t height = 0;
  uint32_t left = 0;
  uint32_t right = 0;
  uint32_t top = 0;
  uint32_t bottom = 0;
  uint32_t srcPitch = 0;
  uint32_t srcSliceRows = 0;  // the slice pitch, in rows
  uint32_t dstPitch = 0;
  uint32_t dstSliceRows = 0;
  uint32_t constant = 0;
  Place src;
  Place dst;
};

// One buffer of a user-defined record.
struct Port : Place {
  uint32_t pitch = 0;
};

template <size_t kSources, size_t kDestinations, size_t kParams>
struct EdpaDescInfoUserDef : DmaDescInfo {
  MemRefMap getMemRefMap() final;
  void fillDesc(DescSink& sink) const final;

  std::array<Port, kSources> src;
  std::array<Port, kDestinations> dst;
  std::array<uint32_t, kParams> params{};
};
struct EdpaDescInfoKirvoPre4ch final : EdpaDescInfoUserDef<5, 3, 3> {};
struct EdpaDescInfoKirvoPre8ch final : EdpaDescInfoUserDef<7, 4, 3> {};
struct EdpaDescInfoKirvoPost2p final : EdpaDescInfoUserDef<1, 2, 2> {};
struct EdpaDescInfoKirvoPost3p final : EdpaDescInfoUserDef<1, 3, 2> {};

// The hardware semaphores that the EDMA waits for, or wakes, between two records: the first `count` ids.
struct EdpaDescInfoHse : DmaDescInfo {
  static constexpr size_t kMaxIds = 32;
  static constexpr uint32_t kNoId = 255;

  MemRefMap getMemRefMap() final { return {}; }

  uint32_t count = 0;
  std::array<uint32_t, kMaxIds> ids{};
};

struct EdpaDescInfoHseWait final : EdpaDescInfoHse {
  EdpaDescInfoHseWait() { ids = {kNoId, kNoId, kNoId, kNoId}; }
  void fillDesc(DescSink& sink) const override;
};

struct EdpaDescInfoHseWake final : EdpaDescInfoHse {
  EdpaDescInfoHseWake() { ids = {kNoId}; }
  void fillDesc(DescSink& sink) const override;
};

// Every piece of work of the GLSU. A pad is a copy with borders.
struct GlsuDescInfoCopy final : DmaDescInfo {
  enum class OpKind : uint64_t { kCopy = 0, kFill = 1, kTranspose = 2 };
  struct GlsuShape : Shape {
    uint32_t total = 0;  // the pitch of a whole box
  };
  struct Borders {
    uint8_t top = 0;
    uint8_t bottom = 0;
    uint8_t left = 0;
    uint8_t right = 0;
  };

  MemRefMap getMemRefMap() override;
  void fillDesc(DescSink& sink) const override;

  bool configFlag = false;
  bool dataFlagA = true;  // both are clear in the preloads of a kernel
  bool dataFlagB = true;
  ZvecMem srcMemory;
  ZvecMem dstMemory;
  uint32_t srcOffset = 0;
  uint32_t dstOffset = 0;
  uint32_t elementSize = 0;
  GlsuShape srcShape;
  GlsuShape dstShape;
  bool constantFlag = false;  // the borders hold fillValue; otherwise they repeat the edge
  uint32_t fillValue = 0;
  Borders borders;
  OpKind opKind = OpKind::kCopy;
  bool preloadFlag = false;  // set in every preload but that of private memory, which is spread over the lanes
};

}  // namespace zvec_sys::engine30
