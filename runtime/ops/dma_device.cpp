// The steps that are the same on every copy device.
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "ops/devices.h"

using zvec_sys::engine30::DmaDescInfo;
using zvec_sys::engine30::DmaTaskInfo;

void RtOpBase::getBufferPA(const rtBatch* batch) {
  bool touchesL1 = false;
  RtDMADevice::forEachRequiredBuffer(*this, [&](rtDescBufferInfo& view) {
    // Only a top-level buffer can be a batch's argument, so a record names that one's memory.
    const ZvecMem memory = view.buffer->getDeviceMem(batch);
    view.place = {memory->getParent() ? memory->getParent() : memory, memory->getOffset() + view.startOffset};
    touchesL1 |= view.buffer->isL1();
  });
  mTouchesL1 = touchesL1;
}

cl_int RtDMADevice::setupRtDesc(RtOpBase& op) {
  if (const cl_int err = op.isValid()) return err;
  return op.fillRtDesc();
}

std::vector<std::string> RtDMADevice::getSrcBufferNames(const RtOpBase& op) {
  return op.desc().srcBuffers.getBufferNameList();
}

std::vector<std::string> RtDMADevice::getDstBufferNames(const RtOpBase& op) {
  return op.desc().dstBuffers.getBufferNameList();
}

void RtDMADevice::setupEngineDesc(RtOpBase& op, const rtBatch* batch) {
  op.getBufferPA(batch);
  op.setEngineInfo();
}

rtDmaTask RtDMADevice::mergeTask(std::span<const rtDmaTask> tasks) {
  if (tasks.empty()) return nullptr;
  auto merged = std::make_shared<DmaTaskInfo>();
  for (const rtDmaTask& task : tasks) {
    if (!task) continue;
    for (const auto& desc : task->getDescInfos()) merged->addDescInfo(desc);
  }
  return merged;
}

void RtDMADevice::updateEngineInfo(const std::string& name, DmaDescInfo& desc, rtMemSlotRegistry& registry,
                                   bool subMemoryAllowed) {
  const bool named = rt_logger::isOn(LogType::kInfo);
  for (const auto& [slotName, slot] : desc.getMemRefMap()) {
    registry.updateModifyInfo(named ? name + "." + std::string(slotName) : std::string(), *slot, subMemoryAllowed);
  }
}
