#include "core/helpers.h"

#include <cstdio>
#include <cstring>

#include "core/logging.h"
#include "zvec_common/text.h"
#include "zvec_util/hash.h"

MallocPtr<rt_uchar> rtMemAlloc(rt_size size) {
  constexpr auto kSignature = "void *rtMemAlloc(rt_size)";
  MallocPtr<rt_uchar> block(static_cast<rt_uchar*>(std::calloc(1, size)));
  if (!block) RT_ERROR("%s: rtMemAlloc call malloc fail!\n", kSignature);
  return block;
}

void rtMemSet(void* dst, rt_int value, rt_size size) {
  constexpr auto kSignature = "void rtMemSet(void *, rt_int, rt_size)";
  if (dst == nullptr) {
    RT_ERROR("%s: memset return ptr is NULL!", kSignature);
    return;
  }
  std::memset(dst, value, size);
}

void rtMemCpy(void* dst, rt_size dstOffset, const void* src, rt_size srcOffset, rt_size size) {
  constexpr auto kSignature = "void rtMemCpy(void *, const void *, rt_size)";
  if (dst == nullptr) {
    RT_ERROR("%s: memcpy return ptr is NULL!", kSignature);
    return;
  }
  // The source may be the null data() of an empty container.
  if (size > 0) std::memcpy(static_cast<char*>(dst) + dstOffset, static_cast<const char*>(src) + srcOffset, size);
}

rtHash rtHash::of(std::span<const rt_uchar> bytes) {
  return {zvec_util::v3::genHash::genHash(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
}

std::string getHashString(const void* data, rt_size bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const rt_uchar byte : std::span(static_cast<const rt_uchar*>(data), bytes)) {
    text += {kDigits[byte / 16], kDigits[byte % 16]};
  }
  return text;
}

std::string_view getSubString(std::string_view text, char separator) {
  const rt_size position = text.find(separator);
  return position == std::string_view::npos ? std::string_view() : text.substr(position + 1);
}

MallocPtr<char> createCString(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  char* text = nullptr;
  const int length = vasprintf(&text, format, copy);
  va_end(copy);
  return MallocPtr<char>(length < 0 ? nullptr : text);
}

timeval timeNow() {
  timeval now{};
  if (rt_logger::isOn(LogType::kApi, &rt_logger::Loggers::api)) gettimeofday(&now, nullptr);
  return now;
}

std::string formatDuration(timeval end, timeval start) {
  const rt_uint64 microseconds = (end.tv_sec - start.tv_sec) * 1'000'000 + (end.tv_usec - start.tv_usec);
  return zvec_common::concat(static_cast<float>(microseconds) / 1000, "ms");
}
