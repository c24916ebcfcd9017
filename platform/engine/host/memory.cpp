/*
 * Describes pieces of device memory by physical address, size, name and, where the CPU can reach
 * them, host address. A view adds its offset to both addresses of its parent and holds on to the
 * parent, while the on-chip kinds add a local address to the base of their range and have no host
 * address. Nothing here checks bounds, so callers must pass ranges that fit.
 */
#include "zvec_sys/memory.h"

#include <cerrno>
#include <ostream>

#include "engine/host/address_map.h"
#include "engine/host/hook_points.h"
#include "zvec_common/text.h"

namespace zvec_sys::memory {

Memory::Memory(MemoryKind kind, uint64_t pa, void* va, uint64_t size, std::string name)
    : mKind(kind), mPA(pa), mVA(va), mSize(size), mName(std::move(name)) {}

// `parent` is moved into mParent, so the members computed from it have to be declared before
// mParent, whatever the order of this list. A parent without a host address gives a view without
// one, not null plus an offset.
Memory::Memory(std::shared_ptr<Memory> parent, uint64_t offset, uint64_t size, std::string name)
    : mKind(parent->mKind),
      mPA(parent->mPA + offset),
      mVA(parent->mVA != nullptr ? static_cast<uint8_t*>(parent->mVA) + offset : nullptr),
      mSize(size),
      mName(std::move(name)),
      mParent(std::move(parent)),
      mOffset(offset) {}

Memory::~Memory() = default;

namespace {

// Host DRAM is coherent, so cache maintenance is only noted, and refused for memory that the CPU cannot reach.
int maintain(const char* operation, const Memory& memory) {
  // Noted before the check, so a refused call is recorded as well.
  zvec_host::recordCall(operation, {static_cast<int64_t>(memory.getSize())});
  return memory.getVA() != nullptr ? 0 : -EINVAL;
}

}  // namespace

int Memory::flush() { return maintain("flush", *this); }
int Memory::invalidate() { return maintain("invalidate", *this); }

std::ostream& operator<<(std::ostream& out, const Memory& memory) {
  return out << "Memory(name:" << memory.getName() << ", pa:0x" << zvec_common::Hex{memory.getPA()}
             << ", size:" << memory.getSize() << ")";
}

L1Memory::L1Memory(uint64_t localAddress, uint64_t size, std::string name)
    : Memory(MemoryKind::kL1, zvec_host::kL1Range.base + localAddress, nullptr, size, std::move(name)) {}

ItcmMemory::ItcmMemory(uint64_t localAddress, uint64_t size)
    : Memory(MemoryKind::kItcm, zvec_host::kItcmRange.base + localAddress, nullptr, size, "ITCM") {}

TcmMemory::TcmMemory(uint64_t localAddress, uint64_t size, std::string name)
    : Memory(MemoryKind::kTcm, localToPhysicalAddr(localAddress), nullptr, size, std::move(name)) {}

uint64_t TcmMemory::localToPhysicalAddr(uint64_t localAddress) { return zvec_host::kTcmRange.base + localAddress; }

}  // namespace zvec_sys::memory
