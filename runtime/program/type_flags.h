// The flag words in which the two toolchains describe kernels and their parameters. Bits without a name here are kept
// and never looked at.
#pragma once

#include <initializer_list>

#include "core/types.h"

// A 64-bit word, asked by the bit positions that `Bit` names.
template <typename Bit>
struct FlagWord {
  rt_uint64 bits = 0;

  static constexpr FlagWord of(std::initializer_list<Bit> set) {
    FlagWord word;
    for (const Bit bit : set) word.bits |= rt_uint64{1} << static_cast<rt_uint>(bit);
    return word;
  }

  constexpr bool has(Bit bit) const { return hasAny({bit}); }
  constexpr bool hasAny(std::initializer_list<Bit> set) const { return (bits & of(set).bits) != 0; }
  constexpr bool hasAll(std::initializer_list<Bit> set) const { return (~bits & of(set).bits) == 0; }

  // For "%llx" and "%llu".
  constexpr unsigned long long printable() const { return bits; }
};

// Of a kernel-language kernel.
enum class KernelFlag : rt_uint {
  kUsesLogger = 2,
  kHardwareLogger = 4,  // without it, kUsesLogger means the software logger
  kUsesEdma = 6,
  kStackArgumentsInTable = 11,  // it reads them from the argument table, so they need no copy in private memory
  kUsesGtcl = 13,
};
using KernelFlags = FlagWord<KernelFlag>;

// Of a parameter of a kernel-language kernel.
enum class ArgBitCL : rt_uint {
  kChar = 3,
  kShort = 4,
  kInt = 5,
  kLong = 6,
  kFloat = 7,
  kHalf = 8,
  kPointer = 9,
  kAggregate = 10,
  kByValue = 11,
  kReadOnly = 14,
  kWriteOnly = 15,
  kReadWrite = 16,
  kVector2 = 20,
  kVector3 = 21,
  kVector4 = 22,
  kVector8 = 23,
  kVector16 = 24,
  kGlobal = 25,
  kLocal = 26,
  kConstant = 27,
  kFastGlobal = 28,
  kConst = 29,
  kRestrict = 30,
  kVolatile = 31,
  kPaired = 32,  // two elements share a lane
  kSplit = 33,   // an element takes two lanes
  kSemaphore = 37,
  kLongAddress = 38,
};
using ArgTypeFlagCL = FlagWord<ArgBitCL>;

// Of a parameter of a kernel from a compiler binary.
enum class ArgBitCI : rt_uint {
  kUnsigned = 0,
  kBool = 2,
  kChar = 3,
  kShort = 4,
  kInt = 5,
  kLong = 6,
  kFloat = 7,
  kPointer = 10,
  kByValue = 11,
  kSemaphore = 37,
};
using ArgTypeFlagCI = FlagWord<ArgBitCI>;
