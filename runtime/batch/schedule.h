// The glue between a recorded batch and the graph optimiser, and what is kept of the optimiser's results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "ops/preload_info.h"
#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_records.h"
#include "zvec_sys/memory.h"

class rtBatch;
class rtBatchCmd;

// The work-items that the vector unit runs side by side.
inline constexpr rt_uint kLanes = 64;

// A recorded command as the optimiser has scheduled it.
struct RtOptCmd {
  rt_uint id = 0;                     // rises along the order of execution; logs call it the instance id
  bool waitCompute = false;           // it starts only when the launch before it has ended
  std::vector<rt_uint> finishBefore;  // the ids of the commands that wait for its end, if the next ones need not
};

// On-chip memory that is to be filled before a launch.
struct PreloadDescInfo {
  gopt::PreloadKind kind;
  ZvecMem memory;
};

// The L1 memory of a local argument.
struct GoptArgInfo {
  std::string name;
  ZvecMem memory;
};

struct RtOptKernelCmd : RtOptCmd {
  std::vector<PreloadDescInfo> preloads;

  // The plan for its code; see gopt::NDR.
  bool ping = false;
  bool pong = false;
  bool sectionStart = false;
  bool perLaunchPlan = false;

  // In L1. Of several resident work-groups, the list has the local arguments of each, and the rest is the last one's.
  std::vector<GoptArgInfo> localArgs;
  ZvecMem argMem;
  ZvecMem localMem;
  ZvecMem privateMem;
  ZvecMem rvStackMem;
  ZvecMem osgMem;

  // Settled when its preloads are planned.
  bool codeInDram = true;
  ZvecMem instructionMem;
  ZvecMem constPoolMem;
  std::vector<rtKernelPreloadInfo> preloadList;
};

// One step of a batch. A command with semaphores may have three in a row: its waits, its own work, and its wakes.
struct rtBatchOptCmdNode {
  enum class Kind { kSemaphoreWait, kCopy, kLaunch, kSemaphoreWake };

  Kind kind;
  rtBatchCmd* command;               // belongs to the batch
  std::shared_ptr<RtOptCmd> optCmd;  // the RtOptKernelCmd of a launch
  bool merged = false;               // a copy that runs as a part of an earlier one ...
  rt_uint mergeTargetId = 0;         // ... which has this id

  bool isSemaphoreStep() const { return kind == Kind::kSemaphoreWait || kind == Kind::kSemaphoreWake; }
};

struct rtSchedulerInfo {
  gopt::L1PeakUsage l1PeakUsage;
  std::vector<rtBatchOptCmdNode> steps;  // in the order of execution
};

// Has the optimiser schedule the batch, whose mutex the caller holds, and binds its L1 and TCM buffers to their places.
// CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX when L1 is too small, CL_INVALID_SCHEDULER_QBX for any other refusal.
cl_int generateScheduler(const rtBatch& batch, rtSchedulerInfo& result);

// Logs the optimiser's code after the caller's own line, and returns CL_INVALID_SCHEDULER_QBX.
cl_int refuseSchedule(const char* signature, const char* failure, gopt::ErrorCode code);
