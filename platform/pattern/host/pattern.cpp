/*
 * Turns a Pattern into the bytes of a batch binary and back. writePattern puts out a seal without
 * length or checksum, then the sections in a fixed order, and has resealBatchBinary complete the
 * seal at the end. readPattern takes the same sections in the same order, so a change to one
 * function needs its counterpart in the other. It checks the seal first, then each section as it
 * is read, and last the indices and ranges by which the sections refer to each other.
 * PatternInstance relies on those last checks and indexes without repeating them.
 */
#include "pattern/host/pattern.h"

#include <cstring>

#include "zvec_host/batch_binary.h"
#include "zvec_util/hash.h"

namespace zvec_host {
namespace {

using zvec_common::ByteReader;
using zvec_common::ByteSpan;
using zvec_common::MalformedBytes;
using zvec_common::rangeFits;
using zvec_pattern::ArgumentInfo;
using Space = Pattern::Place::Space;

// The number is written as it lies in memory, so on a little-endian host the low byte 0x5a, 'Z',
// comes first.
constexpr uint32_t kMagic = 0x4250565a;  // "ZVPB"

// 4 + 4 + 8 + 8 = 24 bytes without padding, as Writer::write demands. The checksum leaves the seal
// out, so it can be computed before or after the other fields are set.
struct Seal {
  uint32_t magic;
  uint32_t version;
  uint64_t size;      // of the whole binary
  uint64_t checksum;  // of everything after the seal
};

// `reserved` fills the gap that would otherwise be padding before the 8-byte value; without it the
// assertion in Writer::write fails. writePattern leaves it 0.
struct ParamRecord {
  dravix_subcmd_param_type key;
  uint32_t reserved;
  uint64_t value;
};

// The name follows.
struct ArgumentRecord {
  uint32_t kind;
  uint32_t size;
  ArgumentInfo::BufferProperty bufferProperty;
  uint32_t alignment;
};

// `binary` must hold at least a Seal, or subspan has undefined behaviour. readSeal has read one by
// then, and resealBatchBinary tests the size.
uint64_t checksumOf(ByteSpan binary) {
  const ByteSpan body = binary.subspan(sizeof(Seal));
  return zvec_util::v3::genHash::genHash(reinterpret_cast<const char*>(body.data()), body.size());
}

class Writer {
 public:
  template <typename T>
  void write(const T& value) {
    // Padding bytes have no defined value. If they were copied out, equal patterns could give
    // different bytes and a different checksum.
    static_assert(std::has_unique_object_representations_v<T>);
    append(&value, sizeof value);
  }

  void writeCount(size_t count) { write(static_cast<uint32_t>(count)); }

  // A count, then the items.
  template <typename Items>
  void writeArray(const Items& items) {
    // The items go out as one block, so their layout in memory is the file format: a new or moved
    // field in Range, AddressSlot or ValueSlot changes the binary.
    static_assert(std::has_unique_object_representations_v<typename Items::value_type>);
    writeCount(items.size());
    append(items.data(), items.size() * sizeof *items.data());
  }

  std::vector<uint8_t> take() { return std::move(mBytes); }

 private:
  void append(const void* data, size_t size) {
    mBytes.resize(mBytes.size() + size);
    // With nothing to append, the index could be one past the end, and an empty container may give
    // a null pointer.
    if (size > 0) std::memcpy(&mBytes[mBytes.size() - size], data, size);
  }

  std::vector<uint8_t> mBytes;
};

void require(bool condition, const char* complaint) {
  if (!condition) throw MalformedBytes(complaint);
}

template <typename T>
std::vector<T> readArray(ByteReader& reader) {
  std::vector<T> items(reader.readCount(sizeof(T)));
  for (T& item : items) item = reader.read<T>();
  return items;
}

// Gives a view into the binary, not a copy; the buffer contents and the program stay tied to it
// this way.
ByteSpan readBytes(ByteReader& reader) { return reader.take(reader.read<uint32_t>()); }

// The version must match exactly, so an older binary is refused as well as a newer one. The
// checksum comes last, so that a cut-off file is reported by its length.
void readSeal(ByteReader& reader, ByteSpan binary) {
  const auto seal = reader.read<Seal>();
  require(seal.magic == kMagic, "it is not a batch binary");
  require(seal.version == Pattern::kVersion, "it is of another version");
  require(seal.size == binary.size(), "its length is wrong");
  require(seal.checksum == checksumOf(binary), "its checksum is wrong");
}

std::vector<ArgumentInfo> readArguments(ByteReader& reader) {
  // The fixed record is the least that an argument takes, since the length of its name varies.
  std::vector<ArgumentInfo> arguments(reader.readCount(sizeof(ArgumentRecord)));
  for (ArgumentInfo& argument : arguments) {
    const auto record = reader.read<ArgumentRecord>();
    const auto kind = static_cast<ArgumentInfo::Kind>(record.kind);
    // Relies on kSharedTcm being the highest kind. One added after it is refused until this bound
    // moves.
    require(kind <= ArgumentInfo::Kind::kSharedTcm, "an argument is of no known kind");
    const std::string_view name = reader.takeText(reader.read<uint32_t>());
    argument = {kind, std::string(name), record.size, record.bufferProperty, record.alignment};
  }
  return arguments;
}

std::vector<Pattern::DataBuffer> readDataBuffers(ByteReader& reader) {
  std::vector<Pattern::DataBuffer> buffers(reader.readCount(2 * sizeof(uint32_t)));
  for (Pattern::DataBuffer& buffer : buffers) {
    // Braces evaluate from left to right, so the size is read before the contents, as writePattern
    // wrote them.
    buffer = {reader.read<uint32_t>(), readBytes(reader)};
    // A buffer of 256 bytes comes with 256 bytes or with none; 100 are refused. PatternInstance
    // copies the contents into a block of `size` bytes and needs them to fit.
    require(buffer.contents.empty() || buffer.contents.size() == buffer.size, "a buffer is only partly there");
  }
  return buffers;
}

// A range in an argument is not measured here, because the buffer's size is known only once it is
// set; PatternInstance::resolve does that. Value arguments are refused, since their records hold
// no address.
bool isValid(const Pattern& pattern, const Pattern::Place& place, uint64_t size) {
  switch (place.space) {
    case Space::kArgument:
      return place.index < pattern.arguments.size() &&
             pattern.arguments[place.index].kind != ArgumentInfo::Kind::kValue;
    case Space::kData:
      return place.index < pattern.dataBuffers.size() &&
             rangeFits(place.offset, size, pattern.dataBuffers[place.index].size);
    case Space::kL1: return rangeFits(place.offset, size, zvec_sys::memory::L1Memory::maxSize);
    case Space::kItcm: return rangeFits(place.offset, size, zvec_sys::memory::ItcmMemory::maxSize);
  }
  // Reached when the binary holds a number that is no Space: the places are copied in raw, so the
  // enum can have any value.
  return false;
}

// Slots lie only in buffers whose contents are in the binary, which keeps the work of patching in proportion to it.
bool isInTable(const Pattern& pattern, uint32_t table, uint32_t offset, uint32_t size) {
  // Measured against the contents, not the declared size: scratch memory has no contents, so even
  // a 4-byte slot in it is refused.
  return table < pattern.dataBuffers.size() && rangeFits(offset, size, pattern.dataBuffers[table].contents.size());
}

void checkReferences(const Pattern& pattern) {
  for (const Pattern::Range& operand : pattern.operands) {
    require(isValid(pattern, operand.place, operand.size), "an operand lies outside its memory");
  }
  for (const Pattern::AddressSlot& slot : pattern.addressSlots) {
    // The size is 0 because a slot does not say how much is used behind its address. `firstBit`
    // later becomes a shift count for a 64-bit address, so a free value could be out of range.
    require(isValid(pattern, slot.target, 0) && (slot.firstBit == 0 || slot.firstBit == Pattern::AddressSlot::kBits),
            "an address is invalid");
    require(isInTable(pattern, slot.table, slot.tableOffset, sizeof(uint32_t)), "an address lies outside its table");
  }
  for (const Pattern::ValueSlot& slot : pattern.valueSlots) {
    require(slot.argument < pattern.arguments.size(), "a value belongs to no argument");
    const ArgumentInfo& argument = pattern.arguments[slot.argument];
    require(argument.kind == ArgumentInfo::Kind::kValue, "a value belongs to a buffer");
    // writeValue looks at the last source byte for the sign, so there must be one, and fills `size
    // - sourceSize` bytes, which would wrap round if the source were longer.
    require(slot.sourceSize > 0 && slot.sourceSize <= slot.size &&
                rangeFits(slot.sourceOffset, slot.sourceSize, argument.size),
            "a value lies outside its argument");
    require(isInTable(pattern, slot.table, slot.tableOffset, slot.size), "a value lies outside its table");
  }
}

}  // namespace

// Magic and version stay as they are. The seal is changed in a local copy and copied back, so the
// bytes need no alignment.
void resealBatchBinary(std::span<uint8_t> binary) {
  if (binary.size() < sizeof(Seal)) return;
  auto seal = ByteReader(binary).read<Seal>();
  seal.size = binary.size();
  seal.checksum = checksumOf(binary);
  std::memcpy(binary.data(), &seal, sizeof seal);
}

std::vector<uint8_t> writePattern(const Pattern& pattern) {
  Writer out;
  // Size and checksum are 0 here; they are known only when the rest is written.
  out.write(Seal{kMagic, Pattern::kVersion});
  out.write(pattern.deviceType);
  out.write(pattern.encoderOption);
  out.write(pattern.hseKeys);

  out.writeCount(pattern.subCmdParams.size());
  for (const auto& [key, value] : pattern.subCmdParams) out.write(ParamRecord{.key = key, .value = value});

  out.writeCount(pattern.arguments.size());
  for (const ArgumentInfo& argument : pattern.arguments) {
    out.write(ArgumentRecord{static_cast<uint32_t>(argument.kind), static_cast<uint32_t>(argument.size),
                             argument.bufferProperty, argument.alignment});
    out.writeArray(argument.name);
  }

  out.writeCount(pattern.dataBuffers.size());
  for (const Pattern::DataBuffer& buffer : pattern.dataBuffers) {
    // The size and the count of the contents are separate: 4096 bytes of scratch memory give 4096,
    // then 0.
    out.write(buffer.size);
    out.writeArray(buffer.contents);
  }

  out.writeArray(pattern.operands);
  out.writeArray(pattern.addressSlots);
  out.writeArray(pattern.valueSlots);
  out.writeArray(pattern.program);

  std::vector<uint8_t> binary = out.take();
  resealBatchBinary(binary);
  return binary;
}

Pattern readPattern(ByteSpan binary) {
  ByteReader reader(binary);
  readSeal(reader, binary);

  Pattern pattern;
  pattern.deviceType = reader.read<dravix_device_type>();
  require(pattern.deviceType == dravix_device_type::kZvec || pattern.deviceType == dravix_device_type::kEdma,
          "it is for no known engine");
  pattern.encoderOption = reader.read<uint32_t>();
  pattern.hseKeys = reader.read<zvec_pattern::PatternInfo>();
  // If a key occurs twice, the later value wins.
  for (const ParamRecord& param : readArray<ParamRecord>(reader)) pattern.subCmdParams[param.key] = param.value;
  pattern.arguments = readArguments(reader);
  pattern.dataBuffers = readDataBuffers(reader);
  pattern.operands = readArray<Pattern::Range>(reader);
  pattern.addressSlots = readArray<Pattern::AddressSlot>(reader);
  pattern.valueSlots = readArray<Pattern::ValueSlot>(reader);
  pattern.program = readBytes(reader);
  // The seal only shows that the length is right, not that the sections use up all of it.
  require(reader.remaining() == 0, "something follows its end");

  // Must follow the last section, because slots and operands refer to arguments and data buffers
  // by index.
  checkReferences(pattern);
  return pattern;
}

}  // namespace zvec_host
