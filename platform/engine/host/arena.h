#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace zvec_host {

// The bytes of an on-chip memory, on loan until the object is destroyed. They hold whatever the last borrower left,
// or the poison pattern when that setting is on.
class Arena {
 public:
  Arena() = default;
  // `size` is at most the size of the TCM, the largest on-chip memory.
  explicit Arena(size_t size);

  std::span<uint8_t> bytes() const;

  struct Storage;

 private:
  struct GiveBack {
    void operator()(Storage* storage) const;
  };

  std::unique_ptr<Storage, GiveBack> mStorage;
  size_t mSize = 0;
};

}  // namespace zvec_host
