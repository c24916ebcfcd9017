// The kernel compiler's reader of its own binaries. Every function may be called from any thread.
//
// The caller zero-fills a record before it asks for it. Handles and bytes that come from a LinkOut are valid until it
// is freed.
#pragma once

#include <cstddef>
#include <cstdint>

struct LinkOut;
struct CompileOut;
struct FuncOutTable;
struct ArgOutTable;

// What a kernel needs of the device, as bits.
using ExeInfoFlag = uint64_t;
inline constexpr ExeInfoFlag kExeUsesEdma = 1 << 2;
inline constexpr ExeInfoFlag kExeUsesOsg = 1 << 7;

struct LinkOutInfo {
  uint32_t instrBufSize;
  uint32_t reserved0[8];
  uint32_t privateMemorySize;  // per lane
  uint32_t localMemorySize;
  uint32_t reserved1;
  uint32_t rvStackSize;
  uint32_t reserved2[15];
};
static_assert(sizeof(LinkOutInfo) == 112 && offsetof(LinkOutInfo, privateMemorySize) == 36 &&
              offsetof(LinkOutInfo, rvStackSize) == 48);

struct CompileOutInfo {
  uint64_t reserved0;
  const FuncOutTable* functions;
  uint64_t reserved1[7];
};
static_assert(sizeof(CompileOutInfo) == 72);

struct FuncOutInfo {
  uint32_t reserved[5];
  uint32_t argCount;
  const ArgOutTable* arguments;
};
static_assert(sizeof(FuncOutInfo) == 32);

struct ArgOutInfo {
  uint64_t reserved0[2];
  uint64_t typeDescriptor;
  uint64_t reserved1[2];
};
static_assert(sizeof(ArgOutInfo) == 40);

struct ZVECELFRawData {
  const uint8_t* data;
  uint64_t size;
};

// 0 for a binary that cannot be read.
ExeInfoFlag _ciGetExeInfo(const uint8_t* binary, size_t size);

// kCiSuccess and a new LinkOut, which keeps no pointer to the binary; or 0, and `*linkOut` is left alone.
inline constexpr int kCiSuccess = 1;
int _ciCreateKernelWithBinary(const uint8_t* binary, size_t size, LinkOut** linkOut);
// Leaves null in `*linkOut`.
void ciFreeLinkOut(LinkOut** linkOut);

void ciGetLinkOutInfo(LinkOutInfo* info, const LinkOut* linkOut);
ZVECELFRawData ciGetLinkOutInstrBuf(const LinkOut* linkOut);
ZVECELFRawData ciGetLinkOutConstPool(const LinkOut* linkOut);
ZVECELFRawData ciGetLinkOutLocal(const LinkOut* linkOut);
const uint8_t* ciGetLinkOutELFBin(const LinkOut* linkOut);
uint32_t ciGetLinkOutELFSize(const LinkOut* linkOut);

// Null on failure.
const CompileOut* ciGetBinaryCompileOut(const LinkOut* linkOut);
void ciGetCompileOutInfo(CompileOutInfo* info, const CompileOut* compileOut);
// Function 0 is the kernel. An index past the end leaves the record alone.
void ciGetFuncOutInfo(FuncOutInfo* info, const FuncOutTable* functions, uint32_t index);
void ciGetArgOutInfo(ArgOutInfo* info, const ArgOutTable* arguments, uint32_t index);

// The size in bytes of the type that a descriptor stands for.
int ciGetTySize(uint64_t typeDescriptor);
