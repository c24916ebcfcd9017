// Small memory, text and time helpers.
#pragma once

#include <sys/time.h>

#include <compare>
#include <cstdarg>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/types.h"
#include "zvec_common/checked.h"

using zvec_common::alignUp;
using zvec_common::Checked;
using zvec_common::rangeFits;

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// Owns a block from the C heap.
template <typename T>
using MallocPtr = std::unique_ptr<T, FreeBlock>;

// A zero-filled block; null, after an error line, when there is no memory.
MallocPtr<rt_uchar> rtMemAlloc(rt_size size);

// These log an error and write nothing when `dst` is null. The ranges must be valid and must not overlap.
void rtMemSet(void* dst, rt_int value, rt_size size);
void rtMemCpy(void* dst, rt_size dstOffset, const void* src, rt_size srcOffset, rt_size size);

inline void rtMemCpy(void* dst, const void* src, rt_size size) { rtMemCpy(dst, 0, src, 0, size); }
inline void rtMemCpy(void* dst, rt_size dstOffset, const void* src, rt_size size) {
  rtMemCpy(dst, dstOffset, src, 0, size);
}
inline void rtMemCpy(void* dst, const void* src, rt_size srcOffset, rt_size size) {
  rtMemCpy(dst, 0, src, srcOffset, size);
}

// The identity of a run of bytes, such as a kernel's code or constants.
struct rtHash {
  rt_uint64 value = 0;

  static rtHash of(std::span<const rt_uchar> bytes);
  // NOLINTNEXTLINE(modernize-use-nullptr): it takes the 0 that the result is compared with for a pointer.
  auto operator<=>(const rtHash&) const = default;
};

// Two upper-case hexadecimal digits for each byte, in memory order.
std::string getHashString(const void* data, rt_size bytes);
inline std::string getHashString(rtHash hash) { return getHashString(&hash.value, sizeof hash.value); }

// The pieces one after the other, in a string that is allocated once.
inline std::string joinText(std::initializer_list<std::string_view> pieces) {
  rt_size size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// What follows the first `separator` in `text`; empty when there is none.
std::string_view getSubString(std::string_view text, char separator);

// Formats as printf does; null on failure.
[[gnu::format(printf, 1, 0)]] MallocPtr<char> createCString(const char* format, va_list arguments);

// The time of day while API calls are logged; otherwise zero, without a look at the clock.
timeval timeNow();

// The time between the two in milliseconds, as in "1000.5ms".
std::string formatDuration(timeval end, timeval start);
