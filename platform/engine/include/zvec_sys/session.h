#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zvec_sys/memory.h"

// A connection to the accelerator's driver. Every operation is thread-safe and returns null when it is refused.
class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False when the driver could not be reached; such a session must not be used.
  bool isOpen() const { return mOpen; }

  // A pool that starts with `size` bytes and grows by as many.
  std::shared_ptr<zvec_sys::memory::MemoryPool> createMemPool(uint64_t size, const std::string& name);

  // Zeroed DRAM.
  ZvecMem memAlloc(uint32_t size, uint32_t align, const std::string& name, zvec_sys::memory::MemProperty property,
                   bool cpuMapped);
  // Zeroed DRAM for the command buffer at position `index` of a subcommand.
  ZvecMem cmdBufAlloc(uint32_t size, uint32_t align, const std::string& name, uint32_t index);
  // The first `size` bytes of a shared-memory file. The descriptor stays the caller's.
  ZvecMem memImport(int fd, uint32_t size, const std::string& name, bool cpuMapped);

  // Views of on-chip memory; `address` counts from the start of that memory.
  ZvecMem tcmAlloc(uint32_t address, uint32_t size, const std::string& name);
  ZvecMem l1Alloc(uint32_t address, uint32_t size, const std::string& name);
  ZvecMem itcmAlloc(uint32_t address, uint32_t size);

  // A window of `parent`, which it keeps alive.
  ZvecMem subMemAlloc(const ZvecMem& parent, uint32_t offset, uint32_t size, const std::string& name);

 private:
  bool mOpen;
};
