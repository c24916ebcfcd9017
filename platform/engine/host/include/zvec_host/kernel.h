// Kernels on the host. The accelerator's instruction set is not modelled: a kernel is a C++ function, found through
// the name in its code image and called once for each work-group, one at a time.
//
//   zvec_host::registerKernel("invert", [](zvec_host::KernelCall& call) {
//     const auto pixels = call.buffer<uint8_t>(kPixelsOffset, call.geometry.end(0));
//     call.forEachItem([&](const zvec_host::WorkId& id) { pixels[id[0]] ^= 0xff; });
//   });
//
// It sees only what the run-time's preloads put into L1. Whatever it asks for that is not there, and any
// exception that it throws, fails the run. It is native code, so staying inside the spans that it gets is up to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>

#include "zvec_common/byte_reader.h"

namespace zvec_host {

using WorkId = std::array<uint64_t, 3>;

// Dimensions beyond workDim have offset 0 and size 1.
struct LaunchGeometry {
  uint64_t workDim;
  WorkId globalOffset;
  WorkId globalSize;
  WorkId localSize;
  WorkId groupCount;

  // One more than the largest global id.
  uint64_t end(size_t dimension) const { return globalOffset[dimension] + globalSize[dimension]; }
};

// One work-group of one launch. Every span stays valid until the function returns.
class KernelCall {
 public:
  static constexpr size_t kLanes = 64;
  static constexpr size_t kOsgEntrySize = 256;

  LaunchGeometry geometry{};
  WorkId groupId{};

  std::span<const uint8_t> argumentTable;
  std::span<const uint8_t> constants;
  std::span<uint8_t> localMemory;
  std::span<uint8_t> privateMemory;  // of all lanes, interleaved; see privateByte
  std::span<uint8_t> osgArea;        // entries of kOsgEntrySize bytes; empty for a kernel that does not use it

  // The slot at a byte offset of the argument table.
  template <typename T>
  T arg(size_t offset) const {
    zvec_common::ByteReader table(argumentTable);
    table.seek(offset);
    return table.read<T>();
  }

  // `count` items at a device address, in any memory.
  template <typename T>
  std::span<T> memory(uint64_t address, size_t count) {
    return {reinterpret_cast<T*>(translate(address, zvec_common::Checked(count) * sizeof(T), alignof(T))), count};
  }

  // `count` items of the buffer, or local memory, whose 32-bit address is in the slot at `offset`.
  template <typename T>
  std::span<T> buffer(size_t offset, size_t count) {
    return memory<T>(arg<uint32_t>(offset), count);
  }

  // A lane's copy of the structure whose private address is in the slot at `offset`.
  template <typename T>
  T structure(size_t offset, size_t lane = 0) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint64_t first = arg<uint32_t>(offset) - mPrivateAddress / kLanes;
    std::array<uint8_t, sizeof(T)> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = privateByte(lane, first + i);
    return std::bit_cast<T>(bytes);
  }

  uint8_t& privateByte(size_t lane, uint64_t index) const;

  // Calls `body` with the global id of each work-item of the group.
  template <typename Body>
  void forEachItem(Body body) const {
    const WorkId& size = geometry.localSize;
    WorkId first;
    for (size_t i = 0; i < first.size(); ++i) first[i] = geometry.globalOffset[i] + groupId[i] * size[i];
    for (uint64_t z = 0; z < size[2]; ++z) {
      for (uint64_t y = 0; y < size[1]; ++y) {
        for (uint64_t x = 0; x < size[0]; ++x) body(WorkId{first[0] + x, first[1] + y, first[2] + z});
      }
    }
  }

  virtual void waitSemaphore(uint32_t id) = 0;
  virtual void wakeSemaphore(uint32_t id) = 0;

 protected:
  ~KernelCall() = default;

  virtual uint8_t* translate(uint64_t address, zvec_common::Checked size, size_t align) = 0;

  uint64_t mPrivateAddress = 0;
};

using KernelFunction = std::function<void(KernelCall&)>;

// Registers a function for the whole process, in place of any with that name. Runs may call it from several threads.
void registerKernel(const std::string& name, KernelFunction function);

// Wakes a process-wide semaphore, as another part of the system would. Its id is 30 or above, and not 255.
void postSemaphore(uint32_t id);

}  // namespace zvec_host
