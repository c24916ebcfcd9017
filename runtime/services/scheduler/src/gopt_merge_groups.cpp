#include "services/scheduler/src/gopt_merge_groups.h"

#include <algorithm>

namespace gopt {

MergeGroups::MergeGroups(const CommandList& cmds)
    : mCommands(cmds), mWaiters(reversed(predecessorLists(cmds, &EnqueueCmd::position))), mGroupOf(cmds.size()) {
  std::vector<uint64_t> launches;
  for (const auto& cmd : cmds) {
    if (cmd->isNdr()) launches.push_back(cmd->position);
  }
  for (uint64_t position = cmds.size(); position-- > 0;) {
    assign(position);
    closeNotifyGroups(position);
    if (!cmds[position]->isNdr()) continue;
    // A copy without a wait-compute mark knows that a launch has ended only by standing behind the next one.
    launches.pop_back();
    if (!launches.empty()) closeWaitersOfLaunch(launches.back(), position);
  }
}

void MergeGroups::assign(uint64_t position) {
  const EnqueueCmd& cmd = *mCommands[position];
  if (mWaiters[position].empty() || !cmd.isDmaCopy() || cmd.cmdInfo.usesSemaphores()) {
    return found(position, position, /*isOpen=*/false);
  }

  // Only two groups can accept it: that of its first waiter, and the one that must end before that waiter too.
  uint64_t firstWaiter = mCommands.size();
  for (const uint64_t waiter : mWaiters[position]) firstWaiter = std::min(firstWaiter, of(waiter).head());
  if (tryToJoin(mGroupOf[firstWaiter], position)) return;
  const auto [newest, isFirst] = mNewestGroup.try_emplace({firstWaiter, cmd.cmdInfo.engine, cmd.waitCompute});
  if (!isFirst && tryToJoin(newest->second, position)) return;
  newest->second = mGroups.size();
  found(position, firstWaiter, /*isOpen=*/true);
}

bool MergeGroups::tryToJoin(size_t groupIndex, uint64_t position) {
  merge_info& group = mGroups[groupIndex];
  const EnqueueCmd& head = *mCommands[group.head()];
  const EnqueueCmd& copy = *mCommands[position];
  if (!group.isOpen || head.cmdInfo.engine != copy.cmdInfo.engine || head.waitCompute != copy.waitCompute) return false;

  // An earlier waiter outside the group would start too soon, and for a later one the copy would end sooner than
  // needed.
  uint64_t firstOutside = mCommands.size();
  for (const uint64_t waiter : mWaiters[position]) {
    if (mGroupOf[waiter] != groupIndex) firstOutside = std::min(firstOutside, of(waiter).head());
  }
  if (firstOutside != mCommands.size() && firstOutside != group.threshold) return false;

  group.members.push_back(position);
  mGroupOf[position] = groupIndex;
  return true;
}

void MergeGroups::found(uint64_t position, uint64_t threshold, bool isOpen) {
  mGroupOf[position] = mGroups.size();
  mGroups.push_back({threshold, isOpen, {position}});
}

void MergeGroups::closeNotifyGroups(uint64_t position) {
  for (const uint64_t waiter : mWaiters[position]) {
    if (mGroupOf[waiter] != mGroupOf[position]) mGroups[mGroupOf[waiter]].isOpen = false;
  }
}

void MergeGroups::closeWaitersOfLaunch(uint64_t launch, uint64_t nextLaunch) {
  for (const uint64_t waiter : mWaiters[launch]) {
    if (waiter > nextLaunch) mGroups[mGroupOf[waiter]].isOpen = false;
  }
}

}  // namespace gopt
