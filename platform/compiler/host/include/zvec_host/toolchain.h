// Stands in for the offline toolchain: writes the two kinds of kernel binary from a description.
//
//   const KernelDescription kernel{.name = "add", .parameters = {global("pixels"), value<int32_t>("amount")}};
//   registerKernel(kernel.name, [at = tableOffsets(kernel)](KernelCall& call) {
//     const auto pixels = call.buffer<uint8_t>(at[0], call.geometry.end(0));
//     call.forEachItem([&](const WorkId& id) { pixels[id[0]] += call.arg<int32_t>(at[1]); });
//   });
//   const std::vector<uint8_t> binary = writeProgramBinary({.kernels = {kernel}});
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zvec_host {

enum class Toolchain { kKernelLanguage, kCompilerBinary };

// Made by the functions below. A compiler binary has pointers (the first three kinds), semaphores and scalars only.
struct Parameter {
  enum class Kind { kGlobal, kFastGlobal, kConstant, kLongAddress, kLocal, kSemaphore, kStructure, kValue };
  enum class Number { kSigned, kUnsigned, kFloat };

  Kind kind;
  std::string name;
  std::string typeName;
  int32_t size = 4;  // for a value or a structure, what the application passes

  // Of a value.
  Number number = Number::kSigned;
  uint32_t elementSize = 4;
  uint32_t elementCount = 1;

  // Written in place of the flags, or the type descriptor, that the rest implies.
  std::optional<uint64_t> typeBits;
};

inline Parameter global(std::string name) { return {Parameter::Kind::kGlobal, std::move(name), "void*"}; }
inline Parameter fastGlobal(std::string name) { return {Parameter::Kind::kFastGlobal, std::move(name), "void*"}; }
inline Parameter constant(std::string name) { return {Parameter::Kind::kConstant, std::move(name), "void*"}; }
inline Parameter longAddress(std::string name) { return {Parameter::Kind::kLongAddress, std::move(name), "void*"}; }
inline Parameter local(std::string name) { return {Parameter::Kind::kLocal, std::move(name), "void*"}; }
inline Parameter semaphore(std::string name) { return {Parameter::Kind::kSemaphore, std::move(name), "semaphore"}; }

template <typename T>
Parameter structure(std::string name) {
  return {Parameter::Kind::kStructure, std::move(name), "struct", sizeof(T)};
}

// A scalar, or a vector of 2, 3, 4, 8 or 16 elements. One of 3 is passed as one of 4.
Parameter value(std::string name, Parameter::Number number, uint32_t elementSize, uint32_t elementCount);

template <typename T>
Parameter value(std::string name, uint32_t elementCount = 1) {
  static_assert(std::is_integral_v<T> || std::is_same_v<T, float>);
  using Number = Parameter::Number;
  const Number whole = std::is_signed_v<T> ? Number::kSigned : Number::kUnsigned;
  return value(std::move(name), std::is_integral_v<T> ? whole : Number::kFloat, sizeof(T), elementCount);
}

struct KernelDescription {
  std::string name;  // also that of the registered function that its code runs
  std::vector<Parameter> parameters;

  size_t codeSize = 0;                       // the code image is filled up to this
  std::optional<std::vector<uint8_t>> code;  // in place of the code image
  std::vector<uint8_t> constants;
  std::vector<uint8_t> elf;
  uint32_t localMemorySize = 0;
  uint32_t privateMemorySize = 0;  // per lane; what structures and stack arguments need is added
  uint32_t stackSize = 0;
  bool usesEdma = false;
  bool usesOsg = false;
  uint64_t otherFlags = 0;  // further bits of the kernel flags, or of the executable flags

  // The kernel language only.
  bool usesGtcl = false;
  std::array<int32_t, 3> workGroupSize{};
  // A positive multiple of 4. Arguments past so many bytes go on the stack; a value may lie across the two.
  std::optional<uint32_t> registerBytes;

  // Compiler binaries only: the bytes with which local memory starts.
  std::vector<uint8_t> localData;
};

struct ProgramDescription {
  std::vector<KernelDescription> kernels;
  std::string options;
  std::vector<std::vector<uint8_t>> intermediateCode;
};

// Where each parameter's slot begins in the argument table. The two toolchains place them differently.
std::vector<size_t> tableOffsets(const KernelDescription& kernel, Toolchain toolchain = Toolchain::kKernelLanguage);

// For clCreateProgramWithBinary.
std::vector<uint8_t> writeProgramBinary(const ProgramDescription& program);
std::vector<uint8_t> writeThinProgramBinary(const ProgramDescription& program);

// For ciCreateKernelWithBinaryQBX. Throws std::invalid_argument for a parameter that a compiler binary cannot have.
std::vector<uint8_t> writeCompilerBinary(const KernelDescription& kernel);

}  // namespace zvec_host
