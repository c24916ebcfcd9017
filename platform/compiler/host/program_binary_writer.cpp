// Written by field offsets, and on purpose without the run-time's structures: each checks the other.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "compiler/host/binary_format.h"
#include "compiler/host/writing.h"

namespace zvec_host {
namespace {

using Kind = Parameter::Kind;
using zvec_common::alignUp;

// The offset of a field of type T in the header or in a record.
template <typename T>
struct Field {
  size_t offset;
};
using Word = Field<uint32_t>;
using Long = Field<uint64_t>;

namespace header {
constexpr size_t kSize = 128;
constexpr Word kVersion{0x00}, kTotalSize{0x04};
constexpr Long kHash{0x08};
constexpr Word kOptionsSize{0x10}, kOptions{0x14};
constexpr Word kIrCount{0x18}, kIrSizes{0x1c}, kIrBytes{0x20}, kIrFormats{0x24}, kIrKinds{0x28};
constexpr Word kKernelCount{0x2c};
}  // namespace header

namespace record {
constexpr size_t kSize = 400;
constexpr Word kVersion{0x00}, kNameSize{0x0c}, kName{0x10};
constexpr Word kArgCount{0x14}, kArgSizes{0x18}, kArgFlags{0x1c}, kTypeNameLengths{0x20}, kTypeNames{0x24};
constexpr Word kArgNameLengths{0x28}, kArgNames{0x2c}, kPrivateOffsets{0x30};
constexpr Word kCodeSize{0x34}, kCode{0x38}, kPrivateSize{0x44}, kPool{0x58}, kElf{0x80}, kOsgCount{0xa8};
constexpr Word kStructAreaSize{0x5c}, kStackArgumentSize{0x60}, kRegisterArgumentSize{0x64}, kTableSize{0x6c};
constexpr Long kFeatures{0x04}, kLocalSize{0x3c}, kPoolSize{0x48}, kTotalPoolSize{0x50}, kFlags{0x70};
constexpr Long kElfSize{0x78}, kStackSize{0x84};
constexpr Word kWorkGroupSize[] = {{0x90}, {0x94}, {0x98}};
}  // namespace record

constexpr uint32_t kVersion = 0x04000011;
constexpr uint32_t kVersionWithoutCode = 4;
constexpr uint32_t kIrFormat = 14;
constexpr uint32_t kPoolHeaderSize = 256;
constexpr uint32_t kOsgEntries = 15;

// Kernel flags, and the features that they and the parameters imply.
constexpr uint64_t kHardwareLogger = bit(2) | bit(4), kUsesEdma = bit(6), kUsesGtcl = bit(13);
constexpr uint64_t kLoggerFeature = bit(0), kLongAddressFeature = bit(1);

// Parameter flags.
constexpr uint64_t kPointer = bit(9), kAggregate = bit(10), kVector2 = bit(20), kSplit = bit(33), kSemaphore = bit(37);
constexpr uint64_t kGlobal = bit(25), kLocal = bit(26), kConstant = bit(27), kFastGlobal = bit(28);
constexpr uint64_t kLongAddress = kPointer | bit(38);

uint64_t vectorBit(uint32_t elementCount) {
  constexpr uint32_t kLengths[] = {2, 3, 4, 8, 16};
  for (size_t i = 0; i < std::size(kLengths); ++i) {
    if (kLengths[i] == elementCount) return kVector2 << i;
  }
  if (elementCount != 1) throw std::invalid_argument("no vector has " + std::to_string(elementCount) + " elements");
  return 0;
}

uint64_t flagsOf(const Parameter& parameter) {
  if (parameter.typeBits) return *parameter.typeBits;
  switch (parameter.kind) {
    case Kind::kGlobal: return kPointer | kGlobal;
    case Kind::kFastGlobal: return kPointer | kFastGlobal;
    case Kind::kConstant: return kPointer | kConstant;
    case Kind::kLongAddress: return kLongAddress;
    case Kind::kLocal: return kPointer | kLocal;
    case Kind::kSemaphore: return kSemaphore;
    case Kind::kStructure: return kPointer | kAggregate | kByValue;
    case Kind::kValue: break;
  }
  const uint64_t split = parameter.elementSize > kWordSize ? kSplit : 0;
  return kByValue | elementTypeBits(parameter) | vectorBit(parameter.elementCount) | split;
}

// | stack arguments | structures | register arguments |
struct TableLayout {
  uint32_t stackArgumentSize = 0;
  uint32_t structAreaSize = 0;
  uint32_t registerArgumentSize = 0;
  std::vector<size_t> slots;
  std::vector<int32_t> privateOffsets;

  uint32_t argumentStart() const { return stackArgumentSize + structAreaSize; }
};

TableLayout layOutTable(const KernelDescription& kernel) {
  constexpr uint32_t kNarrowestLane = 2;
  TableLayout table;
  uint32_t used = 0;  // as if the registers had no end
  for (const Parameter& parameter : kernel.parameters) {
    const bool isValue = parameter.kind == Kind::kValue;
    used = alignUp(used, isValue ? std::clamp(parameter.elementSize, kNarrowestLane, kWordSize) : kWordSize);
    table.slots.push_back(used);
    const uint32_t addressSize = parameter.kind == Kind::kLongAddress ? sizeof(uint64_t) : kWordSize;
    used += isValue ? parameter.elementSize * parameter.elementCount : addressSize;

    // Structures are stacked downwards from the first register argument.
    const bool isStructure = parameter.kind == Kind::kStructure;
    if (isStructure) table.structAreaSize += alignUp(static_cast<uint32_t>(parameter.size), kWordSize);
    table.privateOffsets.push_back(isStructure ? -static_cast<int32_t>(table.structAreaSize) : 0);
  }
  used = std::max(alignUp(used, kWordSize), kWordSize);

  const uint32_t registers = std::min(used, kernel.registerBytes.value_or(used));
  table.registerArgumentSize = registers;
  table.stackArgumentSize = used - registers;
  for (size_t& slot : table.slots) slot = slot < registers ? table.argumentStart() + slot : slot - registers;
  return table;
}

class ProgramWriter {
 public:
  ProgramWriter(const ProgramDescription& program, bool thin) : mProgram(program), mThin(thin) {}

  Bytes write() && {
    const size_t kernelCount = mProgram.kernels.size();
    mBinary.resize(header::kSize + kernelCount * record::kSize);
    if (!mThin) writeOptionsAndIr();
    for (size_t i = 0; i < kernelCount; ++i) {
      mBase = header::kSize + i * record::kSize;
      writeKernel(mProgram.kernels[i]);
    }
    // The format's size counts a terminator for each kernel's name, and the options even where they are left out.
    mBinary.resize(alignUp(mBinary.size() + kernelCount + (mThin ? mProgram.options.size() : 0), kWordSize));

    mBase = 0;
    set(header::kVersion, kVersion);
    set(header::kTotalSize, mBinary.size());
    set(header::kKernelCount, kernelCount);
    set(header::kHash, hashOf(std::span(mBinary).subspan(header::kHash.offset + sizeof(uint64_t))));
    return std::move(mBinary);
  }

 private:
  template <typename T>
  void set(Field<T> field, uint64_t value) {
    const auto narrowed = static_cast<T>(value);
    std::memcpy(&mBinary[mBase + field.offset], &narrowed, sizeof narrowed);
  }

  template <typename T, typename Range>
  void setPart(Field<T> size, Word offset, const Range& bytes) {
    set(size, bytes.size());
    set(offset, appendBytes(mBinary, bytes));
  }

  // Appends what `part` gives for each item: a number, or a run of bytes.
  template <typename Items, typename Part>
  void setEach(Word offset, const Items& items, Part part) {
    set(offset, mBinary.size());
    for (const auto& item : items) {
      if constexpr (std::is_integral_v<decltype(part(item))>) {
        append(mBinary, part(item));
      } else {
        appendBytes(mBinary, part(item));
      }
    }
  }

  void writeOptionsAndIr() {
    if (!mProgram.options.empty()) setPart(header::kOptionsSize, header::kOptions, mProgram.options);
    const std::vector<Bytes>& entries = mProgram.intermediateCode;
    if (entries.empty()) return;
    set(header::kIrCount, entries.size());
    setEach(header::kIrSizes, entries, [](const Bytes& entry) { return static_cast<uint32_t>(entry.size()); });
    setEach(header::kIrBytes, entries, [](const Bytes& entry) { return entry; });
    setEach(header::kIrFormats, entries, [](const Bytes&) { return kIrFormat; });
    setEach(header::kIrKinds, entries, [](const Bytes&) { return uint32_t{1}; });
  }

  void writeKernel(const KernelDescription& kernel) {
    const Bytes code = codeOf(kernel);
    const TableLayout table = layOutTable(kernel);
    set(record::kVersion, code.empty() ? kVersionWithoutCode : kVersion);
    setPart(record::kNameSize, record::kName, kernel.name);
    setPart(record::kCodeSize, record::kCode, code);
    setPart(record::kPoolSize, record::kPool, kernel.constants);
    if (!mThin && !kernel.elf.empty()) setPart(record::kElfSize, record::kElf, kernel.elf);
    writeParameters(kernel.parameters, table);
    writeSizes(kernel, table);
    writeFlags(kernel);
  }

  void writeParameters(const std::vector<Parameter>& all, const TableLayout& table) {
    set(record::kArgCount, all.size());
    setEach(record::kArgNameLengths, all, [](const Parameter& one) { return uint64_t{one.name.size()}; });
    setEach(record::kArgNames, all, [](const Parameter& one) { return one.name; });
    setEach(record::kTypeNameLengths, all, [](const Parameter& one) { return uint64_t{one.typeName.size()}; });
    setEach(record::kTypeNames, all, [](const Parameter& one) { return one.typeName; });
    setEach(record::kArgFlags, all, flagsOf);
    setEach(record::kArgSizes, all, [](const Parameter& one) { return static_cast<uint64_t>(one.size); });
    setEach(record::kPrivateOffsets, table.privateOffsets, [](int32_t offset) { return offset; });
  }

  void writeSizes(const KernelDescription& kernel, const TableLayout& table) {
    set(record::kTotalPoolSize, kernel.constants.empty() ? 0 : kPoolHeaderSize + kernel.constants.size());
    set(record::kLocalSize, kernel.localMemorySize);
    set(record::kPrivateSize, alignUp(kernel.privateMemorySize, kWordSize) + table.argumentStart());
    set(record::kStackSize, kernel.stackSize);
    set(record::kOsgCount, kernel.usesOsg ? kOsgEntries : 0);
    set(record::kStructAreaSize, table.structAreaSize);
    set(record::kStackArgumentSize, table.stackArgumentSize);
    set(record::kRegisterArgumentSize, table.registerArgumentSize);
    set(record::kTableSize, table.argumentStart() + table.registerArgumentSize);
    for (size_t i = 0; i < kernel.workGroupSize.size(); ++i) set(record::kWorkGroupSize[i], kernel.workGroupSize[i]);
  }

  void writeFlags(const KernelDescription& kernel) {
    const uint64_t flags = (kernel.usesEdma ? kUsesEdma : 0) | (kernel.usesGtcl ? kUsesGtcl : 0) | kernel.otherFlags;
    uint64_t features = (flags & kHardwareLogger) == kHardwareLogger ? kLoggerFeature : 0;
    for (const Parameter& parameter : kernel.parameters) {
      if ((flagsOf(parameter) & kLongAddress) == kLongAddress) features |= kLongAddressFeature;
    }
    set(record::kFlags, flags);
    set(record::kFeatures, features);
  }

  const ProgramDescription& mProgram;
  const bool mThin;
  Bytes mBinary;
  size_t mBase = 0;  // of the header or the record that is being filled
};

}  // namespace

Parameter value(std::string name, Parameter::Number number, uint32_t elementSize, uint32_t elementCount) {
  constexpr const char* kWholeNumbers[] = {"char", "short", "int", "long"};
  std::string typeName = number == Parameter::Number::kUnsigned ? "u" : "";
  typeName += number == Parameter::Number::kFloat ? "float" : kWholeNumbers[std::countr_zero(elementSize)];
  if (elementCount != 1) typeName += std::to_string(elementCount);
  const auto size = static_cast<int32_t>(elementSize * std::bit_ceil(elementCount));
  return {Kind::kValue, std::move(name), std::move(typeName), size, number, elementSize, elementCount};
}

std::vector<size_t> tableOffsets(const KernelDescription& kernel, Toolchain toolchain) {
  return toolchain == Toolchain::kKernelLanguage ? layOutTable(kernel).slots : compilerBinaryOffsets(kernel);
}

Bytes writeProgramBinary(const ProgramDescription& program) { return ProgramWriter(program, /*thin=*/false).write(); }

Bytes writeThinProgramBinary(const ProgramDescription& program) {
  return ProgramWriter(program, /*thin=*/true).write();
}

}  // namespace zvec_host
