/*
 * Folds the debug settings into one mask, works out how much L1 and ITCM a plan may use, and runs
 * the scheduler between two log lines.
 */
#include "services/optimizer/src/gopt.h"

#include <algorithm>

#include "services/optimizer/src/gopt_log.h"
#include "zvec_sys/config.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/optimizer/src/gopt";

}  // namespace

Config Config::read() {
  uint32_t mask = zvecReadConfigU32(ConfigKey::kOptimiserDebugBits);
  if (zvecReadConfigU32(ConfigKey::kDumpProgramInfo) != 0) mask |= kDrawGraphs | kReportL1Usage | kProgramInfoDump;
  if (zvecReadConfigU32(ConfigKey::kDebugInfo) != 0) mask |= kDrawGraphs | kReportL1Usage;
  return {mask};
}

void GOPT::setupInfo(ZVEC2Info& info, const Option& option) {
  info.usableL1Size = option.planningMode == PlanningMode::kPerLaunchHalfL1 ? info.l1Size / 2 : info.l1Size;
  // The superloop's share is capped at the ITCM size, so a superloop of 40 KiB in an ITCM of 32
  // KiB leaves 0 and the subtraction does not wrap.
  info.itcmSize = option.useItcm ? info.itcmSize - std::min(info.superloopSize, info.itcmSize) : 0;
  mScheduler.setupInfo(info);
}

ErrorCode GOPT::prepareGraph(const Option& option) {
  GOPT_DEBUG("GraphId=", option.graphId, " Start!");
  GOPT_TRY(mScheduler.schedule(option));
  GOPT_DEBUG("GraphId=", option.graphId, " End!");
  return GOPT_SUCCESS;
}

}  // namespace gopt
