#include "batch/copy_cmd.h"

#include "batch/batch.h"
#include "core/globals.h"
#include "memory/buffer_base.h"

namespace {

gopt::Engine goptEngineOf(ERtDeviceType device) {
  switch (device) {
    case ERtDeviceType::kGlsu: return gopt::Engine::kGlsu;
    case ERtDeviceType::kEdma: return gopt::Engine::kEdma;
    default: return gopt::Engine::kOther;
  }
}

}  // namespace

rtBatchCopyCmd::rtBatchCopyCmd(rtBatch& batch, RtOpPair pair, const char* name, cl_int& err)
    : rtBatchCmd(batch), mPair(std::move(pair)) {
  err = init(batch, name);
}

cl_int rtBatchCopyCmd::init(rtBatch& batch, const char* name) {
  if (const cl_int err = RtDMADevice::setupRtDesc(*mPair.op)) return err;
  if (const cl_int err = checkBuffers(batch)) return err;
  return setCmdName("cl_int rtBatchCopyCmd::setCmdName()", batch, {}, name, "auto_copy_name_");
}

cl_int rtBatchCopyCmd::checkBuffers(const rtBatch& batch) const {
  cl_int err = CL_SUCCESS;
  RtDMADevice::forEachRequiredBuffer(*mPair.op, [&](const rtDescBufferInfo& view) {
    if (err == CL_SUCCESS) err = checkBuffer(batch, view);
  });
  return err;
}

cl_int rtBatchCopyCmd::checkBuffer(const rtBatch& batch, const rtDescBufferInfo& view) {
  constexpr auto kSignature = "cl_int rtBatchCopyCmd::addBuffers(std::vector<rtDescBufferInfo *> &)";
  const rtBufferBase& buffer = *view.buffer;
  if (buffer.context() != batch.context()) {
    return refuse(CL_INVALID_CONTEXT, "%s: Context associated with batch and buffer are not the same!\n", kSignature);
  }
  if (!rangeFits(view.startOffset, view.extent, buffer.size())) {
    return refuse(CL_INVALID_COPY_RANGE_QBX,
                  "%s: (buffer offset(%zu) + copy size(%zu)) > buffer size(%zu)!\nPlease check if the size of created "
                  "buffer is bigger than the buffer size described in descriptor! \n",
                  kSignature, view.startOffset, view.extent, buffer.size());
  }
  if (batch.isImplicit() && !buffer.isDRAM()) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid L1 or TCM memobj in batch\n", kSignature);
  }
  return CL_SUCCESS;
}

void rtBatchCopyCmd::addResourcesTo(rtBatch& batch) const {
  RtDMADevice::forEachRequiredBuffer(
      *mPair.op, [&](const rtDescBufferInfo& view) { batch.addBuffer(view.buffer, view.startOffset + view.extent); });
}

cl_int rtBatchCopyCmd::setGoptInfo(gopt::GOPT& optimiser) const {
  constexpr auto kSignature = "virtual cl_int rtBatchCopyCmd::setGoptInfo(std::shared_ptr<gopt::GOPT>)";
  const gopt::ErrorCode code = optimiser.addCopyBuffer(
      eventKey(), name(), RtDMADevice::getSrcBufferNames(*mPair.op), RtDMADevice::getDstBufferNames(*mPair.op),
      goptCmdInfo(0, goptEngineOf(deviceType())), waits().size(), waits().data());
  return code ? refuseSchedule(kSignature, "GOPT add copy buffer cmd Failed", code) : CL_SUCCESS;
}

ZV_HW_ENGINE rtBatchCopyCmd::setupEngine(rtBatch& batch) {
  RtDMADevice::setupEngineDesc(*mPair.op, &batch);
  mPair.device->setBatchHSE(*mPair.op, waitsOnSemaphore(), wakesSemaphore());
  batch.addDeviceOp(mPair.op);

  // L1 and the GLSU exist only within a subcommand of the vector engine.
  if (mPair.op->touchesL1() || deviceType() == ERtDeviceType::kGlsu) return ZV_NXU_BHX_ZVEC;
  return deviceType() == ERtDeviceType::kEdma ? ZV_NXU_BHX_EDMA : ZV_NXU_BHX_CPU;
}

std::shared_ptr<zvec_sys::Zvec_CmdInfo> rtBatchCopyCmd::getBatchInfo(const rtBatch& batch,
                                                                     const RtOptCmd& optCmd) const {
  constexpr auto kSignature =
      "virtual std::shared_ptr<rtBatchCmdInfo> rtBatchCopyCmd::getBatchInfo(std::shared_ptr<RtOptCmd>, cl_int &)";
  auto record =
      makeCmdInfo<zvec_sys::Zvec_CopyInfo>(kCopyKernelId, optCmd.id, waitsOnSemaphore() || optCmd.waitCompute);
  record->finishBefore = optCmd.finishBefore;
  record->faf = !optCmd.finishBefore.empty();
  (deviceType() == ERtDeviceType::kEdma ? record->pldEdma : record->pldGlsu) = mPair.device->generateTask(*mPair.op);

  if (record->faf) {
    RT_INFO("command(instance id=%d) set faf, need finish before command(instance id=%d) start\n", optCmd.id,
            optCmd.finishBefore.front());
  } else {
    RT_INFO("command(instance id=%d) no dependency, not set faf.\n", optCmd.id);
  }
  if (pCLGbl->dump.isOn) {
    if (const ZV_ERR_CODE code = zvDumpCommandInfoToProgramInfoFile(batch.id(), optCmd.id, name())) {
      RT_ERROR("%s: zvDumpCommandInfoToProgramInfoFile return fail (%s)\n", kSignature, zvGetErrorString(code));
    }
  }
  return record;
}

cl_int rtBatchCopyCmd::fillHseInfo() {
  switch (deviceType()) {
    case ERtDeviceType::kGlsu: return fillSemaphoreSteps<ZVEC::RtGLSU>();
    case ERtDeviceType::kEdma: return EDMA::RtEDMA::fillHSEInfo(hseProperty(), *mPair.op);
    default: return CL_SUCCESS;
  }
}
