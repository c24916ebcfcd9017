#include "core/logging.h"
#include "ops/devices.h"

using namespace zvec_sys::engine30;

namespace EDMA {
namespace {

void addRecords(const rtDescEngineProperty& records, DmaTaskInfo& task) {
  if (records.hseWaitDesc) task.addDescInfo(records.hseWaitDesc);
  task.addDescInfo(records.mainDesc);
  if (records.hseWakeDesc) task.addDescInfo(records.hseWakeDesc);
}

template <typename Record>
cl_int fillIds(const std::vector<rtVidInfo>& links, const char* side, std::shared_ptr<EdpaDescInfoHse>& record) {
  constexpr auto kSignature = "virtual void EDMA::RtEDMA::fillHSEInfo(const rtHseProperty &, std::shared_ptr<void>)";
  if (links.size() > Record::kMaxIds) {
    return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: to %s num_semaphore(%zu) > %zu is not supported \n",
                  kSignature, side, links.size(), Record::kMaxIds);
  }
  if (links.empty()) {
    record.reset();
    return CL_SUCCESS;
  }
  if (!record) record = std::make_shared<Record>();
  record->count = static_cast<rt_uint>(links.size());
  for (rt_uint i = 0; i < record->count; ++i) {
    record->ids[i] = links[i].vid;
    RT_INFO("HSE RT2ENG: EdmaCmdInfo %s_id[%u] = %u\n", side, i, links[i].vid);
  }
  return CL_SUCCESS;
}

}  // namespace

void RtEDMA::setBatchHSE(RtOpBase& op, bool wait, bool wake) const {
  if (wait) op.desc().hseWaitDesc = std::make_shared<EdpaDescInfoHseWait>();
  if (wake) op.desc().hseWakeDesc = std::make_shared<EdpaDescInfoHseWake>();
}

rtDmaTask RtEDMA::generateTask(const RtOpBase& op) const {
  auto task = std::make_shared<DmaTaskInfo>();
  addRecords(op.desc(), *task);
  return task;
}

rtDmaTask RtEDMA::generateTask(std::span<const std::shared_ptr<RtOpBase>> ops) {
  auto task = std::make_shared<DmaTaskInfo>();
  for (const auto& op : ops) addRecords(op->desc(), *task);
  return task;
}

cl_int RtEDMA::fillHSEInfo(const rtHseProperty& property, RtOpBase& op) {
  if (const cl_int err = fillIds<EdpaDescInfoHseWake>(property.wakeList, "wake", op.desc().hseWakeDesc)) return err;
  return fillIds<EdpaDescInfoHseWait>(property.waitList, "wait", op.desc().hseWaitDesc);
}

}  // namespace EDMA
