// Turning one use of a finalised batch into work for an engine, or for the CPU.
#include "batch/batch.h"
#include "core/context.h"
#include "core/file_layer.h"
#include "core/globals.h"
#include "memory/mem_manager.h"
#include "zvec_common/scope_exit.h"
#include "zvec_sys/config.h"
#include "zvec_sys/engines.h"

namespace {

using namespace zvec_sys::engine30;

// What an engine's query asks for. allocRequested() turns it into memories, in the same order.
struct SubcmdRequests {
  BufferRequests cmdBuffers;
  BufferRequests dataBuffers;
};

// False when the settings say that no subcommand is to be built.
bool beginSetup(const char* signature) {
  // A folder that cannot be created is only logged. Whether a subcommand is built depends on the
  // bypass setting alone.
  if (zvecReadConfigU32(ConfigKey::kDebugInfo) == 1 && zvFolderCreate("./debug_info/") != ZV_OK) {
    RT_ERROR("%s: ./debug_info folder create failed!\n", signature);
  }
  return zvecReadConfigU32(ConfigKey::kBypassEngine) == 0;
}

// Requested data buffers, index tables and the MPU buffer all come from here, and so share one
// alignment and are uncached.
ZvecMem allocDataBuffer(const rtMemManager& memory, rt_size size, const std::string& name) {
  return memory.memAlloc(size, name, zvec_sys::memory::DramMemory::defaultMemAlign,
                         zvec_sys::memory::MemProperty::kUncached);
}

// Appends to what the subcommand already holds, hence the reservation for old and new entries
// together.
void allocRequested(const rtMemManager& memory, const SubcmdRequests& requests, const char* engine, SubCmdInfo& info) {
  info.cmdBuffers.reserve(info.cmdBuffers.size() + requests.cmdBuffers.size());
  info.dataBuffers.reserve(info.dataBuffers.size() + requests.dataBuffers.size());
  for (const BufferRequest& request : requests.cmdBuffers) {
    // The last argument is the place the buffer is about to take: with two already in the list it
    // is 2.
    info.cmdBuffers.push_back(memory.cmdBufAlloc(request.size, request.name, info.cmdBuffers.size()));
    RT_INFO("[RT] Alloc CmdBuf(name = %s, size = %zu) for %s engine, va = %p\n", request.name.c_str(), request.size,
            engine, info.cmdBuffers.back()->getVA());
  }
  for (const BufferRequest& request : requests.dataBuffers) {
    info.dataBuffers.push_back(allocDataBuffer(memory, request.size, request.name));
    RT_INFO("[RT] Alloc DataBuf(name = %s, size = %zu) for %s engine, va = %p, pa = 0x%08lX\n", request.name.c_str(),
            request.size, engine, info.dataBuffers.back()->getVA(), info.dataBuffers.back()->getPA());
  }
}

// Has to run before attachMpu(), which covers the two tables only when their flags are set.
void attachIndexTables(const rtMemManager& memory, const std::string& batchName, SubCmdInfo& info) {
  info.hasGlsuIndexTable = true;
  info.glsuIndexTable =
      allocDataBuffer(memory, ZvecEngine::getIndexTableSize(), joinText({batchName, "_glsuIndexTable"}));
  info.subCmdNumber = pRtGbl->subcommandNumbers.next();
  info.hasEdpaIndexTable = true;
  info.edpaIndexTable =
      allocDataBuffer(memory, Zvec_EdmaEngine::getIndexTableSize(), joinText({batchName, "_edpaIndexTable"}));
}

// Every memory of the subcommand but its command buffers.
std::vector<ZvecEngine::MpuData> mpuRegionsOf(const SubCmdInfo& info) {
  constexpr rt_size kIndexTables = 2;
  std::vector<ZvecEngine::MpuData> regions;
  // Only an estimate of the final size; the vector grows if the lists hold more.
  regions.reserve(info.dataBuffers.size() + info.memInfos.size() + kIndexTables);
  const auto add = [&](const ZvecMem& memory) { regions.push_back({memory->getPA(), memory->getSize()}); };
  for (const std::vector<ZvecMem>* list :
       {&info.dataBuffers, &info.inputOutputBuffers, &info.embeddedBuffers, &info.pooledBuffers,
        &info.allocateOnlyBuffers, &info.normalTcmBuffers, &info.sharedTcmBuffers}) {
    for (const ZvecMem& memory : *list) add(memory);
  }
  // The flags guard the handles, since add() dereferences what it is given.
  if (info.hasGlsuIndexTable) add(info.glsuIndexTable);
  if (info.hasEdpaIndexTable) add(info.edpaIndexTable);
  return regions;
}

// Runs once all other memories are in place, because a memory added later would have no region.
// The size comes from the same regions that are then written, and the buffer must be in info
// before setMPU() is called.
void attachMpu(const rtMemManager& memory, const std::string& batchName, SubCmdInfo& info) {
  const std::vector<ZvecEngine::MpuData> regions = mpuRegionsOf(info);
  info.mpuBuffer = allocDataBuffer(memory, ZvecEngine::getMPUBufferSize(regions), joinText({batchName, "_mpu"}));
  ZvecEngine::setMPU(regions, info);
}

// Failures of the ZVEC engine leave as exceptions marked with the engine as origin, unlike the
// batch's own refusals, which are returned as codes.
void requireOfZvec(int result, const char* failure) {
  if (result == 0) return;
  throw rtException(CL_ENGINE_FAILURE_QBX, concat(failure, ZvecEngine::getErrorString(result)),
                    rtException::Origin::kEngine);
}

}  // namespace

// One lock spans patching and building. The tables and records are shared by all uses of the
// batch, so another thread that patched in between would put its buffers into this subcommand.
cl_int rtBatch::prepareSubcmd(SubCmd& subCmd, const rtBatchArgValues& values, const rtTcmMemories& tcmMemories,
                              const std::string& groupName) {
  std::scoped_lock lock(mMutex);
  if (const cl_int err = repatch(values, tcmMemories)) return err;
  return setupSubcmd(subCmd, SubcmdUse::kRun, groupName);
}

// The copy ranges are checked before anything is touched, so a refused call leaves the batch
// patched as it was.
cl_int rtBatch::repatch(const rtBatchArgValues& values, const rtTcmMemories& tcmMemories) {
  if (const cl_int err = mBufferInfo->checkCopyRanges(values)) return err;
  // Raised in advance, in case the patching fails half-way.
  const bool wasStale = std::exchange(mBinaryRefresh, true);
  // Two separate statements, because joining the calls with || would skip the arguments whenever
  // the TCM had changed.
  const bool tcmChanged = mBufferInfo->updateTcm(tcmMemories);
  const bool argsChanged = mBufferInfo->updateArg(values);
  // A binary that was stale before stays stale even if this call changes nothing.
  mBinaryRefresh = wasStale || tcmChanged || argsChanged;
  return CL_SUCCESS;
}

cl_int rtBatch::setupSubcmd(SubCmd& subCmd, SubcmdUse use, const std::string& namePrefix) {
  // The engine keeps nothing of the records, so they need not hold on to this subcommand's argument tables.
  const zvec_common::ScopeExit releaseTables([&] { mBufferInfo->eraseDupDataBuffer(); });
  // Gives the subcommand its own copies of the argument tables. registerArguments() describes
  // places in these copies, so it can only follow.
  if (const cl_int err = mBufferInfo->updateSubCmd(subCmd.info())) return err;
  if (use == SubcmdUse::kBinary) mBufferInfo->registerArguments(subCmd.info());

  if (subCmd.engine() == ZV_NXU_BHX_EDMA) {
    setupEdmaSubcmdWithoutLock(subCmd);
  } else {
    setupZvecSubcmdWithoutLock(subCmd, use, namePrefix);
  }
  return CL_SUCCESS;
}

// The caller must hold the batch mutex. The steps build on each other: the query gives the sizes,
// the memories are allocated, fillDesc() writes into them, and the MPU regions come last, when the
// other memories are known.
void rtBatch::setupZvecSubcmdWithoutLock(SubCmd& subCmd, SubcmdUse use, const std::string& namePrefix) const {
  constexpr auto kSignature =
      "cl_int rtBatch::setupZvecSubcmdWithoutLock(std::shared_ptr<SubCmd>, rt_uint, rt_bool, const std::string &)";
  // With the engine bypassed the subcommand gets no buffers, yet setupSubcmd() still reports
  // success.
  if (!beginSetup(kSignature)) return;
  const rtMemManager& memory = *context()->memManager();
  const zvec_sys::Zvec_BatchInfo& records = mBatchInfo.get();
  SubCmdInfo& info = subCmd.info();

  SubcmdRequests requests;
  requireOfZvec(ZvecEngine::querySubCmdInfo(records, requests.cmdBuffers, requests.dataBuffers),
                "[ENG_ERR] engine failed to query subcommand information, Error: ");
  allocRequested(memory, requests, "zvec", info);
  ZvecEngine::initRequestMem(info);
  if ((flags() & CL_BATCH_NO_INDEX_TABLES_QBX) == 0) attachIndexTables(memory, name(), info);

  requireOfZvec(ZvecEngine::fillDesc(records, info, fillOptions()), "[ENG_ERR] engine failed to fillDesc, Error: ");
  // With prefix "group", batch "blur" and id 7 the name is "group:blur:7".
  ZvecEngine::setAlgoName(joinText({namePrefix, ":", name(), ":", std::to_string(subCmd.id())}), info);
  // Whoever loads a binary has other addresses, and sets the regions itself.
  if (use == SubcmdUse::kRun) attachMpu(memory, name(), info);
}

// The two GTCL bits are independent. One kernel that does not recognise GTCL clears the first for
// the whole batch, and one that uses it sets the second, so a batch with both sorts has only
// kUsesGtcl.
rt_uint rtBatch::fillOptions() const {
  rt_uint options = 0;
  if (mHseLocalKey != 0) options |= ZvecEngine::kUsesSemaphores;
  if (mGtclRecognised) options |= ZvecEngine::kRecognisesGtcl;
  if (mGtclUsed) options |= ZvecEngine::kUsesGtcl;
  return options;
}

// Builds one task from all the device operations. This path attaches no index tables, name or MPU
// buffer. The caller must hold the batch mutex.
void rtBatch::setupEdmaSubcmdWithoutLock(SubCmd& subCmd) const {
  constexpr auto kSignature =
      "cl_int rtBatch::setupEdmaSubcmdWithoutLock(std::shared_ptr<SubCmd>, rt_bool, const std::string &)";
  if (!beginSetup(kSignature)) return;
  const rtDmaTask task = EDMA::RtEDMA::generateTask(mDeviceOps);

  SubcmdRequests requests;
  Zvec_EdmaEngine::querySubCmdInfo(*task, requests.cmdBuffers, requests.dataBuffers);
  allocRequested(*context()->memManager(), requests, "edma", subCmd.info());
  // This engine reports by exception, which is replaced by one with the runtime's own code. Only
  // fillDesc() is covered; what the query throws passes through unchanged.
  try {
    Zvec_EdmaEngine::fillDesc(*task, subCmd.info());
  } catch (const std::exception&) {
    throw rtException(CL_EDMA_FAILURE_QBX, "[ENG_ERR] engine failed to fillDesc", rtException::Origin::kEngine);
  }
}

// executeCpuOp() takes no argument values and runs the operations as recorded, so another buffer
// could not take effect. Passing the buffers of the finalisation again is accepted.
cl_int rtBatch::checkCpuArguments(const rtBatchArgValues& values) const {
  constexpr auto kSignature = "cl_int rtBatch::checkCpuArguments(const rtBatchArgValues &) const";
  if (!mBufferInfo->replacesBuffer(values)) return CL_SUCCESS;
  return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Batch \"%s\" runs on the CPU, so its buffers cannot be replaced\n",
                kSignature, name().c_str());
}

// Runs the operations one after the other in list order.
void rtBatch::executeCpuOp() const {
  for (const std::shared_ptr<RtOpBase>& op : mDeviceOps) RtDMADevice::executeOp(*op);
}
