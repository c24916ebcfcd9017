#include <algorithm>
#include <stdexcept>

#include "compiler/host/binary_format.h"
#include "compiler/host/writing.h"
#include "zvec_ci/compiler.h"

namespace zvec_host {
namespace {

constexpr uint64_t kPointer = bit(10);
constexpr uint64_t kSemaphore = bit(39);

uint64_t typeBitsOf(const Parameter& parameter) {
  using Kind = Parameter::Kind;
  if (parameter.typeBits) return *parameter.typeBits;
  if (parameter.kind <= Kind::kConstant) return kPointer;
  if (parameter.kind == Kind::kSemaphore) return kSemaphore;
  if (parameter.kind == Kind::kValue && parameter.elementCount == 1) return kByValue | elementTypeBits(parameter);
  throw std::invalid_argument("a compiler binary cannot have the parameter " + parameter.name);
}

}  // namespace

std::vector<size_t> compilerBinaryOffsets(const KernelDescription& kernel) {
  std::vector<size_t> offsets;
  size_t next = kWordSize;  // after the count of words
  for (const Parameter& parameter : kernel.parameters) {
    offsets.push_back(next);
    next += zvec_common::alignUp(static_cast<size_t>(parameter.size), kWordSize);
  }
  return offsets;
}

Bytes writeCompilerBinary(const KernelDescription& kernel) {
  Bytes binary;
  append(binary,
         BinaryHeader{
             .magic = kCompilerBinaryMagic,
             .privateMemorySize = kernel.privateMemorySize,
             .localMemorySize = std::max(kernel.localMemorySize, static_cast<uint32_t>(kernel.localData.size())),
             .stackSize = kernel.stackSize,
             .exeFlags = (kernel.usesEdma ? kExeUsesEdma : 0) | (kernel.usesOsg ? kExeUsesOsg : 0) | kernel.otherFlags,
         });
  append(binary, static_cast<uint32_t>(kernel.parameters.size()));
  for (const Parameter& parameter : kernel.parameters) {
    append(binary, typeBitsOf(parameter) | static_cast<uint64_t>(parameter.size) << kDescriptorSizeShift);
  }
  for (const Bytes& section : {codeOf(kernel), kernel.constants, kernel.localData, kernel.elf}) {
    append(binary, static_cast<uint32_t>(section.size()));
    appendBytes(binary, section);
  }
  append(binary, hashOf(binary));
  return binary;
}

}  // namespace zvec_host
