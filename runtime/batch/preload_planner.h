#pragma once

#include <map>
#include <string_view>
#include <utility>

#include "batch/arg_table.h"

class rtKernel;
class rtMemManager;
struct PreloadDescInfo;

// Follows what the launches of one batch leave in the ITCM and in L1, to tell each what to load and where it then finds
// its code and its constants. It serves one finalisation, and is given the launches in the order of execution.
class rtPreloadPlanner {
 public:
  explicit rtPreloadPlanner(const rtMemManager& memManager) : mMemManager(memManager) {}

  // Completes `optCmd`. CL_INVALID_SCHEDULER_QBX when its preloads make no sense, or when its code stays in DRAM and
  // the settings forbid that.
  cl_int setupPreloadInfo(const rtBatchNDRangeCmd& launch, const ArgTable& table, RtOptKernelCmd& optCmd);

  // Whether some code may be loaded only in the step of its own launch.
  bool preloadsOwnCode() const { return mPreloadsOwnCode; }

 private:
  // Kernels with equal code share its DRAM, but the optimiser gives each name a place of its own in the ITCM.
  using CodeKey = std::pair<std::string_view, rt_uint64>;

  static CodeKey codeKeyOf(const rtKernel& kernel);
  cl_int addPreload(const rtKernel& kernel, const ArgTable& table, const PreloadDescInfo& preload,
                    RtOptKernelCmd& optCmd);
  void locateCodeAndConstants(const rtKernel& kernel, RtOptKernelCmd& optCmd);

  const rtMemManager& mMemManager;
  std::map<CodeKey, ZvecMem> mCodeInItcm;
  std::map<rtConstPoolKey, ZvecMem> mConstPoolsInL1;
  bool mPreloadsOwnCode = false;
};
