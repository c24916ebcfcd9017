#include "batch/engine_info.h"

#include <span>
#include <unordered_map>

#include "batch/batch.h"
#include "batch/batch_cmd.h"
#include "core/error.h"
#include "core/logging.h"
#include "ops/devices.h"

namespace {

using zvec_sys::Zvec_CmdInfo;
using zvec_sys::Zvec_CopyInfo;
using zvec_sys::Zvec_KernelInfo;
using Record = std::shared_ptr<Zvec_CmdInfo>;

// A step of the batch with its record, before any merging.
struct DescribedStep {
  const rtBatchOptCmdNode* step;
  Record record;
};

// A copy and those that were merged into it, in the order of execution. None of them has semaphore steps.
using CmdMergeGroup = std::vector<DescribedStep>;
using CmdMergeGroups = std::unordered_map<rt_uint, CmdMergeGroup>;  // by the id of the head

bool isLaunch(const Zvec_CmdInfo& record) { return record.infoType == Zvec_CmdInfo::InfoType::kKernel; }

Record describe(const rtBatch& batch, const rtBatchOptCmdNode& step) {
  if (step.isSemaphoreStep()) {
    return step.command->getHseBatchInfo(*step.optCmd, step.kind == rtBatchOptCmdNode::Kind::kSemaphoreWait);
  }
  Record record = step.command->getBatchInfo(batch, *step.optCmd);
  RT_INFO("Command %u: will_merge = %u, merged_to = %u\n", step.optCmd->id, step.merged, step.mergeTargetId);
  return record;
}

rt_size descriptorCount(const rtDmaTask& task) { return task ? task->getDescNum() : 0; }

// A launch is named once, a copy once for each descriptor, and a semaphore step has none.
void appendNames(const DescribedStep& described, rt_uint stepId, std::string& names) {
  const Zvec_CmdInfo& record = *described.record;
  const rt_size count = isLaunch(record) ? 1 : descriptorCount(record.pldEdma) + descriptorCount(record.pldGlsu);
  for (rt_size i = 0; i < count; ++i) {
    if (!names.empty()) names += ';';
    if (!isLaunch(record)) names += ':';
    names.append(described.step->command->name()).append(":").append(std::to_string(record.kernelId));
    names.append(":").append(std::to_string(stepId));
  }
}

rtDmaTask mergeTasks(const CmdMergeGroup& members, rtDmaTask Zvec_CmdInfo::*slot) {
  std::vector<rtDmaTask> tasks;
  for (const DescribedStep& member : members) {
    if (const rtDmaTask& task = (*member.record).*slot) tasks.push_back(task);
  }
  return RtDMADevice::mergeTask(tasks);
}

// The members' names are to be taken before, while each has its own descriptors.
void mergeInto(Zvec_CmdInfo& head, const CmdMergeGroup& members) {
  head.pldEdma = mergeTasks(members, &Zvec_CmdInfo::pldEdma);
  head.pldGlsu = mergeTasks(members, &Zvec_CmdInfo::pldGlsu);
}

CmdMergeGroups findMergeGroups(const std::vector<DescribedStep>& steps) {
  CmdMergeGroups groups;
  for (const DescribedStep& described : steps) {
    if (described.step->merged) groups.try_emplace(described.step->mergeTargetId);
  }
  for (const DescribedStep& described : steps) {
    const rtBatchOptCmdNode& step = *described.step;
    const auto group = groups.find(step.merged ? step.mergeTargetId : step.optCmd->id);
    if (group != groups.end()) group->second.push_back(described);
  }
  return groups;
}

// The launch then waits for the copy, in whose step its preloads are done.
void chainGlsuPreloads(const std::vector<Record>& records) {
  for (rt_size i = 1; i < records.size(); ++i) {
    Zvec_CmdInfo& copy = *records[i - 1];
    Zvec_CmdInfo& launch = *records[i];
    if (isLaunch(copy) || !copy.faf || !isLaunch(launch) || launch.waitFlag) continue;
    static_cast<Zvec_CopyInfo&>(copy).pldGlsuNext = std::exchange(launch.pldGlsu, nullptr);
    launch.waitFlag = true;
  }
}

// The path of a memory reference within the records. It stays empty, and costs nothing, while information is not
// logged.
template <typename... Parts>
std::string label(const Parts&... parts) {
  return rt_logger::isOn(LogType::kInfo) ? concat(parts...) : std::string();
}

const char* commandTypeOf(const Zvec_CmdInfo& record) {
  if (isLaunch(record)) return "(CL_COMMAND_NDRANGE_KERNEL)";
  return record.kernelId == kSemaphoreStepKernelId ? "(CL_COMMAND_DUMMY_QBX)" : "(CL_COMMAND_COPY_BUFFER)";
}

void offerTask(const std::string& path, const rtDmaTask& task, bool isPreload, rtMemSlotRegistry& registry) {
  for (rt_size i = 0; i < descriptorCount(task); ++i) {
    RtDMADevice::updateEngineInfo(label(path, "[", i, "]"), *task->getDescInfos()[i], registry, isPreload);
  }
}

void updatePreloadModifyInfo(const std::string& path, const Zvec_CmdInfo& record, rtMemSlotRegistry& registry) {
  offerTask(label(path, "->pldEdma.dma_task_info[0]->edma_info"), record.pldEdma, /*isPreload=*/false, registry);
  offerTask(label(path, "->pldGlsu.dma_task_info[0]->glsu_info"), record.pldGlsu, isLaunch(record), registry);
  if (isLaunch(record)) return;
  offerTask(label(path, "->pldGlsuNext.dma_task_info[0]->glsu_info"),
            static_cast<const Zvec_CopyInfo&>(record).pldGlsuNext, /*isPreload=*/true, registry);
}

void offerKernelMemories(const std::string& path, Zvec_KernelInfo& record, rtMemSlotRegistry& registry) {
  constexpr std::pair<const char*, ZvecMem Zvec_KernelInfo::*> kMemSlots[] = {
      {"->knl_inst_mem", &Zvec_KernelInfo::knl_inst_mem},
      {"->arg_tbl_mem", &Zvec_KernelInfo::arg_tbl_mem},
      {"->private_mem", &Zvec_KernelInfo::private_mem},
      {"->local_mem", &Zvec_KernelInfo::local_mem},
      {"->rv55_stack_mem", &Zvec_KernelInfo::rv55_stack_mem},
      {"->const_pool_mem", &Zvec_KernelInfo::const_pool_mem},
      {"->osg_mem", &Zvec_KernelInfo::osg_mem}};
  for (const auto& [name, slot] : kMemSlots) registry.updateModifyInfo(label(path, name), record.*slot, false);
}

void logTask(const char* kind, const rtDmaTask& task) {
  if (!task) return;
  RT_INFO("%s info:\n", kind);
  RT_INFO("  .dma_desc_num = %zu\n", task->getDescNum());
  RT_INFO("  .dma_task_info = %p\n", task.get());
}

}  // namespace

void rtBatchInfo::setEngineDescriptor(const rtBatch& batch, bool chainPreloads) {
  std::vector<DescribedStep> steps;
  steps.reserve(batch.steps().size());
  for (const rtBatchOptCmdNode& step : batch.steps()) steps.push_back({&step, describe(batch, step)});

  // Only a query of the batch shows the names, and an implicit batch has no handle to ask it with.
  const bool named = !batch.isImplicit();
  const CmdMergeGroups groups = findMergeGroups(steps);
  for (const DescribedStep& described : steps) {
    if (described.step->merged) continue;
    const rt_uint id = described.record->instanceId;
    const auto group = groups.find(id);
    const bool merges = group != groups.end();
    if (named) {
      const auto members = merges ? std::span<const DescribedStep>(group->second) : std::span(&described, 1);
      for (const DescribedStep& member : members) appendNames(member, id, mCommandNames);
    }
    if (merges) mergeInto(*described.record, group->second);
    mBatchInfo.cmd_infos.push_back(described.record);
  }
  if (chainPreloads) chainGlsuPreloads(mBatchInfo.cmd_infos);
}

const zvec_sys::Zvec_BatchInfo& rtBatchInfo::get() const {
  if (!rt_logger::isOn(LogType::kInfo)) return mBatchInfo;
  for (const Record& record : mBatchInfo.cmd_infos) {
    logTask("pld_edma", record->pldEdma);
    logTask("pld_glsu", record->pldGlsu);
    if (!isLaunch(*record)) logTask("pld_glsu", static_cast<const Zvec_CopyInfo&>(*record).pldGlsuNext);
  }
  return mBatchInfo;
}

void rtBatchInfo::updateModifyInfo(rtMemSlotRegistry& registry) {
  for (rt_size i = 0; i < mBatchInfo.cmd_infos.size(); ++i) {
    Zvec_CmdInfo& record = *mBatchInfo.cmd_infos[i];
    const std::string path = label("zvecBatchInfo->cmd_infos[", i, "]", commandTypeOf(record));
    if (isLaunch(record)) offerKernelMemories(path, static_cast<Zvec_KernelInfo&>(record), registry);
    updatePreloadModifyInfo(path, record, registry);
  }
}
