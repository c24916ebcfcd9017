/*
 * Works out, launch by launch, which copies must run before a kernel and where its code and
 * constants then lie. Each preload of the optimiser becomes an entry in the command's list, and
 * loads of code and constants are also noted in maps that outlast the launch. Later launches find
 * their memory through these maps, so the launches must come in execution order. The outcome for
 * the code is logged, or refused if it stays in DRAM against the settings.
 */
#include "batch/preload_planner.h"

#include <algorithm>
#include <iomanip>

#include "batch/ndrange_cmd.h"
#include "batch/schedule.h"
#include "core/error.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "memory/mem_manager.h"
#include "zvec_sys/config.h"

namespace {

using PreLoadType = rtKernelPreloadInfo::PreLoadType;

constexpr auto kSignature = "cl_int rtBatch::ArgTable::setupPreloadInfo()";

// The destination sets the length, so the source must hold at least that many bytes.
rtKernelPreloadInfo wholeCopy(PreLoadType type, ZvecMem source, const ZvecMem& destination) {
  return {.type = type, .source = std::move(source), .destination = destination, .size = destination->getSize()};
}

// The private data is spread from the table that was loaded just before it.
cl_int addPrivatePreload(const ArgTable::PrivateData& data, const ZvecMem& privateMem,
                         std::vector<rtKernelPreloadInfo>& list) {
  // The order is checked before the size, so a private preload that does not directly follow an
  // argument table is refused even when there is nothing to copy.
  if (list.empty() || list.back().type != PreLoadType::kArgTable) {
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: illegal preload\n", kSignature);
  }
  if (data.size == 0) return CL_SUCCESS;
  list.push_back({.type = PreLoadType::kPrivateData,
                  .source = list.back().destination,
                  .sourceOffset = data.sourceOffset,
                  .destination = privateMem,
                  .destinationOffset = data.destinationOffset,
                  .size = data.size});
  return CL_SUCCESS;
}

// DRAM is tested first, whatever the other flags say. The texts are padded to one width to keep
// the log's columns aligned.
const char* locationOf(const RtOptKernelCmd& optCmd) {
  if (optCmd.codeInDram) return "DRAM(performance drop),";
  if (optCmd.ping) return "ITCM(Ping),            ";
  return optCmd.pong ? "ITCM(Pong),            " : "ITCM,                  ";
}

std::string describeCode(const rtBatchNDRangeCmd& launch, const RtOptKernelCmd& optCmd) {
  constexpr int kIdWidth = 6;
  constexpr int kAddressWidth = 8;
  // False also when the code is still in the ITCM from an earlier launch, so `preload=N` does not
  // by itself mean DRAM.
  const bool loadsCode =
      std::any_of(optCmd.preloads.begin(), optCmd.preloads.end(),
                  [](const PreloadDescInfo& preload) { return preload.kind == gopt::PreloadKind::kKernelInstruction; });
  return concat(std::left, "kid=", std::setw(kIdWidth), concat(launch.kernel().id(), ","), " jid=", std::setw(kIdWidth),
                concat(optCmd.id, ","), " preload=", loadsCode ? "Y" : "N", ", location=", locationOf(optCmd),
                " addr=0x", std::right, std::setw(kAddressWidth), zvec_common::Hex{optCmd.instructionMem->getPA()},
                ", size=", optCmd.instructionMem->getSize(), ", kernel_name=", launch.kernel().name(),
                ", ndr_name=", launch.name());
}

// Code in the ITCM is logged as information. Code in DRAM is a warning while the setting is 0, and
// an error that fails the launch otherwise.
cl_int reportCode(const rtBatchNDRangeCmd& launch, const RtOptKernelCmd& optCmd) {
  if (!optCmd.codeInDram) {
    RT_INFO("   %s\n", describeCode(launch, optCmd).c_str());
  } else if (zvecReadConfigU32(ConfigKey::kRefuseCodeInDram) == 0) {
    RT_WARNING("%s\n", describeCode(launch, optCmd).c_str());
  } else {
    RT_ERROR("%s:   %s\n", kSignature, describeCode(launch, optCmd).c_str());
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s:   kernel(%s) is in DRAM!\n", kSignature,
                  launch.kernel().name().c_str());
  }
  return CL_SUCCESS;
}

}  // namespace

cl_int rtPreloadPlanner::setupPreloadInfo(const rtBatchNDRangeCmd& launch, const ArgTable& table,
                                          RtOptKernelCmd& optCmd) {
  // Code loaded before a section start no longer counts as present, so it must be loaded again or
  // it runs from DRAM. The constant pools are kept.
  if (optCmd.sectionStart) mCodeInItcm.clear();
  optCmd.preloadList.reserve(optCmd.preloads.size());
  for (const PreloadDescInfo& preload : optCmd.preloads) {
    if (const cl_int err = addPreload(launch.kernel(), table, preload, optCmd)) return err;
  }
  // Has to follow the loop, because it looks up what this launch's own preloads have just noted.
  locateCodeAndConstants(launch.kernel(), optCmd);
  return reportCode(launch, optCmd);
}

// The key only views the kernel's name, so the kernels must outlive the map.
rtPreloadPlanner::CodeKey rtPreloadPlanner::codeKeyOf(const rtKernel& kernel) {
  return {kernel.name(), kernel.getInstructionBuffer()->getPA(nullptr)};
}

cl_int rtPreloadPlanner::addPreload(const rtKernel& kernel, const ArgTable& table, const PreloadDescInfo& preload,
                                    RtOptKernelCmd& optCmd) {
  std::vector<rtKernelPreloadInfo>& list = optCmd.preloadList;
  switch (preload.kind) {
    case gopt::PreloadKind::kKernelInstruction:
      list.push_back(wholeCopy(optCmd.perLaunchPlan ? PreLoadType::kOwnInstructions : PreLoadType::kInstructions,
                               kernel.getInstructionBuffer()->getDeviceMem(nullptr), preload.memory));
      mPreloadsOwnCode |= optCmd.perLaunchPlan;
      // A later load of the same code replaces the noted place, so the launches after it use the
      // newest copy.
      mCodeInItcm[codeKeyOf(kernel)] = preload.memory;
      return CL_SUCCESS;
    case gopt::PreloadKind::kConstPool:
      list.push_back(wholeCopy(PreLoadType::kConstPool, table.constPool, preload.memory));
      // A pool may be loaded once, and by the first launch that uses it: locateCodeAndConstants()
      // notes an empty memory for a pool that was not loaded, and a later load would then count as
      // a duplicate too.
      if (mConstPoolsInL1.emplace(constPoolKeyOf(kernel.info()), preload.memory).second) return CL_SUCCESS;
      return refuse(CL_INVALID_SCHEDULER_QBX, "%s: const pool of kernel(%s) instanceID(%d) is duplicate\n", kSignature,
                    kernel.name().c_str(), optCmd.id);
    case gopt::PreloadKind::kArgTable:
      list.push_back(wholeCopy(PreLoadType::kArgTable, table.table, preload.memory));
      return CL_SUCCESS;
    // Any other kind is taken as private data.
    default: return addPrivatePreload(table.privateData, preload.memory, list);
  }
}

void rtPreloadPlanner::locateCodeAndConstants(const rtKernel& kernel, RtOptKernelCmd& optCmd) {
  const auto code = mCodeInItcm.find(codeKeyOf(kernel));
  optCmd.codeInDram = code == mCodeInItcm.end();
  optCmd.instructionMem = optCmd.codeInDram ? kernel.getInstructionBuffer()->getDeviceMem(nullptr) : code->second;

  ZvecMem& constants = mConstPoolsInL1[constPoolKeyOf(kernel.info())];
  // The lookup creates a null entry for an unknown pool. It is filled with an allocation of size
  // 0, which later launches with the same key share.
  if (!constants) constants = mMemManager.l1Alloc(0, 0, "Constant Pool");
  optCmd.constPoolMem = constants;
}
