#include "zvec_sys/engines.h"

#include <algorithm>
#include <stdexcept>

#include "engine/host/address_map.h"
#include "engine/host/command_format.h"
#include "engine/host/command_writer.h"
#include "engine/host/hook_points.h"

namespace zvec_sys::engine30 {
namespace {

using zvec_host::AddressRange;
using zvec_host::DriverInfo;

enum Error : int { kOk = 0, kBadRecords, kBadBuffers };

// A device's engines note their progress there. The host's have no use for them.
constexpr uint64_t kIndexTableSize = 64;

ZvecMem driverInfoOf(const SubCmdInfo& info) {
  return info.cmdBuffers.empty() ? nullptr : info.cmdBuffers[zvec_host::kDriverInfoBuffer];
}

// Ascending, with the regions that overlap joined. Regions that only touch stay apart: no access may span them.
std::vector<AddressRange> normalise(const std::vector<ZvecEngine::MpuData>& regions) {
  std::vector<AddressRange> sorted;
  sorted.reserve(regions.size());
  for (const auto& [address, size] : regions) {
    if (size != 0) sorted.push_back({address, size});
  }
  std::ranges::sort(sorted, {}, &AddressRange::base);

  // Each region is joined to the last one kept, or kept after it.
  auto kept = sorted.begin();
  for (const AddressRange& region : sorted) {
    if (kept != sorted.begin() && std::prev(kept)->contains(region.base, 1)) {
      AddressRange& last = *std::prev(kept);
      last.size = std::max(last.size, region.base + region.size - last.base);
    } else {
      *kept++ = region;
    }
  }
  sorted.erase(kept, sorted.end());
  return sorted;
}

}  // namespace

int ZvecEngine::querySubCmdInfo(const Zvec_BatchInfo& batch, BufferRequests& cmdBuffers, BufferRequests& dataBuffers) {
  cmdBuffers = zvec_host::measureCommands(batch);
  dataBuffers.clear();
  return kOk;
}

// The host asks for no data buffers, and its command buffers arrive zeroed.
int ZvecEngine::initRequestMem(SubCmdInfo&) { return kOk; }

uint64_t ZvecEngine::getIndexTableSize() { return kIndexTableSize; }

// The options tune how a device overlaps its steps. The host runs them one after the other, and only notes them.
int ZvecEngine::fillDesc(const Zvec_BatchInfo& batch, SubCmdInfo& info, uint32_t options) {
  zvec_host::recordCall("fillDesc", {options});
  return zvec_host::writeCommands(batch, info) ? kOk : kBadRecords;
}

const char* ZvecEngine::getErrorString(int error) {
  switch (error) {
    case kOk: return "no error";
    case kBadRecords: return "a record cannot be carried out";
    case kBadBuffers: return "a buffer is missing, too small or not filled";
    default: return "unknown error";
  }
}

int ZvecEngine::setAlgoName(const std::string& name, SubCmdInfo& info) { return setAlgoName(name, driverInfoOf(info)); }

int ZvecEngine::setAlgoName(const std::string& name, const ZvecMem& driverInfo) {
  const auto setName = [&](DriverInfo& header) { header.algoName.assign(name); };
  return zvec_host::changeDriverInfo(driverInfo, setName) ? kOk : kBadBuffers;
}

uint64_t ZvecEngine::getMPUBufferSize(const std::vector<MpuData>& regions) {
  return regions.size() * sizeof(AddressRange);
}

int ZvecEngine::setMPU(const std::vector<MpuData>& regions, SubCmdInfo& info) {
  return setMPU(regions, info.mpuBuffer, driverInfoOf(info));
}

int ZvecEngine::setMPU(const std::vector<MpuData>& regions, const ZvecMem& mpuBuffer, const ZvecMem& driverInfo) {
  if (!mpuBuffer) return kBadBuffers;
  std::vector<AddressRange> table = normalise(regions);
  const std::span<uint8_t> room = zvec_host::bytesOf(*mpuBuffer);
  // A table that does not fit must not leave an earlier one in force.
  const bool fits = table.size() * sizeof(AddressRange) <= room.size();
  if (!fits) table.clear();
  std::copy_n(reinterpret_cast<const uint8_t*>(table.data()), table.size() * sizeof(AddressRange), room.begin());

  const auto pointAtTable = [&](DriverInfo& header) {
    header.mpuAddress = mpuBuffer->getPA();
    header.mpuRegionCount = table.size();
  };
  return zvec_host::changeDriverInfo(driverInfo, pointAtTable) && fits ? kOk : kBadBuffers;
}

void Zvec_EdmaEngine::querySubCmdInfo(const DmaTaskInfo& task, BufferRequests& cmdBuffers,
                                      BufferRequests& dataBuffers) {
  cmdBuffers = zvec_host::measureCommands(task);
  dataBuffers.clear();
}

uint64_t Zvec_EdmaEngine::getIndexTableSize() { return kIndexTableSize; }

void Zvec_EdmaEngine::fillDesc(const DmaTaskInfo& task, SubCmdInfo& info) {
  if (!zvec_host::writeCommands(task, info)) throw std::invalid_argument(ZvecEngine::getErrorString(kBadRecords));
}

}  // namespace zvec_sys::engine30
