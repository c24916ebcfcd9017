// Arithmetic on sizes and offsets that come from outside.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

namespace zvec_common {

// An unsigned 64-bit value that remembers an overflow. Write the whole expression, then ask once:
//
//   if (!(Checked(row) * pitch + width).fitsIn(bufferSize)) return CL_INVALID_VALUE;
class Checked {
 public:
  constexpr Checked(uint64_t value = 0) : mValue(value) {}

  constexpr bool valid() const { return mValid; }
  // Whether nothing overflowed and the result is at most `limit`.
  constexpr bool fitsIn(uint64_t limit) const { return mValid && mValue <= limit; }
  // The result, or the largest value after an overflow.
  constexpr uint64_t value() const { return mValid ? mValue : std::numeric_limits<uint64_t>::max(); }

  // The next multiple of `alignment`, which is not 0.
  constexpr Checked alignedUp(uint64_t alignment) const { return *this + (alignment - mValue % alignment) % alignment; }

  friend constexpr Checked operator+(Checked a, Checked b) {
    a.mValid &= !__builtin_add_overflow(a.mValue, b.mValue, &a.mValue) && b.mValid;
    return a;
  }
  friend constexpr Checked operator-(Checked a, Checked b) {
    a.mValid &= !__builtin_sub_overflow(a.mValue, b.mValue, &a.mValue) && b.mValid;
    return a;
  }
  friend constexpr Checked operator*(Checked a, Checked b) {
    a.mValid &= !__builtin_mul_overflow(a.mValue, b.mValue, &a.mValue) && b.mValid;
    return a;
  }
  constexpr Checked& operator+=(Checked other) { return *this = *this + other; }
  constexpr Checked& operator*=(Checked other) { return *this = *this * other; }

 private:
  uint64_t mValue;
  bool mValid = true;
};

// Whether the `size` bytes at `offset` lie inside `total` bytes.
constexpr bool rangeFits(uint64_t offset, uint64_t size, uint64_t total) {
  return offset <= total && size <= total - offset;
}

// The next multiple of `alignment`, for a value known to leave room for it.
template <std::unsigned_integral T>
constexpr T alignUp(T value, uint64_t alignment) {
  return static_cast<T>((value + alignment - 1) / alignment * alignment);
}

}  // namespace zvec_common
