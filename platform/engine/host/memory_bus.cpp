/*
 * Turns device addresses into host bytes for one running subcommand. translate picks L1, ITCM, TCM
 * or DRAM by the range that holds the address, and a range that no on-chip memory holds is looked
 * up as DRAM. After enableMpu, TCM and DRAM ranges must also pass checkMpu.
 */
#include "engine/host/memory_bus.h"

#include <algorithm>

#include "engine/host/command_format.h"
#include "engine/host/dram.h"
#include "zvec_common/text.h"

namespace zvec_host {
namespace {

[[noreturn]] void refuse(uint64_t address, uint64_t size, const char* reason) {
  throw Violation(zvec_common::concat("the ", size, " bytes at 0x", zvec_common::Hex{address}, " ", reason));
}

std::span<uint8_t> translateOwnMemory(Arena& arena, AddressRange range, uint64_t address, uint64_t size) {
  if (arena.bytes().empty()) arena = Arena(range.size);
  // The caller has checked that `range` contains the bytes, so the subtraction cannot wrap.
  return arena.bytes().subspan(address - range.base, size);
}

}  // namespace

void MemoryBus::enableMpu(uint64_t address, uint64_t count) {
  std::pmr::vector<AddressRange> regions(&mListMemory);
  if (count > 0) {
    // The table is read past the MPU check, so regions that are already in force do not have to
    // cover it.
    const auto table = translateDram(address, (zvec_common::Checked(count) * sizeof(AddressRange)).value());
    regions.resize(count);
    std::memcpy(regions.data(), table.data(), table.size());
  }
  // A count of 0 still sets the list, though empty, and checkMpu then refuses every DRAM and TCM
  // range.
  mMpuRegions = std::move(regions);
}

std::span<uint8_t> MemoryBus::translate(uint64_t address, uint64_t size) {
  if (size == 0) return {};
  if (kL1Range.contains(address, size)) return translateOwnMemory(mL1, kL1Range, address, size);
  if (kItcmRange.contains(address, size)) return translateOwnMemory(mItcm, kItcmRange, address, size);
  const auto bytes = kTcmRange.contains(address, size) ? translateTcm(address, size) : translateDram(address, size);
  checkMpu(address, size);
  return bytes;
}

void MemoryBus::checkMpu(uint64_t address, uint64_t size) const {
  if (!mMpuRegions) return;
  const auto startsAtOrBelow = [&](const AddressRange& region) { return region.base <= address; };
  // The regions must be in ascending order of base. Only the last one that starts at or below the
  // address is tried, so a range that runs from one region into the next is refused even if they
  // touch.
  const auto above = std::partition_point(mMpuRegions->begin(), mMpuRegions->end(), startsAtOrBelow);
  if (above == mMpuRegions->begin() || !std::prev(above)->contains(address, size)) {
    refuse(address, size, "lie outside the MPU regions");
  }
}

std::span<uint8_t> MemoryBus::translateTcm(uint64_t address, uint64_t size) const {
  if (!AddressRange{kTcmRange.base, mTcm.size()}.contains(address, size)) {
    refuse(address, size, "lie beyond the TCM that the subcommand declared");
  }
  return mTcm.subspan(address - kTcmRange.base, size);
}

std::span<uint8_t> MemoryBus::translateDram(uint64_t address, uint64_t size) {
  // The map runs from high to low addresses, so this finds the nearest block that starts at or
  // below the address.
  auto known = mDramBlocks.lower_bound(address);
  if (known == mDramBlocks.end() || !AddressRange{known->first, known->second->getSize()}.contains(address, size)) {
    const ZvecMem block = findDram(address, size);
    if (!block) refuse(address, size, "do not lie in any one memory");
    // The map shares ownership of the block, which keeps the returned spans valid as long as the
    // bus.
    known = mDramBlocks.emplace(block->getPA(), block).first;
  }
  return bytesOf(*known->second).subspan(address - known->first, size);
}

}  // namespace zvec_host
