// Device memory. A Session hands it out; it is always held by a shared pointer, never changes its address or size, and
// goes back with its last reference, on any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace zvec_sys::memory {

// How DRAM is to be allocated.
enum class MemProperty : uint32_t {
  kUncached = 0,
  kCached = 1,
  kUncachedHighAddress = 4,  // "high": the device address does not fit 32 bits
  kCachedHighAddress = 5,
};

enum class MemoryKind : uint8_t { kDram, kL1, kItcm, kTcm };

class Memory {
 public:
  Memory(MemoryKind kind, uint64_t pa, void* va, uint64_t size, std::string name);
  // A window of `size` bytes at `offset` in `parent`.
  Memory(std::shared_ptr<Memory> parent, uint64_t offset, uint64_t size, std::string name);
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  virtual ~Memory();

  MemoryKind getKind() const { return mKind; }
  // The device address; never 0.
  uint64_t getPA() const { return mPA; }
  // The CPU address; null for on-chip memory.
  void* getVA() const { return mVA; }
  // Exactly the size that was asked for.
  uint64_t getSize() const { return mSize; }
  const std::string& getName() const { return mName; }
  bool isHighAddr() const { return mPA > UINT32_MAX; }

  // For a window, the memory it was cut from and its offset there; otherwise null and 0.
  const std::shared_ptr<Memory>& getParent() const { return mParent; }
  uint64_t getOffset() const { return mOffset; }

  // CPU cache maintenance. Both return 0 on success.
  int flush();
  int invalidate();

 private:
  MemoryKind mKind;
  uint64_t mPA;
  void* mVA;
  uint64_t mSize;
  std::string mName;
  std::shared_ptr<Memory> mParent;
  uint64_t mOffset = 0;
};

std::ostream& operator<<(std::ostream& out, const Memory& memory);

// All alignments are powers of two.

class DramMemory : public Memory {
 public:
  static constexpr uint64_t defaultMemAlign = 128;
  static constexpr uint64_t defaultCmdBufAlign = 128;

  DramMemory(uint64_t pa, void* va, uint64_t size, std::string name)
      : Memory(MemoryKind::kDram, pa, va, size, std::move(name)) {}
};

// The three on-chip kinds are views of a place that the caller chose. They own no bytes and may overlap.

// The vector unit's data memory.
class L1Memory : public Memory {
 public:
  static constexpr uint64_t maxSize = 1 << 20;
  static constexpr uint64_t defaultMemAlign = 128;
  static constexpr uint64_t ciMemAlign = 128;  // for the tables of compiler-binary kernels
  static constexpr uint64_t privateMemAlign = 128;

  L1Memory(uint64_t localAddress, uint64_t size, std::string name);
};

// The vector unit's instruction memory.
class ItcmMemory : public Memory {
 public:
  static constexpr uint64_t maxSize = 128 << 10;
  static constexpr uint64_t defaultMemAlign = 64;
  static constexpr uint64_t superloopSize = 16 << 10;  // taken by the unit's own dispatch loop

  ItcmMemory(uint64_t localAddress, uint64_t size);
};

// The on-chip memory that all units share.
class TcmMemory : public Memory {
 public:
  static constexpr uint64_t maxSize = 4 << 20;
  static constexpr uint64_t defaultMemAlign = 128;
  static constexpr uint64_t warnSize = 2 << 20;  // using more than this may push other users of the TCM into DRAM

  TcmMemory(uint64_t localAddress, uint64_t size, std::string name);

  // The device address that was asked for, even if the driver backs the range with DRAM.
  uint64_t getPreFallbackPa() const { return getPA(); }
  static uint64_t localToPhysicalAddr(uint64_t localAddress);
};

// DRAM that is reserved in large steps and handed out in small blocks. Every operation is thread-safe.
class MemoryPoolBase {
 public:
  virtual ~MemoryPoolBase() = default;

  // The least number of bytes by which the pool grows from now on.
  virtual void setExtendSize(uint32_t bytes) = 0;
  // Bytes reserved, and bytes in blocks that are alive.
  virtual uint64_t getSize() const = 0;
  virtual uint64_t getUsedSize() const = 0;
};

class MemoryPool : public MemoryPoolBase {
 public:
  // A block, which keeps the pool alive; null when the pool cannot grow. What it holds is not promised.
  virtual std::shared_ptr<Memory> acquire(uint64_t size, uint64_t align, const std::string& name) = 0;
};

}  // namespace zvec_sys::memory

using ZvecMem = std::shared_ptr<zvec_sys::memory::Memory>;
