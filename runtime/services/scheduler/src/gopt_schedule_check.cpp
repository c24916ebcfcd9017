/*
 * Checks a schedule by replaying the ordered commands as numbered steps and testing the noted
 * dependencies against them. scheduleCheckPrepare reads the switch and notes the commands with
 * their dependencies; scheduleCheck relies on both, so it must come second. StepModel goes over
 * the scheduled list in passes that number the steps, turn links into end times and give merged
 * copies the timing of the command that runs them. Notes and timings hold plain pointers, so the
 * commands must stay alive until the check is over.
 */
#include "services/scheduler/src/gopt_schedule_check.h"

#include <string_view>
#include <unordered_map>

#include "services/optimizer/src/gopt_log.h"
#include "zvec_sys/config.h"

namespace gopt {
namespace {

// When a command runs, counted in steps: each command that is not merged is one.
struct final_schedule_info {
  const EnqueueCmd* head = nullptr;  // the command that runs it
  const EnqueueCmd* previousLaunch = nullptr;
  bool previousLaunchHasEnded = false;  // a step between that launch and this one has waited for it
  uint64_t startAt = 0;
  // Exclusive: a command in another step that depends on this one may start at this step or later.
  uint64_t endBefore = 0;

  std::string_view previousLaunchName() const {
    return previousLaunch == nullptr ? std::string_view("N/A") : previousLaunch->name;
  }
};

// With no link of its own a command notifies itself, which followLink reads as ending within its
// own step.
uint32_t notifyId(const EnqueueCmd& cmd) {
  return cmd.endBefore.empty() ? cmd.cmdInfo.instanceId : cmd.endBefore.front();
}

void logClass(const char* indent, const EnqueueCmd& cmd) {
  if (cmd.isNdr()) GOPT_DEBUG(indent, "is kernel");
  if (cmd.isCopyOn(Engine::kGlsu)) GOPT_DEBUG(indent, "is glsu");
  if (cmd.isCopyOn(Engine::kEdma)) GOPT_DEBUG(indent, "is edma");
}

class StepModel {
 public:
  // The order of the passes matters. A link may point to a later step, so the steps are numbered
  // first, and a merged copy takes over its head's end, which followLink must have filled in by
  // then.
  explicit StepModel(const CommandList& cmds) : mTimings(cmds.size()) {
    numberSteps(cmds);
    for (const auto& cmd : cmds) followLink(*cmd);
    for (const auto& cmd : cmds) {
      if (cmd->merged) joinMergeTarget(*cmd);
    }
  }

  // What is wrong with the way in which `cmd` follows `dependency`, or null.
  const char* violation(const EnqueueCmd& cmd, const EnqueueCmd& dependency) const {
    const final_schedule_info& timing = of(cmd);
    // Inside a step, the copies run in list order.
    const bool isInOrder = timing.head == of(dependency).head ? dependency.position < cmd.position
                                                              : of(dependency).endBefore <= timing.startAt;
    if (!isInOrder) return "illegal run step!";
    // Take launch A, then copies B and C that both depend on it. B needs its own wait mark. If B
    // has one, C needs none, because the step of B has already waited for A.
    const bool mayStillRun = timing.previousLaunch == &dependency && !timing.previousLaunchHasEnded;
    return cmd.isDmaCopy() && mayStillRun && !cmd.waitCompute ? "illegal wait compute!" : nullptr;
  }

  void logCommand(const EnqueueCmd& cmd, bool inFull) const {
    GOPT_DEBUG("Command(", cmd.name, "):");
    logClass("    ", cmd);
    if (inFull) GOPT_DEBUG("    jid=", cmd.cmdInfo.instanceId);
    GOPT_DEBUG("    merged to=", cmd.stepInstanceId());
    if (inFull) GOPT_DEBUG("    notify=", notifyId(cmd));
    GOPT_DEBUG("    pre kernel command=", of(cmd).previousLaunchName());
    GOPT_DEBUG("    wait compute=", yesOrNo(cmd.waitCompute));
    GOPT_DEBUG("    start at=", of(cmd).startAt);
    if (inFull) GOPT_DEBUG("    end before=", of(cmd).endBefore);
  }

  void logDependency(const EnqueueCmd& dependency) const {
    GOPT_DEBUG("    wait(", dependency.name, "):");
    logClass("        ", dependency);
    GOPT_DEBUG("        merged to=", dependency.stepInstanceId());
    GOPT_DEBUG("        end before=", of(dependency).endBefore);
  }

 private:
  const final_schedule_info& of(const EnqueueCmd& cmd) const { return mTimings[cmd.position]; }

  const EnqueueCmd* findStep(uint32_t instanceId) const {
    const auto found = mSteps.find(instanceId);
    return found == mSteps.end() ? nullptr : found->second;
  }

  void numberSteps(const CommandList& cmds) {
    final_schedule_info next;
    for (const auto& cmd : cmds) {
      next.head = cmd.get();
      mTimings[cmd->position] = next;
      // A merged copy takes no step number, and its entry is provisional until joinMergeTarget.
      // Since it stays out of mSteps, neither a link nor a merge can lead to it.
      if (cmd->merged) continue;
      mSteps[cmd->cmdInfo.instanceId] = cmd.get();
      ++next.startAt;
      // Set after the entry is stored, so it counts for later commands only; violation reads a
      // command's own mark directly.
      if (cmd->waitCompute) next.previousLaunchHasEnded = true;
      if (cmd->isNdr()) next = {.previousLaunch = cmd.get(), .startAt = next.startAt};
    }
  }

  void followLink(const EnqueueCmd& cmd) {
    final_schedule_info& timing = mTimings[cmd.position];
    if (notifyId(cmd) == cmd.cmdInfo.instanceId) {
      timing.endBefore = timing.startAt + 1;
    } else if (const EnqueueCmd* target = findStep(notifyId(cmd))) {
      // A command at step 2 that notifies the one at step 5 gets 5 here, so a dependent command at
      // step 4 would start too early.
      timing.endBefore = of(*target).startAt;
    } else {
      GOPT_DEBUG("illegal notify instance!");
    }
  }

  void joinMergeTarget(const EnqueueCmd& copy) {
    const EnqueueCmd* head = findStep(copy.mergeTargetInstanceId);
    if (head != nullptr && head->isCopyOn(copy.cmdInfo.engine) && head->waitCompute == copy.waitCompute) {
      // Copies the head pointer too, which is how violation sees that two commands share a step.
      mTimings[copy.position] = of(*head);
    } else {
      GOPT_DEBUG("illegal merge instance!");
    }
  }

  std::vector<final_schedule_info> mTimings;               // by position
  std::unordered_map<uint32_t, const EnqueueCmd*> mSteps;  // by instance id
};

}  // namespace

void ScheduleChecker::scheduleCheckPrepare(const CommandList& cmds) {
  mIsOn = zvecReadConfigU32(ConfigKey::kCheckSchedule) != 0;
  if (!mIsOn) return;
  mRecorded.reserve(cmds.size());
  for (const auto& cmd : cmds) mRecorded.push_back({cmd.get(), cmd->dependencies});
}

ErrorCode ScheduleChecker::scheduleCheck(const CommandList& cmds) const {
  if (!mIsOn) return GOPT_SUCCESS;
  const StepModel model(cmds);
  GOPT_DEBUG("Schedule Info Start");
  for (const auto& cmd : cmds) model.logCommand(*cmd, /*inFull=*/true);
  GOPT_DEBUG("Schedule Info End");

  GOPT_DEBUG("Check Info Start");
  for (const auto& [cmd, dependencies] : mRecorded) {
    model.logCommand(*cmd, /*inFull=*/false);
    for (const EnqueueCmd* dependency : dependencies) {
      model.logDependency(*dependency);
      if (const char* violation = model.violation(*cmd, *dependency)) {
        GOPT_DEBUG(violation);
        return GOPT_SCHEDULE_FAIL;
      }
    }
  }
  GOPT_DEBUG("Check Info End");
  return GOPT_SUCCESS;
}

}  // namespace gopt
