// The finalisation of a recorded batch.
#include <algorithm>
#include <set>

#include "batch/batch.h"
#include "batch/ndrange_cmd.h"
#include "batch/preload_planner.h"
#include "core/context.h"
#include "core/globals.h"
#include "memory/buffer_base.h"
#include "zvec_sys/config.h"

namespace {

using StepKind = rtBatchOptCmdNode::Kind;

// The cast is unchecked, so a caller must have seen kind == kLaunch first. The loops here skip
// other steps before they call this.
const rtBatchNDRangeCmd& launchOf(const rtBatchOptCmdNode& step) {
  return static_cast<const rtBatchNDRangeCmd&>(*step.command);
}

// The tests run from left to right for a reason: the kind must be known before launchOf() casts
// the command, and the kernel language before as<KernelInfoCL>() reads the kernel's info.
bool usesSoftwareLogger(const rtBatchOptCmdNode& step) {
  return step.kind == StepKind::kLaunch && launchOf(step).isKernelLanguage() &&
         launchOf(step).kernel().info().as<KernelInfoCL>().useSoftwareLogger();
}

// The input/output property is looked at first, so a buffer that carries both properties counts as
// kInputOutput and becomes an argument of the batch.
rtBufferInfo::Kind kindOf(const rtBufferBase& buffer) {
  if (buffer.hasProperty(CL_MEM_BATCH_INPUT_OUTPUT_QBX)) return rtBufferInfo::Kind::kInputOutput;
  return buffer.hasProperty(CL_MEM_BATCH_MALLOC_ONLY_QBX) ? rtBufferInfo::Kind::kMallocOnly
                                                          : rtBufferInfo::Kind::kPlain;
}

// A failing dump is logged and goes no further, so it cannot fail the finalisation. The second
// dump is attempted even if the first one failed.
void finishDumps(const rtBatch& batch, const rtGraphDump& graph) {
  constexpr auto kSignature = "cl_int rtBatch::prepareBatchInfo()";
  if (const ZV_ERR_CODE code = zvDumpGraphIDToKernelArgInfoFileEnd(graph)) {
    RT_ERROR("%s: zvDumpGraphIDToKernelArgInfoFileEnd return fail (%s)\n", kSignature, zvGetErrorString(code));
  }
  if (const ZV_ERR_CODE code = zvDumpBatchInfoToProgramInfoFile(batch.id(), batch.name())) {
    RT_ERROR("%s: zvDumpBatchInfoToProgramInfoFile return fail (%s)\n", kSignature, zvGetErrorString(code));
  }
}

}  // namespace

// A batch gets one attempt. The mutex is held throughout, so a thread in record() either adds its
// command before the steps start or finds that the state is no longer kRecording. An empty batch
// is turned away before the check for an earlier attempt, so it gets the same silent refusal
// however often it is finalised.
cl_int rtBatch::finalize() {
  constexpr auto kSignature = "cl_int rtBatch::finalize()";
  std::scoped_lock lock(mMutex);
  // Raised before any work is done, so an attempt that ends in an exception counts too.
  const bool triedBefore = std::exchange(mFinalizeTried, true);
  if (mCommands.empty()) {
    mState = State::kFailed;
    return CL_INVALID_SCHEDULER_QBX;
  }
  // A batch that was finalised successfully stays kFinalized here; only the repeated call is
  // refused.
  if (triedBefore) {
    if (mState == State::kRecording) mState = State::kFailed;  // an exception has left it half done
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: the batch(%p) has been finalized before \n", kSignature, this);
  }

  const cl_int err = runFinalizeSteps();
  mState = err == CL_SUCCESS ? State::kFinalized : State::kFailed;
  return err;
}

// The order matters. setupMemory() collects the engines that checkCpuWork() and trigger() read,
// and prepareBatchInfo() fills the buffer lists and address slots that setupModifyInfo() then
// indexes. The first error ends the run, and finalize() turns it into kFailed.
cl_int rtBatch::runFinalizeSteps() {
  for (const std::shared_ptr<rtBatchCmd>& command : mCommands) command->links().close();
  if (const cl_int err = generateScheduler(*this, mSchedule)) return err;
  setupMemory();
  if (const cl_int err = checkCpuWork()) return err;
  if (const cl_int err = checkSubCmdType()) return err;
  if (const cl_int err = prepareBatchInfo()) return err;
  setupModifyInfo();
  return CL_SUCCESS;
}

// Semaphore steps are passed over, so they add no engine to the set from which trigger() chooses.
void rtBatch::setupMemory() {
  for (const rtBatchOptCmdNode& step : steps()) {
    if (!step.isSemaphoreStep()) mEngines.insert(step.command->setupEngine(*this));
  }
}

// The CPU takes no part in a device command, so nothing could order its copies with the work of an engine.
cl_int rtBatch::checkCpuWork() const {
  constexpr auto kSignature = "cl_int rtBatch::checkCpuWork() const";
  if (!mEngines.contains(ZV_NXU_BHX_CPU)) return CL_SUCCESS;
  // With the CPU known to be in the set, a second entry must be an engine: {CPU, EDMA} is refused,
  // while {CPU} alone goes on to the semaphore check.
  if (mEngines.size() > 1) {
    return refuse(CL_INVALID_SCHEDULER_QBX,
                  "%s: Batch \"%s\" mixes engine work with copies that fall back to the CPU\n", kSignature,
                  name().c_str());
  }
  for (const std::shared_ptr<rtBatchCmd>& command : mCommands) {
    if (command->waitsOnSemaphore() || command->wakesSemaphore()) {
      return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Command \"%s\" falls back to the CPU, which has no semaphores\n",
                    kSignature, command->name().c_str());
    }
  }
  return CL_SUCCESS;
}

// The tests go from the strongest claim to the weakest: CPU work decides at once, then an explicit
// ZVEC type, then the engines in use. Launches together with copies, say {ZVEC, EDMA}, give ZVEC
// under the AUTO type and UNKNOWN under a type that is neither AUTO nor ZVEC.
ZV_HW_ENGINE rtBatch::trigger() const {
  if (mEngines.empty()) return ZV_NXU_ENGINE_UNKNOWN;
  if (mEngines.contains(ZV_NXU_BHX_CPU)) return ZV_NXU_BHX_CPU;
  if (mSubcmdType == CL_BATCH_SUBCMD_ZVEC_QBX) return ZV_NXU_BHX_ZVEC;
  // Without ZVEC work the type no longer matters, and the setting alone decides between the two
  // engines.
  if (!mEngines.contains(ZV_NXU_BHX_ZVEC)) {
    return zvecReadConfigU32(ConfigKey::kRunCopiesOnZvec) == 1 ? ZV_NXU_BHX_ZVEC : ZV_NXU_BHX_EDMA;
  }
  return mSubcmdType == CL_BATCH_SUBCMD_AUTO_QBX ? ZV_NXU_BHX_ZVEC : ZV_NXU_ENGINE_UNKNOWN;
}

// The check consists of asking trigger() for an engine: UNKNOWN means that the declared type does
// not fit the recorded work. It comes before any buffer is described or any table is acquired.
cl_int rtBatch::checkSubCmdType() const {
  switch (trigger()) {
    case ZV_NXU_BHX_CPU: RT_INFO("Batch %d trigger with CPU\n", id()); return CL_SUCCESS;
    case ZV_NXU_BHX_EDMA: RT_INFO("Batch %d trigger with EDMA\n", id()); return CL_SUCCESS;
    case ZV_NXU_BHX_ZVEC: RT_INFO("Batch %d trigger with ZVEC\n", id()); return CL_SUCCESS;
    default: RT_INFO("Invalid subCmdType of batch %d trigger unknown engine\n", id()); return CL_INVALID_SCHEDULER_QBX;
  }
}

// User buffers come first because setUserBufferInfo() reserves the list that setKernelBufferInfo()
// extends. preloadsOwnCode has its final value only after setupArgTables() has succeeded, so the
// engine descriptor is set after it.
cl_int rtBatch::prepareBatchInfo() {
  setUserBufferInfo();
  setKernelBufferInfo();
  if (const cl_int err = setTcmBufferInfo()) return err;
  bool preloadsOwnCode = false;
  if (const cl_int err = setupArgTables(preloadsOwnCode)) return err;
  if (const cl_int err = genHseProperties()) return err;
  mBatchInfo.setEngineDescriptor(*this, !preloadsOwnCode);
  return CL_SUCCESS;
}

void rtBatch::setUserBufferInfo() {
  mBufferInfo->reserveBuffers(mBuffers.size() + steps().size());  // room for the code of each launch too
  // Counts input/output buffers only. declareBuffers() later numbers the same buffers in the same
  // order, so both arrive at the same ids: for plain, input/output, input/output they are none, 0
  // and 1.
  rt_uint argumentCount = 0;
  for (const UsedBuffer& used : mBuffers) {
    rtBufferBase& buffer = *used.buffer;
    // A sub-buffer can be skipped because addBuffer() has recorded its parent too, with the reach
    // of the copies moved by the origin: origin 256 and copyEnd 64 count as 320 in the parent. TCM
    // is left to setTcmBufferInfo().
    if (!buffer.isDRAM() || buffer.parent()) continue;

    const rtBufferInfo::Kind kind = kindOf(buffer);
    mBufferInfo->addBuffer(
        {buffer.getDeviceMem(nullptr), buffer.name(), kind, rtBufferInfo::kLongAddressBits, used.copyEnd});
    RT_INFO("[DumpPattern] add information for setPatternBufferInfo: name=%s, type=%d\n", buffer.name().c_str(),
            static_cast<int>(kind));

    // Stays empty for a host-backed buffer that is not an argument of the batch.
    std::optional<rt_uint> argId;
    if (kind == rtBufferInfo::Kind::kInputOutput) argId = argumentCount++;
    if (buffer.isHostPtrUsed()) mHostBackedBuffers.push_back({&buffer, argId});
  }
}

void rtBatch::setKernelBufferInfo() {
  constexpr auto kKind = rtBufferInfo::Kind::kPlain;
  std::set<const rtBufferBase*> described;
  for (const rtBatchOptCmdNode& step : steps()) {
    if (step.kind != StepKind::kLaunch) continue;
    const rtKernel& kernel = launchOf(step).kernel();
    rtBufferBase& code = *kernel.getInstructionBuffer();
    // Launches that share an instruction buffer describe it once, under the name of the first
    // kernel met.
    if (!described.insert(&code).second) continue;

    std::string name = "instr:" + kernel.name();
    RT_INFO("[DumpPattern] add information for setPatternBufferInfo: Kernel Instruction: name=%s, type=%d\n",
            name.c_str(), static_cast<int>(kKind));
    mBufferInfo->addBuffer({code.getDeviceMem(nullptr), std::move(name), kKind, rtBufferInfo::kShortAddressBits});
  }
}

cl_int rtBatch::setTcmBufferInfo() {
  rt_uint64 total = 0;
  for (const UsedBuffer& used : mBuffers) {
    rtBufferBase& buffer = *used.buffer;
    if (!buffer.isTCM() || buffer.parent()) continue;
    // TCM buffers must have a name. Finalisation stops at the first one without.
    if (buffer.name().empty()) return CL_INVALID_VALUE;

    const auto type = buffer.isSharedByBatch() ? rtTcmInfo::TcmType::kShared : rtTcmInfo::TcmType::kNormal;
    // Both lists grow in the same step, because addTcmBuffer() relies on having the order of
    // mTcmInfos.
    mTcmInfos.push_back({buffer.name(), type, buffer.size()});
    mBufferInfo->addTcmBuffer(buffer.getDeviceMem(this), type);
    // Each size is rounded up before it is added, not the sum. Were the alignment 64, sizes of 100
    // and 10 would count as 128 + 64 = 192.
    total += alignUp(buffer.size(), zvec_sys::memory::TcmMemory::defaultMemAlign);
    RT_INFO("[DumpPattern] add information for setPatternBufferInfo: TCM: name=%s\n", buffer.name().c_str());
  }
  mSubcmdParams.set(dravix_subcmd_param_type::kVlmUsedSize, total);
  return CL_SUCCESS;
}

cl_int rtBatch::setupArgTables(bool& preloadsOwnCode) {
  constexpr auto kSignature = "cl_int rtBatch::setupArgTables()";
  // Asked of all steps before the first table is built, so a refusal leaves no tables or started
  // dump behind.
  if (std::any_of(steps().begin(), steps().end(), usesSoftwareLogger)) {
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Not support sw logger!!\n", kSignature);
  }

  const bool dumps = pCLGbl->dump.isOn;
  rtGraphDump graph;
  if (dumps) zvDumpGraphIDToKernelArgInfoFileStart(graph, static_cast<rt_ushort>(id()));
  rtArgTableBuilder tables(*this, *mBufferInfo, dumps ? &graph : nullptr);
  // One planner serves all launches, which is why preloadsOwnCode() is read only after the loop.
  rtPreloadPlanner preloads(*context()->memManager());

  for (const rtBatchOptCmdNode& step : steps()) {
    if (step.kind != StepKind::kLaunch) continue;
    auto& optCmd = static_cast<RtOptKernelCmd&>(*step.optCmd);
    ArgTable table;
    cl_int err = tables.build(launchOf(step), optCmd, table);
    // The preload setup needs the finished table, so it is skipped when the build has failed, and
    // the build's error is the one reported.
    if (err == CL_SUCCESS) err = preloads.setupPreloadInfo(launchOf(step), table, optCmd);
    if (err != CL_SUCCESS) return refuse(err, "%s: Failed to setup argument table!\n", kSignature);
  }
  preloadsOwnCode = preloads.preloadsOwnCode();

  if (dumps) {
    zvDumpKernelInfoToKernelArgInfoFileEnd(graph);
    finishDumps(*this, graph);
  }
  return CL_SUCCESS;
}

// The partners are shared by all commands of the batch, and a single command with a link is enough
// to set mHasHseLinks.
cl_int rtBatch::genHseProperties() {
  for (const std::shared_ptr<rtBatchCmd>& command : mCommands) {
    if (const cl_int err = command->links().genHsePropertyWithSemaphore(mSemaphorePartners)) return err;
    mHasHseLinks |= command->links().hasHse();
  }
  // A batch without links is ready at once. One with links has to wait until fillCmdHseInfo() has
  // succeeded.
  mHseReady = !mHasHseLinks;
  return CL_SUCCESS;
}

// The buffer info must build its index first, since updateModifyInfo() looks up the memories of
// the engine records in it. The declarations are stored last, so mArgInfos stays untouched if
// collecting the records throws.
void rtBatch::setupModifyInfo() {
  rtBatchArgInfos declarations = mBufferInfo->setupModifyInfo();
  mBatchInfo.updateModifyInfo(*mBufferInfo);
  mArgInfos = std::move(declarations);
}

void rtBatch::fillHseLocalKey(rt_uint64 localKey) {
  std::scoped_lock lock(mMutex);
  mHseLocalKey = localKey;
}

// The first command that fails ends the loop. mHseReady is then not raised, though the commands
// before it have been filled.
cl_int rtBatch::fillCmdHseInfo() {
  std::scoped_lock lock(mMutex);
  for (const std::shared_ptr<rtBatchCmd>& command : mCommands) {
    RT_INFO("HSE RT2ENG : filling batchCmd(%p) hseInfo in batch(%p) \n", command.get(), this);
    if (const cl_int err = command->fillHseInfo()) return err;
  }
  mHseReady = true;
  return CL_SUCCESS;
}
