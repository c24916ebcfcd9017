#include "batch/modify_info.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/logging.h"

namespace {

rt_uint64 addressOf(const ZvecMem& memory) { return memory ? memory->getPA() : 0; }

rt_uchar* bytesAt(const ZvecMem& memory, rt_size offset) { return static_cast<rt_uchar*>(memory->getVA()) + offset; }

rt_uint wordAt(const rt_uchar* place) {
  rt_uint word = 0;
  std::memcpy(&word, place, sizeof word);
  return word;
}

}  // namespace

void rtBatchModifyInfo::addSite(MemModifyInfo site) {
  logRecorded(site.name);
  mSites.push_back(std::move(site));
}

void rtBatchModifyInfo::addSlot(const std::string& name, ZvecMem& slot) {
  logRecorded(name);
  mDescModifyInfoList.push_back({name, &slot});
}

bool rtBatchModifyInfo::apply(const ZvecMem& memory, const char* verb) {
  if (memory == mAppliedMemory) return false;
  const bool logs = rt_logger::isOn(LogType::kInfo);

  for (const MemModifyInfo& site : mSites) {
    const rt_uint64 address = memory ? memory->getPA() + site.targetOffset : 0;
    const auto half = static_cast<rt_uint>(site.high ? address >> (sizeof(rt_uint) * CHAR_BIT) : address);
    rt_uchar* place = bytesAt(site.descMemory, site.descOffset);
    if (logs) logChange(verb, wordAt(place), half, site.name);
    std::memcpy(place, &half, sizeof half);
  }
  for (const DescModifyInfo& desc : mDescModifyInfoList) {
    if (logs) logChange(verb, addressOf(*desc.slot), addressOf(memory), desc.name);
    *desc.slot = memory;
  }
  mAppliedMemory = memory;
  return true;
}

void rtBatchModifyInfo::logRecorded(const std::string& name) const {
  RT_INFO("Modify Info: %s is at %s[%u]\n", name.c_str(), mListName, mIndex);
}

void rtBatchModifyInfo::logChange(const char* verb, rt_size from, rt_size to, const std::string& name) const {
  RT_INFO("Modify Info: %s[%u] %s value from (%zu) to (%zu) at %s\n", mListName, mIndex, verb, from, to, name.c_str());
}

bool rtArgumentInfo::apply(std::span<const rt_uchar> value) {
  if (std::equal(value.begin(), value.end(), appliedValue.begin(), appliedValue.end())) return false;
  appliedValue.assign(value.begin(), value.end());

  const auto used = value.first(usedSize);
  const bool negative = isSigned && static_cast<int8_t>(used.back()) < 0;
  for (const Copy& copy : copyList) {
    const auto rest = used.subspan(copy.sourceOffset);
    const rt_size given = std::min(copy.size, rest.size());
    rt_uchar* slot = bytesAt(memory, copy.tableOffset);
    std::fill(std::copy_n(rest.begin(), given, slot), slot + copy.size, negative ? UINT8_MAX : 0);
  }
  return true;
}
