// The copy engines' records: their memory members, and the descriptor that each becomes. Whether a descriptor's shapes
// fit each other is decided when it is run, since that has to be done for those from batch binaries anyway.
#include <algorithm>
#include <span>

#include "engine/host/dma/wire.h"
#include "zvec_host/kernel.h"
#include "zvec_sys/dma_desc.h"

namespace zvec_sys::engine30 {
namespace {

namespace wire = zvec_host::wire;
using zvec_common::Checked;
using zvec_host::Violation;

constexpr const char* kSource = "source";
constexpr const char* kDestination = "destination";

// As long as the longest lists here need, those of the user-defined record with 7 sources and 4
// destinations. listPlanes indexes them without a check, so a larger record needs more names.
constexpr std::string_view kSourceNames[] = {"src0", "src1", "src2", "src3", "src4", "src5", "src6"};
constexpr std::string_view kDestinationNames[] = {"dst0", "dst1", "dst2", "dst3"};

template <typename Destinations, typename Sources>
MemRefMap listPlanes(Destinations&& destinations, Sources&& sources) {
  // The map points into the record itself, so it must not outlive the record. A single block
  // passed as a span of one is named dst0 or src0, not dst or src.
  MemRefMap refs;
  for (size_t i = 0; i < destinations.size(); ++i) refs.push_back({kDestinationNames[i], &destinations[i].memory});
  for (size_t i = 0; i < sources.size(); ++i) refs.push_back({kSourceNames[i], &sources[i].memory});
  return refs;
}

Checked extentOf(const Shape& shape) {
  // Without this, a size of 0 would wrap around when 1 is subtracted below.
  if (std::count(shape.size.begin(), shape.size.end(), 0) != 0) return 0;
  Checked extent = shape.size[0];
  // Counts up to the end of the last row, not to the end of its pitch: 4 rows of 100 bytes with a
  // pitch of 128 take 100 + 3 * 128 = 484.
  for (size_t i = 0; i < shape.pitch.size(); ++i) extent += Checked(shape.size[i + 1] - 1) * shape.pitch[i];
  return extent;
}

bool hasGaps(const Shape& shape) {
  uint64_t packed = shape.size[0];
  for (size_t i = 0; i < shape.pitch.size(); ++i) {
    // The pitch of a dimension with one entry is never stepped over, so its value does not matter.
    // For 4 rows of 100 bytes the row pitch must be 100, and with several slices the next pitch
    // must be 400.
    if (shape.size[i + 1] > 1 && shape.pitch[i] != packed) return true;
    packed *= shape.size[i + 1];
  }
  return false;
}

// A single slice.
Shape plane(Checked width, Checked rows, uint32_t pitch) {
  // Callers compute sizes as Checked, so a sum or product beyond 32 bits is refused here instead
  // of wrapping to a small image.
  if (!width.fitsIn(UINT32_MAX) || !rows.fitsIn(UINT32_MAX)) throw Violation("the image is too large");
  return {{static_cast<uint32_t>(width.value()), static_cast<uint32_t>(rows.value()), 1, 1}, {pitch, 0, 0}};
}

wire::Box addBox(DescSink& sink, const ZvecMem& memory, uint64_t offset, const Shape& shape, const char* role) {
  // The operand covers just the bytes that the shape spans, and the box keeps the shape beside it
  // for the run.
  return {sink.addOperand(memory, offset, extentOf(shape), role), shape};
}

wire::Box addBox(DescSink& sink, const Place& place, const Shape& shape, const char* role) {
  return addBox(sink, place.memory, place.offset, shape, role);
}

// A block is both a place and a shape, hence it is passed twice.
wire::Box addSource(DescSink& sink, const BufferBlock& block) { return addBox(sink, block, block, kSource); }
wire::Box addDestination(DescSink& sink, const BufferBlock& block) { return addBox(sink, block, block, kDestination); }

// A plane that is not in use has no size.
wire::Boxes addPlanes(DescSink& sink, const Planes& planes, const char* role) {
  wire::Boxes boxes;
  for (size_t i = 0; i < planes.size(); ++i) {
    // A box keeps the index of its plane, so skipping one does not renumber those after it. The
    // first size alone decides whether a plane is in use.
    if (planes[i].size[0] != 0) boxes[i] = addBox(sink, planes[i], planes[i], role);
  }
  return boxes;
}

template <typename Descriptor>
void emit(DescSink& sink, const Descriptor& descriptor) {
  // runDescriptor reads the code first and picks the type to read from it, so the order of these
  // two writes is fixed.
  sink.write(Descriptor::kOpcode);
  sink.write(descriptor);
}

void emitCopy(DescSink& sink, const wire::Box& src, const wire::Box& dst) {
  // Two gapless shapes of the same size are one run of bytes each, so the shapes can be dropped.
  // Unequal sizes stay a Copy, whose fit is examined when it runs.
  if (src.shape.size != dst.shape.size || hasGaps(src.shape) || hasGaps(dst.shape)) {
    return emit(sink, wire::Copy{src, dst});
  }
  emit(sink, wire::CopyBytes{src.operand, dst.operand});
}

void emitSemaphores(DescSink& sink, const EdpaDescInfoHse& record, bool wake) {
  // This keeps the span below within the array of ids.
  if (record.count > record.ids.size()) throw Violation("a record has too many semaphores");
  emit(sink, wire::Semaphores{wake, record.count});
  // The ids follow the descriptor as loose words, and the reader uses the count to know how many
  // to take.
  for (const uint32_t id : std::span(record.ids).first(record.count)) sink.write(id);
}

// The destination's shape counts words. The rows that are written are as many as the source has, and a pitch wide.
void emitPrivatePreload(DescSink& sink, const GlsuDescInfoCopy& record) {
  // Each word is repeated for every lane of the vector unit.
  if (record.borders.right + 1 != zvec_host::KernelCall::kLanes) throw Violation("a private preload misses lanes");
  // The pitch serves as both the width and the pitch of the rows, so they are written without
  // gaps.
  const uint32_t rowSize = record.dstShape.pitch[0];
  const Shape rows = plane(rowSize, record.srcShape.size[1], rowSize);
  // Replicating to the right repeats the last element of each source row. The border counts
  // elements in the record but bytes in the descriptor, hence the product.
  emit(sink, wire::Pad{.src = addBox(sink, record.srcMemory, record.srcOffset, record.srcShape, kSource),
                       .dst = addBox(sink, record.dstMemory, record.dstOffset, rows, kDestination),
                       .pixelSize = record.elementSize,
                       .right = record.borders.right * record.elementSize,
                       .replicate = true});
}

// The values start at two channels: 0 means 2, and 2 means 4.
uint32_t countOf(ChannelCount type) { return static_cast<uint32_t>(type) + 2; }

}  // namespace

MemRefMap EdpaDescInfoOneToOne::getMemRefMap() { return {{"dst", &dst.memory}, {"src", &src.memory}}; }

void EdpaDescInfoType0::fillDesc(DescSink& sink) const {
  if (mode == Mode::kFill) {
    // A fill has no source memory, but walks the shape of its source.
    if (src.size != dst.size || src.pitch != dst.pitch) throw Violation("a fill's shape is not its destination's");
    return emit(sink, wire::Fill{addDestination(sink, dst), sizeof fillPattern, fillPattern});
  }
  // The source is added in a statement of its own because the order in which function arguments
  // are evaluated is not fixed. Inside braces, as in the other records, it runs from left to
  // right.
  const wire::Box from = addSource(sink, src);
  emitCopy(sink, from, addDestination(sink, dst));
}

void EdpaDescInfoType1::fillDesc(DescSink& sink) const {
  emit(sink, wire::ExpandRgb{addSource(sink, src), addDestination(sink, dst), /*from565=*/false, /*withAlpha=*/true,
                             alphaLast, static_cast<uint32_t>(alpha)});
}

void EdpaDescInfo565To888::fillDesc(DescSink& sink) const {
  // alphaLast and alpha are passed on even for a destination without alpha, where the run writes
  // no alpha byte.
  emit(sink, wire::ExpandRgb{addSource(sink, src), addDestination(sink, dst), /*from565=*/true, dstIsRgba, alphaLast,
                             static_cast<uint32_t>(alpha)});
}

MemRefMap EdpaDescInfoYuv420To444::getMemRefMap() {
  return {
      {"dst0", &dstLuma.memory}, {"dst1", &dstChroma.memory}, {"src0", &srcLuma.memory}, {"src1", &srcChroma.memory}};
}

void EdpaDescInfoYuv420To444::fillDesc(DescSink& sink) const {
  // The record's height counts chroma rows, and the luma has twice as many. A width of 64 and a
  // height of 16 give chroma that grows from 64 x 16 to 128 x 32 bytes, and luma of 64 x 32.
  const Checked fullHeight = Checked(height) * 2;
  wire::UpsampleChroma descriptor{.vFirst = srcIsNv21};
  descriptor.srcChroma = addBox(sink, srcChroma, plane(width, height, srcPitch), kSource);
  descriptor.dstChroma = addBox(sink, dstChroma, plane(Checked(width) * 2, fullHeight, dstPitch), kDestination);
  // Without luma, both of its boxes keep their default state and no operand is added for them.
  if (withLuma) {
    descriptor.srcLuma = addBox(sink, srcLuma, plane(width, fullHeight, srcPitch), kSource);
    // The destination's pitch is given for chroma, whose rows are twice as wide as those of luma.
    descriptor.dstLuma = addBox(sink, dstLuma, plane(width, fullHeight, dstPitch / 2), kDestination);
  }
  emit(sink, descriptor);
}

MemRefMap EdpaDescInfoColorCVT::getMemRefMap() { return listPlanes(dst.planes, src.planes); }

void EdpaDescInfoColorCVT::fillDesc(DescSink& sink) const {
  emit(sink, wire::ConvertColor{convertType,
                                {src.planeKind, src.format, addPlanes(sink, src.planes, kSource)},
                                {dst.planeKind, dst.format, addPlanes(sink, dst.planes, kDestination)},
                                alpha,
                                coefficients});
}

void EdpaDescInfoFlip::fillDesc(DescSink& sink) const {
  // Exactly one of the two direction flags is set.
  emit(sink, wire::Mirror{addSource(sink, src), addDestination(sink, dst), pixelSize, !vertical, vertical});
}

void EdpaDescInfoRotate::fillDesc(DescSink& sink) const {
  const wire::Box from = addSource(sink, src);
  const wire::Box to = addDestination(sink, dst);
  // A half turn equals mirroring both ways: the first pixel of the first row becomes the last of
  // the last row. Any type other than this and kClockwise is emitted as a turn the other way.
  if (type == Type::kHalfTurn) return emit(sink, wire::Mirror{from, to, pixelSize, true, true});
  emit(sink, wire::QuarterTurn{from, to, pixelSize, type == Type::kClockwise});
}

void EdpaDescInfoSwap::fillDesc(DescSink& sink) const {
  emit(sink, wire::Swap{addSource(sink, src), addDestination(sink, dst), swapSize});
}

void EdpaDescInfoUnpack::fillDesc(DescSink& sink) const {
  // Indexed by the record's type, so type 1 means 10 bits. The call to at() throws for a type past
  // the end instead of reading beyond the table.
  constexpr std::array<uint32_t, 4> kBits{8, 10, 12, 14};
  emit(sink,
       wire::Unpack{addSource(sink, src), addDestination(sink, dst), kBits.at(static_cast<size_t>(type)), toHighBits});
}

void EdpaDescInfoPack::fillDesc(DescSink& sink) const {
  constexpr std::array<uint32_t, 2> kBits{10, 12};
  emit(sink,
       wire::Pack{addSource(sink, src), addDestination(sink, dst), kBits.at(static_cast<size_t>(type)), !fromLowBits});
}

MemRefMap EdpaDescInfoMerge::getMemRefMap() { return listPlanes(std::span(&dst, 1), src); }

void EdpaDescInfoMerge::fillDesc(DescSink& sink) const {
  // Here pixelSize is the size of one channel, whereas a split's record gives that of the whole
  // pixel.
  emit(sink, wire::Merge{addPlanes(sink, src, kSource), addDestination(sink, dst), countOf(type), pixelSize});
}

MemRefMap EdpaDescInfoSplit::getMemRefMap() { return listPlanes(dst, std::span(&src, 1)); }

void EdpaDescInfoSplit::fillDesc(DescSink& sink) const {
  // The whole pixel is divided among its channels: 6 bytes and 3 channels give 2 each. A quotient
  // of 0 is refused when the split runs.
  wire::Split descriptor{addSource(sink, src), {}, countOf(type), pixelSize / countOf(type), dstEnableMask};
  size_t slot = 0;
  for (size_t channel = 0; channel < kMaxPlanes; ++channel) {
    // The record lists only the wanted planes, without holes, while the descriptor is indexed by
    // channel. With the mask 0b101, dst[0] goes to channel 0 and dst[1] to channel 2.
    if ((dstEnableMask >> channel & 1) != 0) descriptor.dst[channel] = addDestination(sink, dst[slot++]);
  }
  emit(sink, descriptor);
}

MemRefMap EdpaDescInfoPad::getMemRefMap() { return {{"dst", &dst.memory}, {"src", &src.memory}}; }

void EdpaDescInfoPad::fillDesc(DescSink& sink) const {
  // left and right are bytes, like the width: 2 + 10 + 4 makes rows of 16 bytes. top and bottom
  // count rows.
  const Shape padded = plane(Checked(left) + width + right, Checked(top) + height + bottom, dstPitch);
  emit(sink,
       wire::Pad{addBox(sink, src, plane(width, height, srcPitch), kSource), addBox(sink, dst, padded, kDestination),
                 pixelSize, top, bottom, left, right, replicate, constant});
}

template <size_t kSources, size_t kDestinations, size_t kParams>
MemRefMap EdpaDescInfoUserDef<kSources, kDestinations, kParams>::getMemRefMap() {
  return listPlanes(dst, src);
}

template <size_t kSources, size_t kDestinations, size_t kParams>
void EdpaDescInfoUserDef<kSources, kDestinations, kParams>::fillDesc(DescSink& sink) const {
  // Only the code is written, without operands, so such a record can be built but is refused once
  // runDescriptor meets it.
  sink.write(wire::Opcode::kUserDefined);
}

// The member bodies exist only in this source file, so each combination used elsewhere has to be
// instantiated here, or it will not link.
template struct EdpaDescInfoUserDef<5, 3, 3>;
template struct EdpaDescInfoUserDef<7, 4, 3>;
template struct EdpaDescInfoUserDef<1, 2, 2>;
template struct EdpaDescInfoUserDef<1, 3, 2>;

void EdpaDescInfoHseWait::fillDesc(DescSink& sink) const { emitSemaphores(sink, *this, /*wake=*/false); }

void EdpaDescInfoHseWake::fillDesc(DescSink& sink) const { emitSemaphores(sink, *this, /*wake=*/true); }

MemRefMap GlsuDescInfoCopy::getMemRefMap() { return {{"dst", &dstMemory}, {"src", &srcMemory}}; }

void GlsuDescInfoCopy::fillDesc(DescSink& sink) const {
  if (elementSize == 0) throw Violation("a GLSU record has no element size");
  // A private preload is recognised by the absence of both flags.
  const bool isPrivatePreload = !dataFlagA && !preloadFlag;
  // The run-time plans its preloads, and one that moves nothing is a mistake in the plan.
  const auto isEmpty = [](const Shape& shape) { return std::ranges::find(shape.size, 0u) != shape.size.end(); };
  if ((preloadFlag || isPrivatePreload) && (isEmpty(srcShape) || isEmpty(dstShape))) {
    throw Violation("a preload moves nothing");
  }
  // This has to come before the destination's box is made, since that shape counts words here and
  // would give a wrong extent.
  if (isPrivatePreload) return emitPrivatePreload(sink, *this);
  const wire::Box to = addBox(sink, dstMemory, dstOffset, dstShape, kDestination);
  // A fill returns before the source is added, so its source memory and shape are not used.
  if (opKind == OpKind::kFill) return emit(sink, wire::Fill{to, elementSize, fillValue});

  const wire::Box from = addBox(sink, srcMemory, srcOffset, srcShape, kSource);
  if (opKind == OpKind::kTranspose) return emit(sink, wire::Transpose{from, to, elementSize});
  const auto [top, bottom, left, right] = borders;
  // With no border on any side a pad would be a plain copy, which emitCopy may shorten further to
  // a run of bytes.
  if ((top | bottom | left | right) == 0) return emitCopy(sink, from, to);
  // A border without the constant flag repeats the edge pixels, and fillValue then has no effect.
  emit(sink, wire::Pad{from, to, elementSize, top, bottom, left, right, !constantFlag, fillValue});
}

}  // namespace zvec_sys::engine30
