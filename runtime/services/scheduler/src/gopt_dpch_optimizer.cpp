#include "services/scheduler/src/gopt_dpch_optimizer.h"

#include <algorithm>
#include <map>

#include "services/optimizer/src/gopt_log.h"
#include "services/scheduler/src/gopt_cmd_sorter.h"
#include "services/scheduler/src/gopt_merge_groups.h"
#include "services/scheduler/src/gopt_move_behind.h"
#include "zvec_sys/config.h"

namespace gopt {
namespace {

// By the id of a command, what it must end before; null without a link. Both ends of a link are heads of groups.
using LinkTargets = std::vector<const EnqueueCmd*>;

const char* kindOf(const EnqueueCmd& cmd) {
  if (cmd.isNdr()) return "kernel";
  if (cmd.isCopyOn(Engine::kGlsu)) return "copy(GLSU)";
  return cmd.isCopyOn(Engine::kEdma) ? "copy(EDMA)" : "other";
}

void logCommands(const CommandList& cmds) {
  GOPT_DEBUG("Command Info Start");
  for (const auto& cmd : cmds) GOPT_DEBUG("Command(jid=", IdText{cmd->cmdInfo.instanceId}, ") is ", kindOf(*cmd));
  GOPT_DEBUG("Command Info End");
}

LinkTargets writeGroups(const CommandList& cmds, const MergeGroups& groups) {
  LinkTargets targets(cmds.size());
  for (const merge_info& group : groups.all()) {
    const EnqueueCmd& head = *cmds[group.head()];
    for (const uint64_t position : group.members) {
      EnqueueCmd& member = *cmds[position];
      member.mergeTargetInstanceId = head.cmdInfo.instanceId;
      member.merged = &member != &head;
      if (member.merged) {
        GOPT_DEBUG("Copy command(jid=", IdText{member.cmdInfo.instanceId},
                   ") will merge to command(jid=", IdText{head.cmdInfo.instanceId}, ")");
      }
    }
    if (group.threshold != group.head()) targets[head.id] = cmds[group.threshold].get();
  }
  return targets;
}

// Keeps the open links within what the engine can track. To make room, the link that would close first closes at the
// last step already passed; when its own source is that step, the new link is dropped. Either only ends a copy sooner.
void checkFAFAndReviseNotifyDependencies(const CommandList& cmds, LinkTargets& targets) {
  std::multimap<uint64_t, const EnqueueCmd*> openLinks;  // the sources, by the position of their target
  const EnqueueCmd* lastStep = nullptr;
  for (const auto& cmd : cmds) {
    if (cmd->merged) continue;
    const EnqueueCmd*& target = targets[cmd->id];
    if (target != nullptr && openLinks.size() == kMaxOpenLinks) {
      if (const EnqueueCmd* source = openLinks.begin()->second; source != lastStep) {
        targets[source->id] = lastStep;
        openLinks.erase(openLinks.begin());
      } else {
        target = nullptr;
      }
    }
    if (target != nullptr) openLinks.emplace(target->position, cmd.get());
    openLinks.erase(cmd->position);
    lastStep = cmd.get();
  }
  if (!openLinks.empty()) GOPT_DEBUG("illegal faf setting!");
}

void writeLinks(const CommandList& cmds, const LinkTargets& targets) {
  for (const auto& cmd : cmds) {
    if (const EnqueueCmd* target = targets[cmd->id]) {
      cmd->endBefore = {target->cmdInfo.instanceId};
      cmd->endBeforeKernelNos = {target->kernelNo()};
    }
  }
}

}  // namespace

void DPCHOptimizer::setWaitCompute(const CommandList& cmds) const {
  const EnqueueCmd* lastLaunch = nullptr;
  for (const auto& cmd : cmds) {
    if (cmd->isNdr()) lastLaunch = cmd.get();
    if (!cmd->isDmaCopy()) continue;
    const Dependencies& dependencies = cmd->dependencies;
    cmd->waitCompute = !mOutOfOrder || std::count(dependencies.begin(), dependencies.end(), lastLaunch) != 0;
  }
}

void DPCHOptimizer::mergeCopyAndGenNotifyDependencies(CommandList& cmds) const {
  if (isDebugLogged()) logCommands(cmds);
  if (!mOutOfOrder || zvecReadConfigU32(ConfigKey::kMergeCopies) == 0) return;

  GOPT_DEBUG("Merge Copy Start");
  const MergeGroups groups(cmds);
  LinkTargets targets = writeGroups(cmds, groups);
  GOPT_DEBUG("Merge Copy End");

  if (zvecReadConfigU32(ConfigKey::kMoveCopiesBehind) != 0) {
    GOPT_DEBUG("Merge Copy Post Processing Start");
    CommandSorter::reorder(cmds, moveCopiesBehindLaunches(cmds, groups));
    GOPT_DEBUG("Merge Copy Post Processing End");
  }
  checkFAFAndReviseNotifyDependencies(cmds, targets);
  writeLinks(cmds, targets);
}

}  // namespace gopt
