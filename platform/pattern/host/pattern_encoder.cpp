/*
 * Builds a batch binary from what a SubCmdInfo records about one subcommand. encodeBinary lets an
 * Extractor fill a Pattern and passes it to writePattern. The Extractor first numbers the data
 * buffers and the arguments and notes in mPlaces where each memory went; then it looks up the
 * operands and address slots there, which turns device addresses into an index and an offset.
 * Whatever does not fit throws, and encodeBinary turns that into an error code.
 */
#include "zvec_pattern/pattern_encoder.h"

#include <cerrno>
#include <unordered_map>

#include "engine/host/address_map.h"
#include "engine/host/command_format.h"
#include "pattern/host/pattern.h"
#include "zvec_common/text.h"
#include "zvec_host/log.h"

namespace {

using zvec_common::concat;
using zvec_host::bytesOf;
using zvec_host::Pattern;
using zvec_host::Violation;
using zvec_pattern::ArgumentInfo;
using zvec_sys::memory::Memory;
using zvec_sys::memory::MemoryKind;
using Space = Pattern::Place::Space;

// No memory is larger than 32 bits can say.
uint32_t narrow(uint64_t size) { return static_cast<uint32_t>(size); }

// Replaces every device address of a subcommand by a place in one of its memories.
class Extractor {
 public:
  // The pattern refers to the subcommand's buffers and to this object.
  Extractor(const SubCmdInfo& info, Pattern& pattern) : mInfo(info), mPattern(pattern) {}

  // The order matters. Value slots need the indices of their tables, so the data buffers come
  // first; operands and address slots need every memory numbered. It also fixes the argument ids:
  // two buffers, three values and one TCM block get 0 to 1, 2 to 4, and 5.
  void extract() {
    addDataBuffers();
    addBufferArguments();
    addValueArguments();
    for (const ZvecMem& memory : mInfo.normalTcmBuffers) addArgument(*memory, ArgumentInfo::Kind::kTcm);
    for (const ZvecMem& memory : mInfo.sharedTcmBuffers) addArgument(*memory, ArgumentInfo::Kind::kSharedTcm);
    addOperands();
    addAddressSlots();
    // A view of the command buffer, so the pattern must be written out while that buffer exists.
    mPattern.program = bytesOf(*mInfo.cmdBuffers.at(zvec_host::kProgramBuffer));
  }

 private:
  void addDataBuffers() {
    for (const ZvecMem& memory : mInfo.embeddedBuffers) addDataBuffer(*memory, bytesOf(*memory));
    for (const ZvecMem& memory : mInfo.allocateOnlyBuffers) addDataBuffer(*memory, {});
    // Copied, because the addresses in them are wiped.
    for (const ZvecMem& memory : mInfo.pooledBuffers) {
      // References to elements of an unordered_map survive rehashing, so the view stored in the
      // pattern stays good while further tables are added.
      std::vector<uint8_t>& copy = mTables[memory.get()];
      copy.assign(bytesOf(*memory).begin(), bytesOf(*memory).end());
      addDataBuffer(*memory, copy);
    }
  }

  void addDataBuffer(const Memory& memory, zvec_common::ByteSpan contents) {
    // The index is the count before the push below. emplace keeps an earlier entry, so a memory
    // listed twice keeps its first place.
    mPlaces.emplace(&memory, Pattern::Place{Space::kData, narrow(mPattern.dataBuffers.size())});
    mPattern.dataBuffers.push_back({narrow(memory.getSize()), contents});
  }

  void addBufferArguments() {
    constexpr uint32_t kLongAddressBits = 64;
    std::unordered_map<const Memory*, const SubCmdInfo::MemInfo*> constraints;
    for (const SubCmdInfo::MemInfo& entry : mInfo.memInfos) constraints.emplace(entry.memory.get(), &entry);
    for (const ZvecMem& memory : mInfo.inputOutputBuffers) {
      // A buffer without a MemInfo makes at() throw, and the encoding fails. If there are several,
      // the first one counts.
      const SubCmdInfo::MemInfo& constraint = *constraints.at(memory.get());
      // Any width other than 64 bits makes it a short address.
      const auto width = constraint.addrBits == kLongAddressBits ? ArgumentInfo::BufferProperty::kLongAddress
                                                                 : ArgumentInfo::BufferProperty::kShortAddress;
      addArgument(*memory, ArgumentInfo::Kind::kBuffer, width, constraint.memAttr);
    }
  }

  void addArgument(const Memory& memory, ArgumentInfo::Kind kind, ArgumentInfo::BufferProperty property = {},
                   uint32_t alignment = 0) {
    mPlaces.emplace(&memory, Pattern::Place{Space::kArgument, narrow(mPattern.arguments.size())});
    mPattern.arguments.push_back({kind, memory.getName(), memory.getSize(), property, alignment});
  }

  void addValueArguments() {
    for (const SubCmdInfo::ArgInfo& value : mInfo.argInfos) {
      for (const SubCmdInfo::ArgCopyInfo& copy : value.copies) {
        // Cuts the source off at the bytes that count. With usedSize 4, a copy of 8 bytes from
        // offset 0 gets sourceSize 4, and writeValue widens it to 8.
        const uint64_t sourceSize = std::min(copy.size, value.usedSize - copy.sourceOffset);
        // A copy from offset 4 of the same argument has no source left. readPattern would refuse
        // such a slot, and the table keeps the bytes it already has.
        if (sourceSize == 0) continue;
        // The argument is pushed only after its slots, so the present count is the id it will get.
        mPattern.valueSlots.push_back({narrow(mPattern.arguments.size()), narrow(copy.sourceOffset), narrow(sourceSize),
                                       value.isSigned, indexOfTable(copy.table), copy.tableOffset, narrow(copy.size)});
      }
      mPattern.arguments.push_back({ArgumentInfo::Kind::kValue, value.name, value.size});
    }
  }

  void addOperands() {
    zvec_common::ByteReader table(bytesOf(*mInfo.cmdBuffers.at(zvec_host::kDriverInfoBuffer)));
    table.seek(sizeof(zvec_host::DriverInfo));
    // Entry i of referencedMemories belongs to operand i, so both are walked in step; the operands
    // start right behind the DriverInfo.
    for (const Memory* memory : mInfo.referencedMemories) {
      const auto operand = table.read<zvec_host::Operand>();
      mPattern.operands.push_back({placeOf(*memory, operand.address), narrow(operand.size)});
    }
  }

  void addAddressSlots() {
    for (const SubCmdInfo::AddrInfo& slot : mInfo.addrInfos) {
      // PatternInstance::apply writes whole 32-bit words. A 64-bit address therefore needs two
      // records, with firstBit 0 and 32.
      if (slot.slotBit != 0 || slot.bitCount != Pattern::AddressSlot::kBits) {
        throw Violation("an address slot is not a whole word");
      }
      // The target may be a window, so its offset is made an address first; placeOf then measures
      // from the start of the buffer that has a number.
      mPattern.addressSlots.push_back({placeOf(*slot.target, slot.target->getPA() + slot.targetOffset), slot.firstBit,
                                       indexOfTable(slot.table), slot.tableOffset});
      std::vector<uint8_t>& table = mTables.at(slot.table.get());
      // Keeps addresses of this run out of the binary; apply() fills the word in again. at()
      // throws if the slot reaches past the table.
      for (size_t i = 0; i < sizeof(uint32_t); ++i) table.at(slot.tableOffset + i) = 0;
    }
  }

  // Only pooled buffers are in mTables, so a slot in any other memory is refused.
  uint32_t indexOfTable(const ZvecMem& table) const {
    if (!mTables.contains(table.get())) throw Violation("an argument table does not belong to the subcommand");
    return mPlaces.at(table.get()).index;
  }

  // `address` lies in `memory`, which is one of the subcommand's memories or a window of one.
  Pattern::Place placeOf(const Memory& memory, uint64_t address) const {
    // L1 and ITCM have fixed address ranges, so the offset from the base says it all and the index
    // stays 0.
    if (memory.getKind() == MemoryKind::kL1) return {Space::kL1, 0, narrow(address - zvec_host::kL1Range.base)};
    if (memory.getKind() == MemoryKind::kItcm) return {Space::kItcm, 0, narrow(address - zvec_host::kItcmRange.base)};
    // Climbs from a window to the memory that was numbered. For a window at 0x1100 in a buffer at
    // 0x1000, the address 0x1120 gives the offset 0x120 in the buffer.
    for (const Memory* whole = &memory; whole != nullptr; whole = whole->getParent().get()) {
      const auto known = mPlaces.find(whole);
      if (known != mPlaces.end()) return {known->second.space, known->second.index, narrow(address - whole->getPA())};
    }
    throw Violation(concat(memory, " does not belong to the subcommand"));
  }

  const SubCmdInfo& mInfo;
  Pattern& mPattern;
  std::unordered_map<const Memory*, Pattern::Place> mPlaces;
  // Copies of the pooled buffers by their originals. The pattern's data buffers point into them,
  // so they must not be resized once added.
  std::unordered_map<const Memory*, std::vector<uint8_t>> mTables;
};

}  // namespace

// "host-1" while kVersion is 1, the number that readSeal compares.
std::string PatternEncoder::getVersion() { return concat("host-", Pattern::kVersion); }

int PatternEncoder::encodeBinary(dravix_device_type deviceType, const SubCmdInfo& info,
                                 const std::map<dravix_subcmd_param_type, uint64_t>& subCmdParams,
                                 const std::map<pattern_encoder_property, int64_t>& properties,
                                 zvec_pattern::PatternInfo hseKeys, std::vector<uint8_t>& binary) {
  // Cleared first and assigned only on success, so a failure leaves it empty.
  binary.clear();
  // The host has one way to encode, so the option is only recorded.
  const auto option = properties.find(pattern_encoder_property::kOption);
  Pattern pattern{deviceType, option != properties.end() ? narrow(option->second) : 0, hseKeys, subCmdParams};
  try {
    // Must live until writePattern is done, because the pattern refers to the tables it holds.
    Extractor extractor(info, pattern);
    extractor.extract();
    binary = zvec_host::writePattern(pattern);
    return 0;
  } catch (const std::exception& failure) {
    zvec_host::logError(concat("Cannot encode a batch binary: ", failure.what()));
    return -EINVAL;
  }
}
