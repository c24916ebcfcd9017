/*
 * Runs one descriptor from a byte stream against a port that supplies memory and semaphores.
 * runDescriptor reads the code, which decides the type of the bytes that follow, so a code and its
 * type must match what the records wrote. Descriptors with shapes go through readAndRun to the
 * overload of dma::run for their type; plain byte copies and semaphores are handled here. An
 * unknown code or a user-defined copy ends in a Violation.
 */
#include <cstring>

#include "engine/host/dma/operations.h"
#include "zvec_common/text.h"

namespace zvec_host {
namespace {

using zvec_common::ByteReader;

void copyBytes(const wire::CopyBytes& copy, DescriptorPort& port) {
  const std::span<uint8_t> src = port.operand(copy.src);
  const std::span<uint8_t> dst = port.operand(copy.dst);
  // The source sets the length, and a larger destination keeps its remaining bytes.
  if (dst.size() < src.size()) throw Violation("the destination is too small");
  // memmove allows the two operands to overlap. An empty span may have a null pointer, which
  // memmove must not be given even for zero bytes.
  if (!src.empty()) std::memmove(dst.data(), src.data(), src.size());
}

void signalSemaphores(ByteReader& stream, DescriptorPort& port) {
  const auto semaphores = stream.read<wire::Semaphores>();
  dma::requireInRange(semaphores.count, 0, zvec_sys::engine30::EdpaDescInfoHse::kMaxIds, "number of semaphores");
  // The ids get a reader of their own, so the loop ends after exactly count of them and the stream
  // is left at the next descriptor.
  ByteReader ids(stream.take(semaphores.count * sizeof(uint32_t)));
  while (ids.remaining() != 0) {
    const auto id = ids.read<uint32_t>();
    semaphores.wake != 0 ? port.wakeSemaphore(id) : port.waitSemaphore(id);
  }
}

template <typename Descriptor>
void readAndRun(ByteReader& stream, DescriptorPort& port) {
  dma::Operands operands(port);
  dma::run(stream.read<Descriptor>(), operands);
}

}  // namespace

void runDescriptor(ByteReader& stream, DescriptorPort& port) {
  using wire::Opcode;
  const auto opcode = stream.read<Opcode>();
  // The code comes from raw bytes and may equal none of the enumerators; it then falls through to
  // the throw below.
  switch (opcode) {
    case Opcode::kCopyBytes: return copyBytes(stream.read<wire::CopyBytes>(), port);
    case Opcode::kCopy: return readAndRun<wire::Copy>(stream, port);
    case Opcode::kFill: return readAndRun<wire::Fill>(stream, port);
    case Opcode::kMirror: return readAndRun<wire::Mirror>(stream, port);
    case Opcode::kQuarterTurn: return readAndRun<wire::QuarterTurn>(stream, port);
    case Opcode::kTranspose: return readAndRun<wire::Transpose>(stream, port);
    case Opcode::kSwap: return readAndRun<wire::Swap>(stream, port);
    case Opcode::kPad: return readAndRun<wire::Pad>(stream, port);
    case Opcode::kSplit: return readAndRun<wire::Split>(stream, port);
    case Opcode::kMerge: return readAndRun<wire::Merge>(stream, port);
    case Opcode::kUnpack: return readAndRun<wire::Unpack>(stream, port);
    case Opcode::kPack: return readAndRun<wire::Pack>(stream, port);
    case Opcode::kExpandRgb: return readAndRun<wire::ExpandRgb>(stream, port);
    case Opcode::kUpsampleChroma: return readAndRun<wire::UpsampleChroma>(stream, port);
    case Opcode::kConvertColor: return readAndRun<wire::ConvertColor>(stream, port);
    case Opcode::kUserDefined: throw Violation("user-defined copies have no meaning on the host");
    case Opcode::kSemaphores: return signalSemaphores(stream, port);
  }
  throw Violation(zvec_common::concat("unknown descriptor code ", static_cast<uint32_t>(opcode)));
}

}  // namespace zvec_host
