/*
 * Turns a recorded graph into one that can run, by passing one command list and one buffer map
 * through a fixed series of steps. Constant pools and static buffers are settled first, because L1
 * placement reads the buffer map. The commands are then sorted, and placement, code planning and
 * copy merging all work on that final order. Results are left in the commands and buffers
 * themselves, where the address getters and later steps read them. The graph is drawn before the
 * first step and after the last, and a checker sees both states too.
 */
#include "services/optimizer/src/gopt_schedule.h"

#include <algorithm>
#include <map>
#include <utility>

#include "services/memory/src/simple_alloc.h"
#include "services/optimizer/src/gopt_dmagen.h"
#include "services/optimizer/src/gopt_inst_optimizer.h"
#include "services/optimizer/src/gopt_instance_ids.h"
#include "services/optimizer/src/gopt_l1_placement.h"
#include "services/optimizer/src/gopt_log.h"
#include "services/optimizer/src/gopt_tool.h"
#include "services/scheduler/src/gopt_cmd_sorter.h"
#include "services/scheduler/src/gopt_dep_checker.h"
#include "services/scheduler/src/gopt_dpch_optimizer.h"
#include "services/scheduler/src/gopt_schedule_check.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/optimizer/src/gopt_schedule";

// The commands that keep their order of recording, whatever their wait lists say.
enum class ExtraDependenceType { kSemaphores, kLaunches };

// Makes each command of the chain depend on the one before it.
void addDependencies(const CommandList& cmds, ExtraDependenceType type) {
  // One loop serves both chains; the type selects which commands belong and which predecessor
  // field is filled.
  const bool ofLaunches = type == ExtraDependenceType::kLaunches;
  const EnqueueCmd* last = nullptr;
  for (const auto& cmd : cmds) {
    if (!(ofLaunches ? cmd->isNdr() : cmd->cmdInfo.usesSemaphores())) continue;
    // The chain moves on even when no edge is added below, so the next member always links to its
    // nearest forerunner.
    const EnqueueCmd* previous = std::exchange(last, cmd.get());
    Dependencies& dependencies = cmd->dependencies;
    // An edge that is already there is neither doubled nor noted as a predecessor. If launches A
    // and B both use semaphores and follow each other in both chains, the first pass adds the edge
    // and the second leaves it alone.
    if (previous == nullptr || std::count(dependencies.begin(), dependencies.end(), previous) != 0) continue;
    (ofLaunches ? cmd->ndrPredecessor : cmd->hsePredecessor) = previous;
    dependencies.push_back(previous);
    GOPT_DEBUG("EnqueueCmd id=", previous->id, " add ", ofLaunches ? "NDR" : "HSE",
               " dependency to EnqueueCmd id=", cmd->id);
  }
}

// A kernel without a hash gives an empty text, so its pool is named by the suffix, and by the size
// if that is needed.
std::string hashText(const Kernel& kernel) {
  return kernel.constPoolHash == rtHash{} ? std::string() : getHashString(kernel.constPoolHash);
}

// The hash covers only the constants, and the two toolchains put headers of different sizes in front of them.
using PoolKey = std::pair<uint64_t, uint64_t>;  // hash and size
using PoolMap = std::map<PoolKey, const MemBuffer*>;

// The first pool of a hash is named by the hash alone, and pools of other sizes add their size.
// For a hash shown as H, a pool of 256 bytes becomes "H_cpool" and a later one of 512 bytes
// "H_512_cpool". Searching from size 0 finds the smallest recorded size of that hash, whichever
// came first.
std::string newPoolName(const Kernel& kernel, const PoolMap& pools) {
  const auto sameHash = pools.lower_bound({kernel.constPoolHash.value, 0});
  const bool hashIsTaken = sameHash != pools.end() && sameHash->first.first == kernel.constPoolHash.value;
  return hashText(kernel) + (hashIsTaken ? "_" + std::to_string(kernel.constPoolSize) : "") + "_cpool";
}

}  // namespace

ErrorCode Scheduler::schedule(const Option& option) {
  ScheduleChecker checker;
  checker.scheduleCheckPrepare(mCommands);
  const DebugTool debugTool(mConfig, option.graphId);
  // The drawing is kept as text because the steps below change the order, the dependencies and the
  // instance ids that it shows.
  GraphTexts recordedGraph = debugTool.drawDependencies(mCommands);

  GOPT_TRY(addConstPools());
  GOPT_TRY(markStaticL1Buffers(option));
  GOPT_TRY(orderCommands(option));
  GOPT_TRY(placeInL1(option));
  // The sorted commands are tested for cycles before their dependencies are reduced.
  GOPT_TRY(DependencyChecker::cyclicDetection(mCommands));
  DependencyOptimizer::optimizeDependencies(mCommands);
  GOPT_TRY(preloadKernelAndGenDescriptor(option));

  const DPCHOptimizer dispatch(option);
  dispatch.setWaitCompute(mCommands);
  dispatch.mergeCopyAndGenNotifyDependencies(mCommands);
  resetInstanceId(mCommands, recordedGraph);

  for (const auto& cmd : mCommands) {
    GOPT_DEBUG("EnqueueCmd id=", cmd->id, ", name=", cmd->name, ", jid=", cmd->cmdInfo.instanceId);
  }
  // Both drawings are written before the final check, so a schedule that fails the check still
  // leaves them to be looked at.
  debugTool.printDependencies(GraphStage::kRecorded, recordedGraph, mCommands.size());
  debugTool.printDependencies(GraphStage::kScheduled, debugTool.drawDependencies(mCommands), mCommands.size());

  const ErrorCode code = checker.scheduleCheck(mCommands);
  return code == GOPT_SUCCESS ? code : GOPT_FAIL(code, "schedule", "schedule correctness check fail.");
}

// Kernels whose hash and size both agree share one pool buffer. A kernel launched several times
// gets the same pointer each time, and one with a pool size of 0 keeps its null pointer.
ErrorCode Scheduler::addConstPools() {
  PoolMap pools;
  for (const auto& cmd : mCommands) {
    const NDR* launch = asNdr(*cmd);
    if (launch == nullptr || launch->kernel.constPoolSize == 0) continue;
    Kernel& kernel = launch->kernel;
    GOPT_DEBUG("kernel name(", kernel.name, ") to const pool hash(", hashText(kernel), ")");
    const PoolKey key{kernel.constPoolHash.value, kernel.constPoolSize};
    if (!pools.contains(key)) {
      const std::string name = newPoolName(kernel, pools);
      GOPT_TRY(insertBuffer(
          "addMemBuffer", name,
          {.type = BufferType::kConstPool, .size = kernel.constPoolSize, .align = mInfo.l1Align, .readable = true}));
      // Keeping the pointer is sound while more pools are added, since an unordered_map does not
      // move its elements when it grows.
      pools.emplace(key, findBuffer(name));
    }
    kernel.constPool = pools.at(key);
  }
  return GOPT_SUCCESS;
}

// Must run before L1 placement. The names come from the launch, not from its kernel, whose lists
// were emptied when the launch was recorded. An unknown name ends the schedule.
ErrorCode Scheduler::markStaticL1Buffers(const Option& option) {
  const BufferType type = option.alternateStaticL1 ? BufferType::kStaticL1Alternate : BufferType::kStaticL1;
  for (const auto& cmd : mCommands) {
    const NDR* launch = asNdr(*cmd);
    if (launch == nullptr) continue;
    for (const KArgMem& argument : launch->sMem.fastGlobal) {
      const auto buffer = mBuffers.find(argument.bufferName);
      if (buffer == mBuffers.end()) {
        return GOPT_FAIL(GOPT_INVALID_BUFFER, "setL1StaticMemBufferType", "invalid buffer name!");
      }
      buffer->second.type = type;
    }
  }
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::orderCommands(const Option& option) {
  GOPT_DEBUG("Schedule use method: ", 0);
  // Both chains must exist before the longest paths are computed, or the sorter would work from
  // lengths that ignore them. They follow the order of recording, as do the caller's own wait
  // lists, so they cannot close a cycle.
  addDependencies(mCommands, ExtraDependenceType::kSemaphores);
  addDependencies(mCommands, ExtraDependenceType::kLaunches);
  CommandSorter::updateLongestPath(mCommands);
  const bool listsLayers = wantsListing();
  Layers layers;
  // Layers are collected only when they will be listed; otherwise the sorter gets a null pointer.
  GOPT_TRY(CommandSorter::sort(option.sortMethod, mCommands, listsLayers ? &layers : nullptr));
  if (listsLayers) DebugTool::printLayerIndex(mCommands, layers);
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::placeInL1(const Option& option) {
  L1Placement placement(mConfig, mInfo, mL1Alloc, mBuffers, mCommands);
  if (const ErrorCode code = placement.resolveBaseAddresses(option.l1PlacementOrder); code != GOPT_SUCCESS) {
    return GOPT_FAIL(code, "schedule", "fail to allocate L1 memory.");
  }
  mL1PeakUsage = placement.peakUsage();
  DebugTool(mConfig, option.graphId).printMemoryInfo(placement.usageText());
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::preloadKernelAndGenDescriptor(const Option& option) {
  // The code is passed on without a further report, because placeInTcm has already made one.
  if (const ErrorCode code = placeInTcm(); code != GOPT_SUCCESS) return code;
  InstOptimizer(mInfo, option.planningMode, mCommands).plan();
  DescriptorGen::genAllDescriptor(mCommands);
  return GOPT_SUCCESS;
}

// Top-level buffers go first, since the allocator finds the parent of a sub-buffer by name. Both
// passes follow the order of recording, which keeps the layout the same for the same input.
ErrorCode Scheduler::placeInTcm() {
  constexpr auto kOperation = "preloadKernelAndGenDescriptor";
  SimpleAlloc tcm(mInfo.tcmSize, mInfo.tcmAlign);
  for (MemBuffer* buffer : buffersById(mBuffers, [](const MemBuffer& b) { return b.type == BufferType::kTcm; })) {
    const ErrorCode code = tcm.allocBuffer(buffer->name, buffer->size, buffer->address);
    if (code == GOPT_SUCCESS) continue;
    // The report comes before the allocator's listing, and its code is held until the listing is
    // done.
    const ErrorCode reported =
        GOPT_FAIL(code, kOperation, "fail to allocate TCM memory for ", buffer->name, ", size=", buffer->size);
    tcm.simpleBufferDisplay();
    return reported;
  }
  for (MemBuffer* sub : buffersById(mBuffers, [](const MemBuffer& b) { return b.type == BufferType::kTcmSub; })) {
    const ErrorCode code = tcm.addSubBuffer(sub->name, sub->size, sub->parentName, sub->offset, sub->address);
    if (code != GOPT_SUCCESS) return GOPT_FAIL(code, kOperation, missingParentText(*sub));
  }
  tcm.simpleBufferDisplay();
  return GOPT_SUCCESS;
}

// Constant pools and static buffers count as L1 here too. On failure `address` is left as it was.
// For a sub-buffer at offset 64 in a parent at 4096 the result is 4096, and the reader adds the
// 64.
ErrorCode Scheduler::getL1BufferAddr(const std::string& name, uint32_t& address) const {
  const MemBuffer* buffer = findBuffer(name);
  if (buffer == nullptr || !buffer->isInL1()) return GOPT_INVALID_BUFFER;
  address = buffer->address;
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::getTCMBufferAddr(const std::string& name, uint32_t& address) const {
  const MemBuffer* buffer = findBuffer(name);
  if (buffer == nullptr || !buffer->isInTcm()) return GOPT_INVALID_BUFFER;
  address = buffer->address;
  return GOPT_SUCCESS;
}

}  // namespace gopt
