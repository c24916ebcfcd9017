// The packed program binary: a header, one record for each kernel, then the data that they point to. Everything is
// little-endian, offsets count from the start of the binary, and nothing is aligned.
#pragma once

#include <cstddef>

#include "core/types.h"

struct ProgramBinInfo_v4 {
  rt_uint version;
  rt_uint totalSize;
  rt_uint64 hash;  // of everything after it
  rt_uint optionsSize;
  rt_uint optionsOffset;
  // Intermediate code. Sizes, formats and kinds are arrays of 32-bit words; the bytes of all entries are one run.
  rt_uint irCount;
  rt_uint irSizesOffset;
  rt_uint irBytesOffset;
  rt_uint irFormatsOffset;
  rt_uint irKindsOffset;
  rt_uint kernelCount;
  rt_uchar reserved[80];
};
static_assert(sizeof(ProgramBinInfo_v4) == 128 && offsetof(ProgramBinInfo_v4, kernelCount) == 0x2c);

inline constexpr rt_size kHashedFrom = offsetof(ProgramBinInfo_v4, optionsSize);

struct [[gnu::packed]] KernelBinInfo_v4 {
  rt_uint instructionVersion;
  rt_uint64 usedFeatures;
  rt_uint nameSize;
  rt_uint nameOffset;
  // The parameters. Sizes, flags and lengths are arrays of 64-bit words, private offsets of 32-bit words; the texts of
  // all parameters are one run each, without terminators.
  rt_uint argCount;
  rt_uint argSizesOffset;
  rt_uint argFlagsOffset;
  rt_uint argTypeNameLengthsOffset;
  rt_uint argTypeNamesOffset;
  rt_uint argNameLengthsOffset;
  rt_uint argNamesOffset;
  rt_uint argPrivateOffsetsOffset;
  rt_uint codeSize;
  rt_uint codeOffset;
  rt_uint64 localMemorySize;
  rt_uint privateMemorySize;
  rt_uint64 constPoolSize;
  rt_uint64 totalPoolSize;
  rt_uint constPoolOffset;
  rt_uint structAreaSize;
  rt_uint stackArgumentSize;
  rt_uint registerArgumentSize;
  rt_uint reserved0;
  rt_uint argBufSize;
  rt_uint64 flags;
  rt_uint64 elfSize;
  rt_uint elfOffset;
  rt_uint64 rvStackSize;
  rt_uint structAreaPadding;
  rt_int workGroupSizeX;
  rt_int workGroupSizeY;
  rt_int workGroupSizeZ;
  rt_uchar reserved1[12];
  rt_uint osgMaxCount;
  rt_uchar reserved2[228];
};
static_assert(sizeof(KernelBinInfo_v4) == 400 && offsetof(KernelBinInfo_v4, osgMaxCount) == 0xa8);

// The bits of KernelBinInfo_v4::usedFeatures.
inline constexpr rt_uint64 kFeatureHardwareLogger = 1 << 0;
inline constexpr rt_uint64 kFeatureLongAddress = 1 << 1;
inline constexpr rt_uint64 kSupportedFeatures = kFeatureHardwareLogger | kFeatureLongAddress;
