/*
 * Gives a Pattern its memory in a session and puts real addresses and values where the pattern has
 * places. create() allocates the command and data buffers and applies once. After that, store()
 * only keeps the bytes of an argument, and apply() writes what is stored into the operand table
 * and the data buffers, so it must follow the last store() before a run. Indices and offsets from
 * the pattern are used unchecked, because readPattern has verified them.
 */
#include "pattern/host/pattern_instance.h"

#include <algorithm>
#include <cstring>

#include "engine/host/address_map.h"
#include "engine/host/command_format.h"
#include "zvec_common/text.h"
#include "zvec_sys/session.h"

namespace zvec_pattern {
namespace {

using zvec_common::ByteSpan;
using zvec_common::Checked;
using zvec_host::bytesOf;
using zvec_host::DriverInfo;
using zvec_host::Operand;
using zvec_host::Pattern;
using Space = Pattern::Place::Space;

// A block of `size` bytes that begins with `contents`, or null.
ZvecMem makeBuffer(Session& session, const std::string& name, Checked size, ByteSpan contents = {}) {
  // Guards the cast below: a size beyond 32 bits would be cut to a smaller block than the caller
  // needs.
  if (!size.fitsIn(UINT32_MAX)) return nullptr;
  ZvecMem memory = session.memAlloc(static_cast<uint32_t>(size.value()), zvec_sys::memory::DramMemory::defaultMemAlign,
                                    name, zvec_sys::memory::MemProperty::kUncached, /*cpuMapped=*/true);
  // `contents` must not be longer than `size`. Bytes behind it are not set here.
  if (memory) std::copy(contents.begin(), contents.end(), bytesOf(*memory).begin());
  return memory;
}

}  // namespace

std::shared_ptr<PatternInstance> PatternInstance::create(const Pattern& pattern, Session& session,
                                                         const std::string& name) {
  auto instance = std::make_shared<PatternInstance>(pattern);
  if (!instance->allocate(session, name)) return nullptr;
  // Done even before any argument is set, so that addresses in data buffers, L1 and ITCM are in
  // place for a pattern without arguments too.
  instance->apply();
  return instance;
}

bool PatternInstance::allocate(Session& session, const std::string& name) {
  const DriverInfo header{.operandCount = static_cast<uint32_t>(mPattern.operands.size())};
  // Room for one address range per data buffer and per argument: three and two make five.
  const Checked regions = Checked(mPattern.dataBuffers.size()) + mPattern.arguments.size();
  // Only the header is copied in now; apply() writes the operands behind it.
  mDriverInfo = makeBuffer(session, name, Checked(header.operandCount) * sizeof(Operand) + sizeof header,
                           {reinterpret_cast<const uint8_t*>(&header), sizeof header});
  mProgram = makeBuffer(session, name, mPattern.program.size(), mPattern.program);
  mMpuBuffer = makeBuffer(session, name, regions * sizeof(zvec_host::AddressRange));
  if (!mDriverInfo || !mProgram || !mMpuBuffer) return false;

  return std::all_of(mPattern.dataBuffers.begin(), mPattern.dataBuffers.end(), [&](const Pattern::DataBuffer& buffer) {
    // Appended in the pattern's order, so a data buffer has the same index in both lists. The
    // first failure stops the loop, and create() drops the instance.
    return mDataBuffers.emplace_back(makeBuffer(session, name, buffer.size, buffer.contents)) != nullptr;
  });
}

void PatternInstance::store(uint32_t id, ByteSpan record) {
  if (id >= mRecords.size()) return;
  const ArgumentInfo& argument = mPattern.arguments[id];
  // A value must have exactly the declared size, every other kind exactly that of a BufferRecord.
  // A refused record leaves the earlier one in place.
  if (record.size() != (argument.kind == ArgumentInfo::Kind::kValue ? argument.size : sizeof(BufferRecord))) return;
  mRecords[id].assign(record.begin(), record.end());
}

// Can be repeated after any store(). The violation starts empty each time, so one that a new
// buffer has cured disappears from the header.
void PatternInstance::apply() {
  std::string violation;
  uint8_t* operandTable = bytesOf(*mDriverInfo).data() + sizeof(DriverInfo);
  for (const Pattern::Range& range : mPattern.operands) {
    const Operand operand{resolve(range.place, range.size, violation), range.size};
    std::memcpy(operandTable, &operand, sizeof operand);
    operandTable += sizeof operand;
  }
  for (const Pattern::AddressSlot& slot : mPattern.addressSlots) {
    // A kernel may be given no buffer, and then sees the address 0.
    const uint64_t address = memoryOf(slot.target).deviceAddress != 0 ? resolve(slot.target, 0, violation) : 0;
    // The address 0x123456000 gives 0x23456000 for firstBit 0 and 1 for firstBit 32.
    const auto half = static_cast<uint32_t>(address >> slot.firstBit);
    std::memcpy(tableBytes(slot.table, slot.tableOffset), &half, sizeof half);
  }
  for (const Pattern::ValueSlot& slot : mPattern.valueSlots) writeValue(slot);
  // Last, because both loops over addresses can find a violation.
  zvec_host::changeDriverInfo(mDriverInfo, [&](DriverInfo& header) { header.violation.assign(violation); });
}

BufferRecord PatternInstance::memoryOf(const Pattern::Place& place) const {
  switch (place.space) {
    case Space::kL1: return {0, zvec_host::kL1Range.base, zvec_host::kL1Range.size};
    case Space::kItcm: return {0, zvec_host::kItcmRange.base, zvec_host::kItcmRange.size};
    case Space::kData: return {0, mDataBuffers[place.index]->getPA(), mDataBuffers[place.index]->getSize()};
    case Space::kArgument: break;
  }
  const std::vector<uint8_t>& record = mRecords[place.index];
  // An argument that is not set yet counts as an empty record.
  return record.empty() ? BufferRecord{} : zvec_common::ByteReader(record).read<BufferRecord>();
}

// The address of a range. Only one in an argument can fail to fit; that gives 0, and the first such sets `violation`.
uint64_t PatternInstance::resolve(const Pattern::Place& place, uint64_t size, std::string& violation) const {
  const BufferRecord memory = memoryOf(place);
  if (zvec_common::rangeFits(place.offset, size, memory.size)) return memory.deviceAddress + place.offset;
  if (violation.empty()) {
    // For a buffer of 64 bytes, a range of 32 from offset 48 does not fit, and the text says that
    // 80 are needed. The sum is taken in 64 bits, so it does not wrap.
    violation = zvec_common::concat("argument ", place.index, " has ", memory.size, " bytes, and the batch needs ",
                                    place.offset + size);
  }
  return 0;
}

void PatternInstance::writeValue(const Pattern::ValueSlot& slot) {
  constexpr uint8_t kSignBit = 0x80;
  const std::vector<uint8_t>& value = mRecords[slot.argument];
  // A value that was never set leaves the table as the binary had it, which is its default.
  if (value.empty()) return;
  const ByteSpan source = ByteSpan(value).subspan(slot.sourceOffset, slot.sourceSize);
  uint8_t* rest = std::copy(source.begin(), source.end(), tableBytes(slot.table, slot.tableOffset));
  // The last source byte is the highest on a little-endian machine. The signed byte 0xfe widened
  // to four becomes fe ff ff ff, still -2; unsigned it becomes fe 00 00 00, or 254.
  const bool negative = slot.isSigned != 0 && (source.back() & kSignBit) != 0;
  std::fill_n(rest, slot.size - source.size(), negative ? UINT8_MAX : 0);
}

uint8_t* PatternInstance::tableBytes(uint32_t table, uint32_t offset) {
  return bytesOf(*mDataBuffers[table]).data() + offset;
}

}  // namespace zvec_pattern
