// What the vector engine is told of a finalised batch: one record for each of its steps.
#pragma once

#include <memory>
#include <string>

#include "core/types.h"
#include "zvec_sys/batch_info.h"

class rtBatch;
class rtMemSlotRegistry;

// In the place of a kernel's id, in the steps that run none.
inline constexpr rt_uint kCopyKernelId = 0xFFFF;
inline constexpr rt_uint kSemaphoreStepKernelId = 0xFFFE;

// A new Zvec_CopyInfo or Zvec_KernelInfo, without tasks or semaphores.
template <typename Record>
std::shared_ptr<Record> makeCmdInfo(rt_uint kernelId, rt_uint instanceId, bool waitFlag) {
  auto record = std::make_shared<Record>();
  record->kernelId = kernelId;
  record->instanceId = instanceId;
  record->waitFlag = waitFlag;
  record->hseInfo = std::make_shared<zvec_sys::Zvec_HseInfo>();
  return record;
}

// The records are made once, and from then on patched in place. The batch mutex guards them.
class rtBatchInfo {
 public:
  explicit rtBatchInfo(rt_uint batchId) { mBatchInfo.graphId = static_cast<rt_ushort>(batchId); }

  // Has each step of the batch described by its command, and joins the copies that the optimiser has merged. With
  // `chainPreloads`, a copy that need not end before the next launch begins takes over that launch's preloads.
  void setEngineDescriptor(const rtBatch& batch, bool chainPreloads);

  // Offers every memory reference of the records to the registry.
  void updateModifyInfo(rtMemSlotRegistry& registry);

  // Lists the tasks in the log, as the engine is about to see them.
  const zvec_sys::Zvec_BatchInfo& get() const;
  // The answer to CL_BATCH_COMMAND_NAMES_QBX.
  const std::string& commandNames() const { return mCommandNames; }

 private:
  zvec_sys::Zvec_BatchInfo mBatchInfo;
  std::string mCommandNames;
};
