#include <algorithm>
#include <functional>

#include "core/error.h"
#include "core/logging.h"
#include "core/platform.h"
#include "program/binary_format.h"
#include "program/packed_binary.h"

namespace {

using ArgumentInfo = KernelInfoCL::ArgumentInfo;
using IrEntry = IntermediateRepresentationInfo;

// What each has in the arrays of the data area.
constexpr rt_size kIrEntryWords = 3 * sizeof(rt_uint);
constexpr rt_size kArgumentWords = 4 * sizeof(rt_uint64) + sizeof(rt_int);

constexpr rt_size kSizeGranule = 4;

// Lays parts out back to back in a buffer that is large enough. Each function returns the offset of what it wrote.
class PartWriter {
 public:
  PartWriter(rt_uchar* buffer, rt_size start) : mBuffer(buffer), mCursor(static_cast<rt_uint>(start)) {}

  rt_uint cursor() const { return mCursor; }

  template <typename Bytes>
  rt_uint put(const Bytes& bytes) {
    const rt_uint start = mCursor;
    std::copy(bytes.begin(), bytes.end(), mBuffer + start);
    mCursor += static_cast<rt_uint>(bytes.size());
    return start;
  }

  // One member of every item, as bytes.
  template <typename Item, typename Member>
  rt_uint run(const std::vector<Item>& items, Member member) {
    const rt_uint start = mCursor;
    for (const Item& item : items) put(item.*member);
    return start;
  }

  // One Word for every item.
  template <typename Word, typename Item, typename Field>
  rt_uint array(const std::vector<Item>& items, Field field) {
    const rt_uint start = mCursor;
    for (const Item& item : items) {
      const auto word = static_cast<Word>(std::invoke(field, item));
      rtMemCpy(mBuffer, mCursor, &word, sizeof word);
      mCursor += sizeof word;
    }
    return start;
  }

 private:
  rt_uchar* const mBuffer;
  rt_uint mCursor;
};

void writeOptionsAndIr(PartWriter& parts, const ProgramContents& contents, ProgramBinInfo_v4& header) {
  header.optionsSize = static_cast<rt_uint>(contents.options.size());
  if (!contents.options.empty()) header.optionsOffset = parts.put(contents.options);

  const std::vector<IrEntry>& entries = contents.intermediateCode;
  if (entries.empty()) return;
  header.irCount = static_cast<rt_uint>(entries.size());
  header.irSizesOffset = parts.array<rt_uint>(entries, [](const IrEntry& entry) { return entry.bytes.size(); });
  header.irBytesOffset = parts.run(entries, &IrEntry::bytes);
  header.irFormatsOffset = parts.array<rt_uint>(entries, &IrEntry::format);
  header.irKindsOffset = parts.array<rt_uint>(entries, &IrEntry::kind);
}

// All of a record but its offsets and its ELF size.
KernelBinInfo_v4 describe(const KernelInfoCL& kernel) {
  const KernelInfoCL::Declaration& declaration = kernel.declaration();
  const bool logsInHardware = kernel.flags().hasAll({KernelFlag::kUsesLogger, KernelFlag::kHardwareLogger});
  return {
      .instructionVersion = declaration.instructionVersion,
      .usedFeatures = (logsInHardware ? kFeatureHardwareLogger : 0) | (kernel.useLongAddr() ? kFeatureLongAddress : 0),
      .nameSize = static_cast<rt_uint>(kernel.name().size()),
      .argCount = static_cast<rt_uint>(declaration.arguments.size()),
      .codeSize = static_cast<rt_uint>(kernel.getInstructionMemory().size()),
      .localMemorySize = kernel.getLocalMemorySize(),
      .privateMemorySize = kernel.getPrivateMemorySize(),
      .constPoolSize = kernel.getConstPool().size(),
      .totalPoolSize = kernel.getTotalPoolSize(),
      .structAreaSize = declaration.structAreaSize,
      .stackArgumentSize = declaration.stackArgumentSize,
      .registerArgumentSize = kernel.getRegisterArgumentSize(),
      .argBufSize = kernel.getArgBufSize(),
      .flags = declaration.flags.bits,
      .rvStackSize = kernel.getRVStackSize(),
      .structAreaPadding = declaration.structAreaPadding,
      .workGroupSizeX = declaration.compileWorkGroupSize[0],
      .workGroupSizeY = declaration.compileWorkGroupSize[1],
      .workGroupSizeZ = declaration.compileWorkGroupSize[2],
      .osgMaxCount = kernel.getOsgMaxCount(),
  };
}

void writeArguments(PartWriter& parts, const std::vector<ArgumentInfo>& arguments, KernelBinInfo_v4& record) {
  record.argNameLengthsOffset = parts.array<rt_uint64>(arguments, [](const auto& info) { return info.name.size(); });
  record.argNamesOffset = parts.run(arguments, &ArgumentInfo::name);
  record.argTypeNameLengthsOffset =
      parts.array<rt_uint64>(arguments, [](const auto& info) { return info.typeName.size(); });
  record.argTypeNamesOffset = parts.run(arguments, &ArgumentInfo::typeName);
  record.argFlagsOffset = parts.array<rt_uint64>(arguments, [](const auto& info) { return info.flags.bits; });
  record.argSizesOffset = parts.array<rt_uint64>(arguments, &ArgumentInfo::size);
  record.argPrivateOffsetsOffset = parts.array<rt_int>(arguments, &ArgumentInfo::privateOffset);
}

KernelBinInfo_v4 writeKernel(PartWriter& parts, const KernelInfoCL& kernel, BinaryForm form) {
  KernelBinInfo_v4 record = describe(kernel);
  record.nameOffset = parts.put(kernel.name());
  record.codeOffset = parts.put(kernel.getInstructionMemory());
  record.constPoolOffset = parts.put(kernel.getConstPool());
  // Without an image the offset stays 0, so that a kernel without one is written alike in both forms.
  if (form == BinaryForm::kFull && !kernel.getELF().empty()) {
    record.elfSize = kernel.getELF().size();
    record.elfOffset = parts.put(kernel.getELF());
  }
  writeArguments(parts, kernel.declaration().arguments, record);
  return record;
}

rt_size recordOffset(rt_size index) { return sizeof(ProgramBinInfo_v4) + index * sizeof(KernelBinInfo_v4); }

}  // namespace

// The size has room for a terminator after each kernel's name, and for the options even in the thin form. Neither is
// written, but the offline toolchain counts them and the hash covers the zeros that are left.
rt_size getPackedBinarySize(const ProgramContents& contents, BinaryForm form) {
  rt_size ir = 0, names = 0, code = 0, pools = 0, arguments = 0, elves = 0;
  if (form == BinaryForm::kFull) {
    for (const IrEntry& entry : contents.intermediateCode) ir += kIrEntryWords + entry.bytes.size();
    for (const auto& kernel : contents.kernels) elves += kernel->getELF().size();
  }
  for (const auto& kernel : contents.kernels) {
    names += kernel->name().size() + 1;
    code += kernel->getInstructionMemory().size();
    pools += kernel->getConstPool().size();
    for (const ArgumentInfo& info : kernel->declaration().arguments) {
      arguments += kArgumentWords + info.name.size() + info.typeName.size();
    }
  }
  const rt_size data = contents.options.size() + ir + names + code + pools + arguments + elves;
  const rt_size total = alignUp(recordOffset(contents.kernels.size()) + data, kSizeGranule);
  RT_INFO(
      "[binary] sizeof(ProgramBinInfo_v4) = %zu,                        "
      "options_size = %zu, colInfoSize = %zu,                        "
      "sizeof(KernelBinInfo_v4) = %zu                        "
      "funcNameSize = %zu, instructionSize = %zu,                        "
      "constPoolSize = %zu, argInfoSize = %zu,                        "
      "elfSize = %zu, packedBinSize = %zu. \n",
      sizeof(ProgramBinInfo_v4), contents.options.size(), ir, sizeof(KernelBinInfo_v4), names, code, pools, arguments,
      elves, total);
  if (total > UINT32_MAX) throw rtException(CL_OUT_OF_RESOURCES, "The program is too large for a binary");
  return total;
}

void packBinary(const ProgramContents& contents, BinaryForm form, rt_uchar* buffer) {
  const rt_size size = getPackedBinarySize(contents, form);
  const rt_size kernelCount = contents.kernels.size();
  rtMemSet(buffer, 0, size);

  ProgramBinInfo_v4 header{.version = rtPlatform::kBinaryVersionIndex,
                           .totalSize = static_cast<rt_uint>(size),
                           .kernelCount = static_cast<rt_uint>(kernelCount)};
  PartWriter parts(buffer, recordOffset(kernelCount));
  if (form == BinaryForm::kFull) writeOptionsAndIr(parts, contents, header);
  rtMemCpy(buffer, &header, sizeof header);

  for (rt_size i = 0; i < kernelCount; ++i) {
    const KernelBinInfo_v4 record = writeKernel(parts, *contents.kernels[i], form);
    rtMemCpy(buffer, recordOffset(i), &record, sizeof record);
  }
  if (kernelCount != 0) RT_INFO("[binary] final kernelDataOffset = %lu.\n", rt_size{parts.cursor()});

  const rtHash hash = rtHash::of({buffer + kHashedFrom, size - kHashedFrom});
  rtMemCpy(buffer, offsetof(ProgramBinInfo_v4, hash), &hash.value, sizeof hash.value);
  RT_INFO("[binary] packBinary with %zu IR and %zu kernel .\n", contents.intermediateCode.size(), kernelCount);
}
