/*
 * Checks a packed program binary and unpacks it into build options, intermediate code and kernels.
 * verifyBinary() tests the version, size and hash; unpackBinary() does not repeat those tests, so
 * it belongs after them. Kernel records are read in sequence behind the header, while everything
 * that they point to is copied out by offset through one PartReader. A part that does not fit
 * throws MalformedBytes, which unpackBinary() turns into CL_INVALID_BINARY. A kernel that cannot
 * run here is only left out.
 */
#include "core/logging.h"
#include "core/platform.h"
#include "program/binary_format.h"
#include "program/packed_binary.h"
#include "zvec_common/byte_reader.h"

namespace {

using zvec_common::ByteReader;
using zvec_common::ByteSpan;
using zvec_common::MalformedBytes;

constexpr rt_uint kCurrentIrFormat = 14;
constexpr rt_uint kIrKindCount = 2;

// Judges both the binary's version and each kernel's instruction version. Bits 8 to 15 are the
// revision, and all other bits must equal the platform's index. The mask leaves multiples of
// 0x100, so the refused range holds just 0x0700 and 0x0800; 0x0600 and 0x0900 pass.
bool isValidVersion(rt_uint version) {
  constexpr auto kSignature = "bool isValidVersion(const BinaryVersionType &)";
  constexpr rt_uint kRevisionMask = 0xff00;
  constexpr rt_uint kFirstTemporaryRevision = 0x0700;
  constexpr rt_uint kLastTemporaryRevision = 0x0800;
  if ((version & ~kRevisionMask) != rtPlatform::kBinaryVersionIndex) return false;
  const rt_uint revision = version & kRevisionMask;
  if (revision < kFirstTemporaryRevision || revision > kLastTemporaryRevision) return true;
  RT_ERROR(
      "%s: Binary version 3.0.7/3.0.8 is only supported by the temporary SDK and may lead to unexpected issues. Please "
      "use the release SDK to generate your binary for improved reliability.",
      kSignature);
  return false;
}

bool checkBinVersion(rt_uint version) {
  constexpr auto kSignature = "bool checkBinVersion(const void *)";
  if (isValidVersion(version)) return true;
  RT_ERROR("%s: [binary] The program version index(%#x) is not supported !!! \n", kSignature, version);
  return false;
}

bool isRunnable(const KernelBinInfo_v4& record, const std::string& name) {
  // One unknown feature bit is enough to refuse: the supported bits make 3, so usedFeatures of 5
  // leaves 4.
  if (isValidVersion(record.instructionVersion) && (record.usedFeatures & ~kSupportedFeatures) == 0) {
    RT_INFO("[binary] kernel(%s) with instructionVersion(%#x) and usedFeature(%#lx) \n", name.c_str(),
            record.instructionVersion, record.usedFeatures);
    return true;
  }
  RT_WARNING("[binary] Kernel(%s) binary instructionVersion(%#x) or usedFeature(%#lx) are invalid. \n", name.c_str(),
             record.instructionVersion, record.usedFeatures);
  RT_WARNING("[binary] bypass the kernel");
  return false;
}

// Copies parts out of a binary by their offsets; throws MalformedBytes for one that does not lie inside it. Together
// the parts may be no larger than the binary, or records that all point at one part would cost the square of its size.
class PartReader {
 public:
  explicit PartReader(ByteSpan binary) : mBinary(binary), mAllowance(binary.size()) {}

  // An empty part has no place, so its offset means nothing.
  ByteSpan take(rt_uint64 offset, Checked size) {
    if (size.fitsIn(0)) return {};
    ByteReader reader(mBinary);
    reader.seek(offset);
    const ByteSpan part = reader.take(size);
    // Each part is charged, even if its bytes were taken before. In a binary of 1000 bytes, a part
    // of 600 can be taken once; the second time only 400 are left.
    if (part.size() > mAllowance) throw MalformedBytes("its parts overlap");
    mAllowance -= part.size();
    return part;
  }

  template <typename Container>
  Container copy(rt_uint64 offset, rt_uint64 size) {
    const ByteSpan part = take(offset, size);
    return {part.begin(), part.end()};
  }

  template <typename T>
  std::vector<T> array(rt_uint64 offset, rt_uint count) {
    // The part is taken before the vector is allocated, so a count too large for the binary throws
    // before it can claim memory.
    ByteReader reader(take(offset, Checked(count) * sizeof(T)));
    std::vector<T> items(count);
    for (T& item : items) item = reader.read<T>();
    return items;
  }

  // Parts that follow one another from `offset` on.
  template <typename Container, typename Size>
  std::vector<Container> run(rt_uint64 offset, const std::vector<Size>& sizes) {
    std::vector<Container> parts;
    parts.reserve(sizes.size());
    for (const Size size : sizes) {
      parts.push_back(copy<Container>(offset, size));
      // copy() has already thrown if the part does not fit, so this sum stays within the binary.
      // From offset 100, sizes 3, 0 and 5 give parts at 100 and 103 with an empty one between
      // them.
      offset += size;
    }
    return parts;
  }

 private:
  ByteSpan mBinary;
  rt_size mAllowance;
};

using Bytes = std::vector<rt_uchar>;

// Empty when the entries are of an older kind.
std::vector<IntermediateRepresentationInfo> readCurrentIr(PartReader& parts, const ProgramBinInfo_v4& header) {
  // An offset of 0 means that the array is absent. One entry of another format or kind drops them
  // all, and the sizes and bytes are then not read, so faults in them do not fail the load.
  if (header.irFormatsOffset == 0 || header.irKindsOffset == 0) return {};
  const auto formats = parts.array<rt_uint>(header.irFormatsOffset, header.irCount);
  const auto kinds = parts.array<rt_uint>(header.irKindsOffset, header.irCount);
  for (rt_uint i = 0; i < header.irCount; ++i) {
    if (formats[i] != kCurrentIrFormat || kinds[i] >= kIrKindCount) return {};
  }
  RT_INFO("[binary] there are %d IR \n", header.irCount);
  auto bytes = parts.run<Bytes>(header.irBytesOffset, parts.array<rt_uint>(header.irSizesOffset, header.irCount));
  std::vector<IntermediateRepresentationInfo> entries;
  entries.reserve(header.irCount);
  for (rt_uint i = 0; i < header.irCount; ++i) entries.push_back({std::move(bytes[i]), formats[i], kinds[i]});
  return entries;
}

std::vector<KernelInfoCL::ArgumentInfo> readArguments(PartReader& parts, const KernelBinInfo_v4& record) {
  const rt_uint count = record.argCount;
  // The arrays run in parallel: index i in each describes parameter i. The lengths are needed
  // first because the texts have no terminators to split them.
  auto names =
      parts.run<std::string>(record.argNamesOffset, parts.array<rt_uint64>(record.argNameLengthsOffset, count));
  auto typeNames =
      parts.run<std::string>(record.argTypeNamesOffset, parts.array<rt_uint64>(record.argTypeNameLengthsOffset, count));
  const auto flags = parts.array<rt_uint64>(record.argFlagsOffset, count);
  const auto sizes = parts.array<rt_uint64>(record.argSizesOffset, count);
  const auto privateOffsets = parts.array<rt_int>(record.argPrivateOffsetsOffset, count);

  std::vector<KernelInfoCL::ArgumentInfo> arguments;
  arguments.reserve(count);
  for (rt_uint i = 0; i < count; ++i) {
    arguments.push_back({std::move(names[i]), std::move(typeNames[i]), {flags[i]}, sizes[i], privateOffsets[i]});
  }
  return arguments;
}

// Null for a kernel that this library cannot run.
std::shared_ptr<KernelInfoCL> readKernel(PartReader& parts, const KernelBinInfo_v4& record,
                                         const std::shared_ptr<rtContext>& context) {
  KernelInfoCL::Declaration declaration{
      .name = parts.copy<std::string>(record.nameOffset, record.nameSize),
      .flags = {record.flags},
      .compileWorkGroupSize = {record.workGroupSizeX, record.workGroupSizeY, record.workGroupSizeZ},
      .structAreaSize = record.structAreaSize,
      .stackArgumentSize = record.stackArgumentSize,
      .structAreaPadding = record.structAreaPadding,
  };
  // A kernel without code skips the version and feature test and keeps the declaration's default
  // instructionVersion. One that fails the test returns before its parameters and code are taken,
  // so they cost no allowance.
  if (record.codeSize != 0) {
    if (!isRunnable(record, declaration.name)) return nullptr;
    declaration.instructionVersion = record.instructionVersion;
  }
  declaration.arguments = readArguments(parts, record);

  KernelImage image{
      .registerArgumentSize = record.registerArgumentSize,
      .argBufSize = record.argBufSize,
      .localMemorySize = static_cast<rt_uint>(record.localMemorySize),
      .privateMemorySize = record.privateMemorySize,
      .rvStackSize = static_cast<rt_uint>(record.rvStackSize),
      .osgMaxCount = record.osgMaxCount,
  };
  image.code = parts.copy<Bytes>(record.codeOffset, record.codeSize);
  image.constPool = parts.copy<Bytes>(record.constPoolOffset, record.constPoolSize);
  image.elf = parts.copy<Bytes>(record.elfOffset, record.elfSize);
  return std::make_shared<KernelInfoCL>(context, std::move(image), std::move(declaration));
}

void readContents(ByteSpan binary, const std::shared_ptr<rtContext>& context, ProgramContents& contents) {
  // Two readers share the binary: `records` moves forward through the header and the kernel
  // records, while `parts` follows offsets. Kernel i has its record at 128 + 400 * i, so even a
  // kernel that is left out must have its record read. `contents` is filled along the way and may
  // be partly filled after a throw.
  ByteReader records(binary);
  PartReader parts(binary);
  const auto header = records.read<ProgramBinInfo_v4>();
  contents.options = parts.copy<std::string>(header.optionsOffset, header.optionsSize);

  if (header.irCount != 0) {
    contents.intermediateCode = readCurrentIr(parts, header);
    if (contents.intermediateCode.empty()) RT_WARNING("[binary] it is an old version binary, remove all IR !!! \n");
  }

  if (header.kernelCount != 0) RT_INFO("[binary] there are %d kernel \n", header.kernelCount);
  for (rt_uint i = 0; i < header.kernelCount; ++i) {
    auto kernel = readKernel(parts, records.read<KernelBinInfo_v4>(), context);
    // Left-out kernels leave no gap, so an index in contents.kernels need not match the record's.
    if (kernel) contents.kernels.push_back(std::move(kernel));
  }
}

}  // namespace

bool verifyBinary(rt_size length, const rt_uchar* data) {
  constexpr auto kSignature = "static rt_bool rtProgram::verifyBinary(const rt_size, rt_uchar *const)";
  if (data == nullptr) {
    RT_ERROR("%s: [binary] The binary pointer is NULL !!! \n", kSignature);
    return false;
  }
  if (length < sizeof(ProgramBinInfo_v4)) {
    RT_ERROR("%s: [binary] The binary size(%zu) is less than its header !!! \n", kSignature, length);
    return false;
  }
  const ByteSpan binary(data, length);
  const auto header = ByteReader(binary).read<ProgramBinInfo_v4>();
  if (!checkBinVersion(header.version)) return false;
  if (length != header.totalSize) {
    RT_ERROR("%s: [binary] The binary size(%zu, %lu) is not match() !!! \n", kSignature, length,
             rt_size{header.totalSize});
    return false;
  }
  // The hash starts at byte 16, behind the version, the total size and the hash itself. The first
  // two are therefore compared separately above.
  const rtHash hash = rtHash::of(binary.subspan(kHashedFrom));
  if (hash.value == header.hash) return true;
  RT_ERROR("%s: [binary] The binary checkSum(%lu, %lu) is not match() !!! \n", kSignature, header.hash, hash.value);
  return false;
}

rt_int unpackBinary(std::span<const rt_uchar> binary, const std::shared_ptr<rtContext>& context,
                    ProgramContents& contents) {
  constexpr auto kSignature = "rt_int rtProgram::unpackBinary(rt_size, const rt_uchar *const)";
  try {
    readContents(binary, context, contents);
    // Options alone do not make a program: if the intermediate code was dropped and no kernel was
    // kept, the binary is refused.
    if (!contents.intermediateCode.empty() || !contents.kernels.empty()) {
      RT_INFO("[binary] The program binary has %zu IR, %zu kernel !!! \n", contents.intermediateCode.size(),
              contents.kernels.size());
      RT_INFO("[binary] versionIndexNow(%#x) \n", rtPlatform::kBinaryVersionIndex);
      RT_INFO("[binary] supportedFeatureNow(%#lx) \n", kSupportedFeatures);
      return CL_SUCCESS;
    }
    RT_ERROR("%s: [binary] The program binary has no valid IR or kernel !!! \n", kSignature);
  } catch (const MalformedBytes& fault) {
    RT_ERROR("%s: [binary] The program binary is malformed: %s !!! \n", kSignature, fault.what());
  }
  // Both failures arrive here, an empty program and a malformed one. Other exceptions, such as a
  // failed allocation, pass through to the caller.
  RT_ERROR("%s: [binary] versionIndexNow(%#x) \n", kSignature, rtPlatform::kBinaryVersionIndex);
  return refuse(CL_INVALID_BINARY, "%s: [binary] supportedFeatureNow(%#lx) \n", kSignature, kSupportedFeatures);
}
