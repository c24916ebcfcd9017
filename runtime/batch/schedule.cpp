/*
 * Turns a recorded batch into an ordered list of steps with on-chip addresses, by handing it to
 * the graph optimiser and copying back what that decides. generateScheduler drives the run: chip
 * geometry and options go in first, then the system's L1 areas, the buffers and the commands,
 * after which the graph is prepared. Only then can addresses be read, first for the batch's L1 and
 * TCM buffers and then for the working memory of the launches. The optimiser is a local of that
 * call, so whatever must outlast it is copied into the result or bound to a buffer.
 */
#include "batch/schedule.h"

#include "batch/batch.h"
#include "batch/batch_cmd.h"
#include "core/context.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "memory/mem_manager.h"
#include "services/optimizer/src/gopt.h"
#include "zvec_sys/config.h"

namespace {

using zvec_sys::memory::ItcmMemory;
using zvec_sys::memory::L1Memory;
using zvec_sys::memory::TcmMemory;
using Steps = std::vector<rtBatchOptCmdNode>;

// Several helpers below log under this one signature, so such a line names the entry point and not
// the helper that failed.
constexpr auto kGenerateSignature = "cl_int rtBatch::generateScheduler()";

// The plan is made for one core. Only the number of kernel instances comes from the configuration,
// which is read anew for each schedule.
gopt::ZVEC2Info getGoptZvecInfo() {
  return {.coreCount = 1,
          .instancesPerCore = zvecReadConfigU32(ConfigKey::kKernelInstances),
          .lanes = kLanes,
          .l1Size = L1Memory::maxSize,
          .l1Align = L1Memory::defaultMemAlign,
          .ciArgTableAlign = L1Memory::ciMemAlign,
          .privateMemAlign = L1Memory::privateMemAlign,
          .itcmSize = ItcmMemory::maxSize,
          .itcmAlign = ItcmMemory::defaultMemAlign,
          .superloopSize = ItcmMemory::superloopSize,
          .tcmSize = TcmMemory::maxSize,
          .tcmAlign = TcmMemory::defaultMemAlign};
}

// The DMA bias counts only together with out-of-order execution: a batch with just
// CL_BATCH_PRIORITY_DMA_BIAS_QBX set is still sorted by id.
gopt::SortMethod sortMethodOf(cl_batch_flags_qbx flags) {
  if ((flags & CL_BATCH_OUT_OF_ORDER_EXEC_QBX) == 0) return gopt::SortMethod::kById;
  return (flags & CL_BATCH_PRIORITY_DMA_BIAS_QBX) != 0 ? gopt::SortMethod::kEngineGrouped
                                                       : gopt::SortMethod::kKernelGrouped;
}

// The L1 placement order is cast from the configured number as it stands, so renumbering
// gopt::L1PlacementOrder would change what an existing configuration means.
gopt::Option getGoptOption(const rtBatch& batch) {
  return {.graphId = batch.id(),
          .outOfOrder = (batch.flags() & CL_BATCH_OUT_OF_ORDER_EXEC_QBX) != 0,
          .sortMethod = sortMethodOf(batch.flags()),
          .useItcm = zvecReadConfigU32(ConfigKey::kUseItcm) != 0,
          .planningMode = gopt::PlanningMode::kSections,
          .l1PlacementOrder = static_cast<gopt::L1PlacementOrder>(zvecReadConfigU32(ConfigKey::kL1PlacementOrder))};
}

// The system's two areas lie one behind the other at the start of L1.
cl_int addSystemBuffers(gopt::Scheduler& scheduler) {
  const auto reserve = [&](rt_uint address, const char* name, rt_uint size) {
    // An area of size 0 is left out and takes no room. With an RV size of 4096 the driver's area
    // starts at address 4096, with 0 it starts at address 0.
    if (size == 0) return gopt::GOPT_SUCCESS;
    return scheduler.addSystemBuffer(address, name, gopt::BufferType::kL1, size, false, false, 0);
  };
  const rt_uint rvSize = zvecReadConfigU32(ConfigKey::kSystemRvL1Size);
  gopt::ErrorCode code = reserve(0, "SYSTEM_RV_USE", rvSize);
  // The second area is tried only when the first was accepted, so `code` keeps the first failure.
  if (!code) code = reserve(rvSize, "SYSTEM_DRIVER_USE", zvecReadConfigU32(ConfigKey::kSystemDriverL1Size));
  return code ? refuseSchedule(kGenerateSignature, "GOPT Add L1 Buffer With Addr Failed", code) : CL_SUCCESS;
}

// A DRAM sub-buffer has no type of its own, so `sub` makes a difference only for TCM and L1.
gopt::BufferType HdlType2BufferType(rt_object_type type, bool sub) {
  constexpr auto kSignature = "gopt::BufferType HdlType2BufferType(hdl_obj_type, rt_bool)";
  switch (type) {
    case HDL_MEM: return gopt::BufferType::kDram;
    case HDL_TCMRANGE: return sub ? gopt::BufferType::kTcmSub : gopt::BufferType::kTcm;
    case HDL_LOMRANGE: return sub ? gopt::BufferType::kL1Sub : gopt::BufferType::kL1;
    default: RT_ERROR("%s: Invalid handle type to buffer type!", kSignature); return gopt::BufferType::kInvalid;
  }
}

// A root buffer goes in through the optimiser itself, a sub-buffer through its scheduler, with the
// parent's name and the origin. bindPlacedBuffers later looks addresses up by these names, so two
// L1 buffers of one batch under the same name could not be told apart.
gopt::ErrorCode addBuffer(gopt::GOPT& optimiser, const rtBufferBase& buffer) {
  const gopt::BufferType type = HdlType2BufferType(buffer.objectType(), buffer.parent() != nullptr);
  const bool readable = buffer.checkPermission(kHostRead | kDeviceRead);
  const bool writable = buffer.checkPermission(kHostWrite | kDeviceWrite);
  if (!buffer.parent()) {
    return optimiser.addBuffer(type, buffer.name(), buffer.size(), buffer.alignment(), readable, writable,
                               buffer.getBufferID());
  }
  return optimiser.scheduler().addMemBuffer(buffer.name(), type, buffer.size(), buffer.alignment(),
                                            buffer.parent()->name(), buffer.origin(), readable, writable,
                                            buffer.getBufferID());
}

// The buffers are made known before the commands. Codes from the optimiser are turned into an
// OpenCL error here, while setGoptInfo already returns one, which is passed on as it is.
cl_int addBufferAndCmdInfoToGopt(const rtBatch& batch, gopt::GOPT& optimiser) {
  constexpr auto kSignature = "cl_int rtBatch::addBufferInfoToGopt(std::shared_ptr<gopt::GOPT>)";
  for (const rtBatch::UsedBuffer& used : batch.buffers()) {
    if (const gopt::ErrorCode code = addBuffer(optimiser, *used.buffer)) {
      return refuseSchedule(kSignature, "GOPT add used buffer Failed", code);
    }
  }
  for (const std::shared_ptr<rtBatchCmd>& command : batch.commands()) {
    if (const cl_int err = command->setGoptInfo(optimiser)) return err;
  }
  return CL_SUCCESS;
}

// A lack of L1 gets an error of its own, so that the caller can tell a batch that does not fit
// from one refused for another reason. refuseSchedule does not serve for it, since it returns
// CL_INVALID_SCHEDULER_QBX.
cl_int prepareGraph(gopt::GOPT& optimiser, const gopt::Option& option) {
  const gopt::ErrorCode code = optimiser.prepareGraph(option);
  if (code == gopt::GOPT_SUCCESS) return CL_SUCCESS;
  if (code != gopt::GOPT_L1_ALLOC_FAIL) return refuseSchedule(kGenerateSignature, "GOPT Prepare Graph Failed", code);
  RT_ERROR("%s: GOPT Prepare Graph Failed\n", kGenerateSignature);
  return refuse(CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX, "%s: GOPT_RET_ERR: CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX\n",
                kGenerateSignature);
}

// Needs a prepared graph, since the addresses come out of that. DRAM buffers are skipped, and what
// is neither DRAM nor L1 is looked up as TCM. A failure midway leaves the buffers before it bound.
cl_int bindPlacedBuffers(const rtBatch& batch, const gopt::Scheduler& scheduler) {
  for (const rtBatch::UsedBuffer& used : batch.buffers()) {
    rtBufferBase& buffer = *used.buffer;
    if (buffer.isDRAM()) continue;
    rt_uint address = 0;
    const gopt::ErrorCode code = buffer.isL1() ? scheduler.getL1BufferAddr(buffer.name(), address)
                                               : scheduler.getTCMBufferAddr(buffer.name(), address);
    if (code) return refuseSchedule(kGenerateSignature, "GOPT get L1 / TCM buffer address Failed", code);
    buffer.prepareMem(&batch, address);
  }
  return CL_SUCCESS;
}

// The optimiser has already chosen the address, which is passed on to the memory manager. Every
// kind but the three named here goes to ITCM, so a new kind with a target in L1 needs a case of
// its own.
ZvecMem allocPreloadTarget(const rtMemManager& memory, const gopt::DmaDescriptor& preload) {
  switch (preload.kind) {
    case gopt::PreloadKind::kConstPool: return memory.l1Alloc(preload.address, preload.size, "ConstPool");
    case gopt::PreloadKind::kArgTable: return memory.l1Alloc(preload.address, preload.size, "ArgTable");
    case gopt::PreloadKind::kPrivateMem: return memory.l1Alloc(preload.address, preload.size, "PrivateMem");
    default: return memory.itcmAlloc(preload.address, preload.size);
  }
}

// kPreload switches off all preloads, kPreloadL1 just those into L1. Of one ITCM and two L1
// descriptors, a zero in kPreloadL1 leaves the ITCM one.
std::vector<PreloadDescInfo> takePreloads(const rtMemManager& memory, const gopt::NDR& launch) {
  std::vector<PreloadDescInfo> preloads;
  if (zvecReadConfigU32(ConfigKey::kPreload) == 0) return preloads;
  const bool preloadsL1 = zvecReadConfigU32(ConfigKey::kPreloadL1) != 0;
  preloads.reserve(launch.dmaDescriptors.size());
  for (const gopt::DmaDescriptor& preload : launch.dmaDescriptors) {
    if (preloadsL1 || preload.memKind != gopt::BufferType::kL1) {
      preloads.push_back({preload.kind, allocPreloadTarget(memory, preload)});
    }
  }
  return preloads;
}

// An entry of nsMemAddrs lists addresses in the order of nsMem, which supplies the matching names
// and sizes. Two entries for the arguments a and b thus append a, b, a, b to localArgs.
void allocWorkingMemory(const rtMemManager& memory, const gopt::NDR& launch, RtOptKernelCmd& cmd) {
  for (const gopt::KernelVariantNSMemAddr& addresses : launch.nsMemAddrs) {
    for (rt_size i = 0; i < addresses.size(); ++i) {
      const gopt::KArgMem& argument = launch.nsMem[i];
      cmd.localArgs.push_back({argument.argName, memory.l1Alloc(addresses[i], argument.size, argument.argName)});
    }
  }
  // back() needs at least one entry. addOptimizeNDRCmd turns away a launch without instances
  // before it gets here.
  const gopt::InstanceAddr& at = launch.instanceAddrs.back();
  const gopt::Kernel& sizes = launch.kernel;
  cmd.argMem = memory.l1Alloc(at.argTable, sizes.argTableSize, "argMem");
  cmd.localMem = memory.l1Alloc(at.lmem, sizes.localMemSize, "localMem");
  cmd.privateMem = memory.l1Alloc(at.pmem, sizes.privateMemSize, "privateMem");
  cmd.rvStackMem = memory.l1Alloc(at.rmem, sizes.rvStackMemSize, "rvStackMem");
  cmd.osgMem = memory.l1Alloc(at.osgMem, sizes.osgMemSize, "osgMem");
}

// Reads addresses and sizes from the allocated memory, so it must run after allocWorkingMemory.
// The constant pool has only a size at this point: its address is printed as 0x--, because
// constPoolMem is not settled until the preloads are planned.
void logWorkingMemory(const gopt::NDR& launch, const RtOptKernelCmd& cmd) {
  const rt_uint id = launch.cmdInfo.kernelNo;
  RT_INFO("[AssignMem][cpool_mem_base][%u]      L1 addr = 0x--, size = %zu\n", id, launch.kernel.constPoolSize);
  RT_INFO("[AssignMem][arg_mem_base][%u]        L1 addr = 0x%lx, size = %zu\n", id, cmd.argMem->getPA(),
          cmd.argMem->getSize());
  RT_INFO("[AssignMem][local_mem_base][%u]      L1 addr = 0x%lx, size = %zu\n", id, cmd.localMem->getPA(),
          cmd.localMem->getSize());
  RT_INFO("[AssignMem][private_mem_base][%u]    L1 addr = 0x%lx, size = %zu (%zu per lane)\n", id,
          cmd.privateMem->getPA(), cmd.privateMem->getSize(), launch.kernel.privateMemPerLane);
  RT_INFO("[AssignMem][rv55_stack_mem_addr][%u] L1 addr = 0x%lx, size = %zu\n", id, cmd.rvStackMem->getPA(),
          cmd.rvStackMem->getSize());
  RT_INFO("[AssignMem][osg_mem_addr][%u]        L1 addr = 0x%lx, size = %zu\n", id, cmd.osgMem->getPA(),
          cmd.osgMem->getSize());
}

// The command's own step, between those that wait and wake for it.
void appendSteps(const rtBatch& batch, const gopt::EnqueueCmd& scheduled, const std::shared_ptr<RtOptCmd>& cmd,
                 Steps& steps) {
  using Kind = rtBatchOptCmdNode::Kind;
  const gopt::CmdInfo& info = scheduled.cmdInfo;
  cmd->id = info.instanceId;
  cmd->waitCompute = scheduled.waitCompute;
  cmd->finishBefore = scheduled.endBefore;

  // The EDMA waits and wakes through descriptors of its own.
  const bool hasSemaphoreSteps = scheduled.isNdr() || info.engine == gopt::Engine::kGlsu;
  // scheduled.id is an index into the batch as it was recorded, unlike instanceId above, which
  // follows the order of execution. Mixing them up would pair a step with the wrong command as
  // soon as the optimiser reorders.
  rtBatchCmd* recorded = batch.commands().at(scheduled.id).get();
  // A launch or GLSU copy that both waits and wakes gives three nodes, wait, own work and wake,
  // which share one `cmd`. An EDMA copy with the same two flags gives one node.
  if (hasSemaphoreSteps && info.waitsOnSemaphore) steps.push_back({Kind::kSemaphoreWait, recorded, cmd});
  // Merging is noted on the command's own step alone; the semaphore steps keep the defaults, false
  // and 0.
  steps.push_back({scheduled.isNdr() ? Kind::kLaunch : Kind::kCopy, recorded, cmd, scheduled.merged,
                   scheduled.mergeTargetInstanceId});
  if (hasSemaphoreSteps && info.wakesSemaphore) steps.push_back({Kind::kSemaphoreWake, recorded, cmd});
}

cl_int addOptimizeNDRCmd(const rtBatch& batch, const gopt::NDR& launch, Steps& steps) {
  // Without a resident work-group there is no set of addresses from which to take the working
  // memory.
  if (launch.instanceCount == 0) {
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: No work-group of %s may be resident\n", kGenerateSignature,
                  launch.name.c_str());
  }
  const rtMemManager& memory = *batch.context()->memManager();
  auto cmd = std::make_shared<RtOptKernelCmd>();
  cmd->preloads = takePreloads(memory, launch);
  cmd->ping = launch.ping;
  cmd->pong = launch.pong;
  cmd->sectionStart = launch.sectionStart;
  cmd->perLaunchPlan = launch.perLaunchPlan;
  allocWorkingMemory(memory, launch, *cmd);
  logWorkingMemory(launch, *cmd);
  // The pointer becomes one to the base type, but the object stays an RtOptKernelCmd, and
  // shared_ptr still destroys it as the type it was made with.
  appendSteps(batch, launch, std::move(cmd), steps);
  return CL_SUCCESS;
}

// A copy gets no preloads or working memory here, so the base record is enough and there is no
// error to return.
void addOptimizeCopyCmd(const rtBatch& batch, const gopt::EnqueueCmd& copy, Steps& steps) {
  appendSteps(batch, copy, std::make_shared<RtOptCmd>(), steps);
}

}  // namespace

// Expects empty `result.steps`, since steps are appended without clearing the list. After an error
// the result may hold the steps made so far and is not a usable schedule.
cl_int generateScheduler(const rtBatch& batch, rtSchedulerInfo& result) {
  gopt::GOPT optimiser;
  gopt::ZVEC2Info geometry = getGoptZvecInfo();
  const gopt::Option option = getGoptOption(batch);
  optimiser.setupInfo(geometry, option);
  gopt::Scheduler& scheduler = optimiser.scheduler();

  // These areas have fixed addresses, so they are made known before prepareGraph settles the
  // places of the buffers.
  if (const cl_int err = addSystemBuffers(scheduler)) return err;
  if (const cl_int err = addBufferAndCmdInfoToGopt(batch, optimiser)) return err;
  if (const cl_int err = prepareGraph(optimiser, option)) return err;
  if (const cl_int err = bindPlacedBuffers(batch, scheduler)) return err;

  result.l1PeakUsage = scheduler.l1PeakUsage();
  // This is only a lower bound: semaphore waits and wakes can add two more steps to a command.
  result.steps.reserve(scheduler.commands().size());
  for (const auto& scheduled : scheduler.commands()) {
    if (const gopt::NDR* launch = gopt::asNdr(*scheduled)) {
      if (const cl_int err = addOptimizeNDRCmd(batch, *launch, result.steps)) return err;
    } else {
      addOptimizeCopyCmd(batch, *scheduled, result.steps);
    }
  }
  return CL_SUCCESS;
}

// Both lines carry the caller's signature, which ties the plain text of the first to the
// optimiser's number in the second.
cl_int refuseSchedule(const char* signature, const char* failure, gopt::ErrorCode code) {
  RT_ERROR("%s: %s\n", signature, failure);
  return refuse(CL_INVALID_SCHEDULER_QBX, "%s: GOPT_RET_ERR: %d\n", signature, code);
}
