// The devices that run copies, fills and kernels. They hold no state; the caller guards what it passes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ops/device_base.h"
#include "ops/hse_links.h"
#include "ops/operation.h"
#include "ops/preload_info.h"
#include "zvec_sys/batch_info.h"
#include "zvec_sys/dma_desc.h"

using rtDmaTask = std::shared_ptr<zvec_sys::engine30::DmaTaskInfo>;

// Keeps track of the places that hold a memory, so that it can be replaced when an argument changes.
class rtMemSlotRegistry {
 public:
  // `name` is for the log alone. The slot lives as long as its record.
  virtual void updateModifyInfo(const std::string& name, ZvecMem& slot, bool subMemoryAllowed) = 0;

 protected:
  ~rtMemSlotRegistry() = default;
};

// A device for copies and fills. The steps of an operation are listed in the order in which they are taken.
class RtDMADevice : public RtDeviceBase {
 public:
  // When the command is recorded, while the caller's descriptor is still there. After a failure the operation can only
  // be destroyed.
  static cl_int setupRtDesc(RtOpBase& op);
  // Calls `visit` with each view that takes part, sources first. They live as long as the operation.
  template <typename Visit>
  static void forEachRequiredBuffer(RtOpBase& op, Visit visit) {
    op.desc().srcBuffers.forEachAvailable(visit);
    op.desc().dstBuffers.forEachAvailable(visit);
  }
  static std::vector<std::string> getSrcBufferNames(const RtOpBase& op);
  static std::vector<std::string> getDstBufferNames(const RtOpBase& op);

  // When the batch has placed its on-chip buffers: builds the engine's record. Throws when there is none for the
  // operation's parameters, or a buffer has no memory.
  static void setupEngineDesc(RtOpBase& op, const rtBatch* batch);
  // Makes room for the ids of the semaphores that the command waits for, or wakes, where they travel in the task.
  virtual void setBatchHSE(RtOpBase& /*op*/, bool /*wait*/, bool /*wake*/) const {}
  // A new task with the operation's records; null for the CPU.
  virtual rtDmaTask generateTask(const RtOpBase& /*op*/) const { return nullptr; }
  // One new task with the records of all that are not null; null for an empty list.
  static rtDmaTask mergeTask(std::span<const rtDmaTask> tasks);
  // Offers every memory member of a record to the registry.
  static void updateEngineInfo(const std::string& name, zvec_sys::engine30::DmaDescInfo& desc,
                               rtMemSlotRegistry& registry, bool subMemoryAllowed);

  // Runs an operation of the CPU on the calling thread. The others run in their batch's subcommand.
  static void executeOp(const RtOpBase& op) { op.execute(); }

 protected:
  using RtDeviceBase::RtDeviceBase;
};

namespace CPU {

// Takes the copies and fills that the engine asked for cannot run.
class RtCPU final : public RtDMADevice {
 public:
  RtCPU() : RtDMADevice(ERtDeviceType::kCpu) {}
};

}  // namespace CPU

namespace EDMA {

class RtEDMA final : public RtDMADevice {
 public:
  RtEDMA() : RtDMADevice(ERtDeviceType::kEdma) {}

  void setBatchHSE(RtOpBase& op, bool wait, bool wake) const override;
  rtDmaTask generateTask(const RtOpBase& op) const override;
  static rtDmaTask generateTask(std::span<const std::shared_ptr<RtOpBase>> ops);

  // Writes the ids into the records of setBatchHSE, where existing tasks see them. More than 32 on one side give
  // CL_INVALID_BATCH_GROUP_OBJECT_QBX.
  static cl_int fillHSEInfo(const rtHseProperty& property, RtOpBase& op);
};

}  // namespace EDMA

// The steps of the vector engine carry their semaphore ids beside their tasks, in a Zvec_HseInfo. There is room for
// four waits or one wake; more give CL_INVALID_BATCH_GROUP_OBJECT_QBX.
namespace ZVEC {

class RtGLSU final : public RtDMADevice {
 public:
  RtGLSU() : RtDMADevice(ERtDeviceType::kGlsu) {}

  rtDmaTask generateTask(const RtOpBase& op) const override;
  static rtDmaTask generatePreloadTask(std::span<const rtKernelPreloadInfo> preloads);

  static cl_int fillHSEWaitInfo(const std::vector<rtVidInfo>& links, zvec_sys::Zvec_HseInfo& info);
  static cl_int fillHSEWakeInfo(const std::vector<rtVidInfo>& links, zvec_sys::Zvec_HseInfo& info);
};

// The vector unit itself. A link that is written back goes to the kernel's arguments and takes no room.
class RtZVEC final : public RtDeviceBase {
 public:
  RtZVEC() : RtDeviceBase(ERtDeviceType::kZvec) {}

  static cl_int fillHSEWaitInfo(const std::vector<rtVidInfo>& links, zvec_sys::Zvec_HseInfo& info);
  static cl_int fillHSEWakeInfo(const std::vector<rtVidInfo>& links, zvec_sys::Zvec_HseInfo& info);
};

}  // namespace ZVEC
