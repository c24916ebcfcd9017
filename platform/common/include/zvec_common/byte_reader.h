// The one way in which bytes from outside are read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "zvec_common/checked.h"

namespace zvec_common {

static_assert(std::endian::native == std::endian::little, "every binary format is read in place as little-endian");

using ByteSpan = std::span<const uint8_t>;

// Thrown for bytes that do not hold what their format promises.
class MalformedBytes : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cursor over bytes that it does not own. Whatever would pass the end throws MalformedBytes and moves nothing.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : mBytes(bytes) {}

  size_t position() const { return mPosition; }
  size_t remaining() const { return mBytes.size() - mPosition; }

  void seek(uint64_t position) {
    require(position <= mBytes.size());
    mPosition = position;
  }

  ByteSpan take(Checked size) {
    require(size.fitsIn(remaining()));
    const ByteSpan taken = mBytes.subspan(mPosition, size.value());
    mPosition += taken.size();
    return taken;
  }

  std::string_view takeText(Checked size) {
    const ByteSpan taken = take(size);
    return {reinterpret_cast<const char*>(taken.data()), taken.size()};
  }

  // Every bit pattern must be a valid T: no bool, and enumerations only with a fixed underlying type.
  template <typename T>
  T read() {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>);
    T value;
    std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
    return value;
  }

  // Reads a count of items that follow, each of at least `itemSize` bytes. The result is safe to reserve memory for.
  template <std::unsigned_integral Count = uint32_t>
  Count readCount(size_t itemSize) {
    ByteReader ahead = *this;
    const auto count = ahead.read<Count>();
    require((Checked(count) * itemSize).fitsIn(ahead.remaining()));
    *this = ahead;
    return count;
  }

 private:
  static void require(bool inBounds) {
    if (!inBounds) throw MalformedBytes("the data ends too early");
  }

  ByteSpan mBytes;
  size_t mPosition = 0;
};

}  // namespace zvec_common
