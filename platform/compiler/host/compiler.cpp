#include "zvec_ci/compiler.h"

#include <memory>
#include <utility>
#include <vector>

#include "compiler/host/binary_format.h"

struct ArgOutTable {
  std::vector<uint64_t> descriptors;
};

struct FuncOutTable {
  ArgOutTable kernelArguments;
};

struct CompileOut {
  FuncOutTable functions;
};

struct LinkOut {
  zvec_host::BinaryHeader header;
  CompileOut compileOut;
  std::vector<uint8_t> code;
  std::vector<uint8_t> constPool;
  std::vector<uint8_t> localSection;
  std::vector<uint8_t> elf;
};

namespace {

using zvec_common::ByteReader;
using zvec_common::ByteSpan;

// Null for anything but a whole, unchanged binary.
std::unique_ptr<LinkOut> parse(const uint8_t* binary, size_t size) try {
  if (binary == nullptr) return nullptr;
  const ByteSpan bytes(binary, size);
  ByteReader reader(bytes);
  auto linkOut = std::make_unique<LinkOut>();
  linkOut->header = reader.read<zvec_host::BinaryHeader>();
  if (linkOut->header.magic != zvec_host::kCompilerBinaryMagic) return nullptr;

  std::vector<uint64_t>& descriptors = linkOut->compileOut.functions.kernelArguments.descriptors;
  descriptors.resize(reader.readCount(sizeof(uint64_t)));
  for (uint64_t& descriptor : descriptors) descriptor = reader.read<uint64_t>();
  for (auto* section : {&linkOut->code, &linkOut->constPool, &linkOut->localSection, &linkOut->elf}) {
    const ByteSpan taken = reader.take(reader.read<uint32_t>());
    section->assign(taken.begin(), taken.end());
  }
  const uint64_t hash = zvec_host::hashOf(bytes.first(reader.position()));
  if (reader.read<uint64_t>() != hash || reader.remaining() != 0) return nullptr;
  return linkOut;
} catch (const zvec_common::MalformedBytes&) {
  return nullptr;
}

ZVECELFRawData rawData(const std::vector<uint8_t>& section) { return {section.data(), section.size()}; }

}  // namespace

ExeInfoFlag _ciGetExeInfo(const uint8_t* binary, size_t size) {
  const auto linkOut = parse(binary, size);
  return linkOut ? linkOut->header.exeFlags : 0;
}

int _ciCreateKernelWithBinary(const uint8_t* binary, size_t size, LinkOut** linkOut) {
  auto parsed = parse(binary, size);
  if (!parsed) return 0;
  *linkOut = parsed.release();
  return kCiSuccess;
}

void ciFreeLinkOut(LinkOut** linkOut) { std::default_delete<LinkOut>()(std::exchange(*linkOut, nullptr)); }

void ciGetLinkOutInfo(LinkOutInfo* info, const LinkOut* linkOut) {
  info->instrBufSize = static_cast<uint32_t>(linkOut->code.size());
  info->privateMemorySize = linkOut->header.privateMemorySize;
  info->localMemorySize = linkOut->header.localMemorySize;
  info->rvStackSize = linkOut->header.stackSize;
}

ZVECELFRawData ciGetLinkOutInstrBuf(const LinkOut* linkOut) { return rawData(linkOut->code); }

ZVECELFRawData ciGetLinkOutConstPool(const LinkOut* linkOut) { return rawData(linkOut->constPool); }

ZVECELFRawData ciGetLinkOutLocal(const LinkOut* linkOut) { return rawData(linkOut->localSection); }

const uint8_t* ciGetLinkOutELFBin(const LinkOut* linkOut) { return linkOut->elf.data(); }

uint32_t ciGetLinkOutELFSize(const LinkOut* linkOut) { return static_cast<uint32_t>(linkOut->elf.size()); }

const CompileOut* ciGetBinaryCompileOut(const LinkOut* linkOut) { return &linkOut->compileOut; }

void ciGetCompileOutInfo(CompileOutInfo* info, const CompileOut* compileOut) {
  info->functions = &compileOut->functions;
}

void ciGetFuncOutInfo(FuncOutInfo* info, const FuncOutTable* functions, uint32_t index) {
  if (index != 0) return;
  info->argCount = static_cast<uint32_t>(functions->kernelArguments.descriptors.size());
  info->arguments = &functions->kernelArguments;
}

void ciGetArgOutInfo(ArgOutInfo* info, const ArgOutTable* arguments, uint32_t index) {
  if (index < arguments->descriptors.size()) info->typeDescriptor = arguments->descriptors[index];
}

int ciGetTySize(uint64_t typeDescriptor) {
  return static_cast<int>(static_cast<int64_t>(typeDescriptor) >> zvec_host::kDescriptorSizeShift);
}
