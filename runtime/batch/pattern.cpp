/*
 * Keeps one pattern instance supplied with the memories and values of its arguments. The update
 * calls compare each argument with what was last written and store only the differences, which
 * sets a shared change flag. setupSubcmd() then applies them in one go and, on a Zvec device,
 * renews the name and the memory regions, so it belongs after the updates of a use.
 */
#include "batch/pattern.h"

#include "core/logging.h"
#include "memory/buffer_base.h"
#include "zvec_sys/engines.h"

namespace {

using zvec_pattern::BufferRecord;
using zvec_pattern::BufferType;
using zvec_sys::engine30::ZvecEngine;

// DRAM buffers bring their own memory, others are looked up among the windows. Null means no
// buffer or no window for it.
ZvecMem memoryOf(const std::shared_ptr<rtBufferBase>& buffer, const rtTcmWindows& windows) {
  if (!buffer) return nullptr;
  if (buffer->isDRAM()) return buffer->getDeviceMem(nullptr);
  const auto window = windows.find(buffer);
  return window != windows.end() ? window->second : nullptr;
}

}  // namespace

// Exceptions are caught and logged here, because one that left a destructor would end the program.
rtPattern::~rtPattern() {
  constexpr auto kSignature = "rtPattern::~rtPattern()";
  try {
    mTemplate.releaseInstance(std::move(mInstance));
  } catch (const std::exception& exception) {
    RT_ERROR("%s: %s\n", kSignature, exception.what());
  } catch (...) {
    RT_ERROR("%s: Caught an unknown exception \n", kSignature);
  }
}

void rtPattern::updateTcm(const std::vector<rtTcmInfo>& tcmInfos, const rtTcmMemories& memories) {
  // `memories` is keyed by position in the list, which is translated to the argument id; `at`
  // throws for a position beyond the list.
  for (const auto& [position, memory] : memories) updateMemory(tcmInfos.at(position).argIndex, memory);
}

void rtPattern::updateArg(const rtBatchArgValues& values, const rtTcmWindows& windows) {
  for (const auto& [id, data] : values) {
    if (data.kind == rtBatchArgData::Kind::kValue) {
      updateValue(id, data.value);
    } else {
      updateMemory(id, memoryOf(data.buffer, windows));
    }
  }
}

void rtPattern::updateMemory(rt_uint id, const ZvecMem& memory) {
  if (const auto last = mMemories.find(id); last != mMemories.end() && last->second == memory) return;
  BufferRecord record{};
  // Null memory is stored as a record of zeros. The new memory is noted only after setArg(), so if
  // that throws, the next call tries again.
  if (memory) record = {reinterpret_cast<uintptr_t>(memory->getVA()), memory->getPA(), memory->getSize()};
  mTemplate.setArg(*mInstance, id, &record, sizeof record);
  mMemories[id] = memory;
  mChanged = true;
}

void rtPattern::updateValue(rt_uint id, const std::vector<rt_uchar>& value) {
  if (const auto last = mValues.find(id); last != mValues.end() && last->second == value) return;
  mTemplate.setArg(*mInstance, id, value.data(), value.size());
  mValues[id] = value;
  mChanged = true;
}

void rtPattern::setupSubcmd(const std::string& name) {
  if (mChanged) mTemplate.updateArg(*mInstance);
  mChanged = false;
  // Other devices need neither the name nor the regions.
  if (mTemplate.getDeviceType() != dravix_device_type::kZvec) return;
  const ZvecMem driverInfo = mTemplate.getBuffer(*mInstance, BufferType::kCode).at(0);
  ZvecEngine::setAlgoName(name, driverInfo);
  protectMemories(driverInfo);
}

// Allows the pattern's data buffers and the current argument memories. A replaced memory drops
// out, since the map holds only the latest for each id.
void rtPattern::protectMemories(const ZvecMem& driverInfo) const {
  std::vector<ZvecEngine::MpuData> regions;
  const auto allow = [&](const ZvecMem& memory) {
    if (memory) regions.push_back({memory->getPA(), memory->getSize()});
  };
  for (const ZvecMem& memory : mTemplate.getBuffer(*mInstance, BufferType::kData)) allow(memory);
  for (const auto& [id, memory] : mMemories) allow(memory);
  ZvecEngine::setMPU(regions, mTemplate.getMpuBuffer(*mInstance, "MpuBuffer", 1).at(0), driverInfo);
}

std::vector<ZvecMem> rtPattern::subcmdBuffers() const {
  const std::vector<ZvecMem> code = mTemplate.getBuffer(*mInstance, BufferType::kCode);
  std::vector<ZvecMem> buffers = mTemplate.getBuffer(*mInstance, BufferType::kData);
  // Puts both code buffers ahead of the data: three data buffers make a list of five.
  buffers.insert(buffers.begin(), {code.at(0), code.at(1)});
  return buffers;
}
