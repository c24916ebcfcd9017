// Descriptors as they lie in a command buffer: an Opcode, then the structure of that name. They end up in batch
// binaries, so a change here is a change of that format.
//
// The engines' records differ more than their work does, so one descriptor may serve several records.
#pragma once

#include <array>
#include <cstdint>

#include "engine/host/descriptor_stream.h"
#include "zvec_sys/dma_desc.h"

namespace zvec_host::wire {

using zvec_sys::engine30::kMaxPlanes;
using zvec_sys::engine30::Shape;
using ColorRecord = zvec_sys::engine30::EdpaDescInfoColorCVT;

enum class Opcode : uint32_t {
  kCopyBytes = 1,
  kCopy,
  kFill,
  kMirror,
  kQuarterTurn,
  kTranspose,
  kSwap,
  kPad,
  kSplit,
  kMerge,
  kUnpack,
  kPack,
  kExpandRgb,
  kUpsampleChroma,
  kConvertColor,
  kUserDefined,
  kSemaphores,
};

using Flag = uint32_t;

// A box that begins at its operand's first byte. One that is left zeroed is empty, and names no operand.
struct Box {
  OperandIndex operand = 0;
  Shape shape;
};
using Boxes = std::array<Box, kMaxPlanes>;

// A copy without gaps, which is the commonest work by far.
struct CopyBytes {
  static constexpr Opcode kOpcode = Opcode::kCopyBytes;
  OperandIndex src, dst;
};

struct Copy {
  static constexpr Opcode kOpcode = Opcode::kCopy;
  Box src, dst;
};

struct Fill {
  static constexpr Opcode kOpcode = Opcode::kFill;
  Box dst;
  uint32_t patternSize, pattern;
};

// A flip; both at once are a half turn.
struct Mirror {
  static constexpr Opcode kOpcode = Opcode::kMirror;
  Box src, dst;
  uint32_t pixelSize;
  Flag reversePixels, reverseRows;
};

struct QuarterTurn {
  static constexpr Opcode kOpcode = Opcode::kQuarterTurn;
  Box src, dst;
  uint32_t pixelSize;
  Flag clockwise;
};

struct Transpose {
  static constexpr Opcode kOpcode = Opcode::kTranspose;
  Box src, dst;
  uint32_t pixelSize;
};

struct Swap {
  static constexpr Opcode kOpcode = Opcode::kSwap;
  Box src, dst;
  uint32_t elementSize;
};

struct Pad {
  static constexpr Opcode kOpcode = Opcode::kPad;
  Box src, dst;
  uint32_t pixelSize;
  uint32_t top, bottom, left, right;
  Flag replicate;
  uint32_t constant;
};

struct Split {
  static constexpr Opcode kOpcode = Opcode::kSplit;
  Box src;
  Boxes dst;  // by channel
  uint32_t channels, channelSize, channelMask;
};

struct Merge {
  static constexpr Opcode kOpcode = Opcode::kMerge;
  Boxes src;
  Box dst;
  uint32_t channels, channelSize;
};

// Between a stream of elements of `bits` bits and 16-bit words.
template <Opcode kDirection>
struct Repack {
  static constexpr Opcode kOpcode = kDirection;
  Box src, dst;
  uint32_t bits;
  Flag inHighBits;
};
using Unpack = Repack<Opcode::kUnpack>;
using Pack = Repack<Opcode::kPack>;

// From three bytes or 5-6-5 bits to three bytes, with or without a fourth for alpha.
struct ExpandRgb {
  static constexpr Opcode kOpcode = Opcode::kExpandRgb;
  Box src, dst;
  Flag from565, withAlpha, alphaLast;
  uint32_t alpha;
};

// The luma boxes are empty when only the chroma is wanted.
struct UpsampleChroma {
  static constexpr Opcode kOpcode = Opcode::kUpsampleChroma;
  Box srcLuma, srcChroma, dstLuma, dstChroma;
  Flag vFirst;
};

struct ConvertColor {
  static constexpr Opcode kOpcode = Opcode::kConvertColor;
  struct Image {
    ColorRecord::PlaneKind planeKind;
    ColorRecord::Format format;
    Boxes planes;
  };
  ColorRecord::ConvertType type;
  Image src, dst;
  uint32_t alpha;
  ColorRecord::Coefficients coefficients;
};

// Followed by `count` ids of 32 bits.
struct Semaphores {
  static constexpr Opcode kOpcode = Opcode::kSemaphores;
  Flag wake;
  uint32_t count;
};

}  // namespace zvec_host::wire
