#include "services/scheduler/src/gopt_move_behind.h"

#include <algorithm>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {
namespace {

// A group is known here by the position of its head.
class CopyMover {
 public:
  CopyMover(const CommandList& cmds, const MergeGroups& groups)
      : mCommands(cmds),
        mGroups(groups),
        mEndingBefore(cmds.size()),
        mCollectedFor(cmds.size(), cmds.size()),
        mIsMoved(cmds.size()) {
    for (const MergeGroup& group : groups.all()) {
      if (group.threshold != group.head()) mEndingBefore[group.threshold].push_back(group.head());
    }
  }

  void chooseGroups() {
    const uint64_t none = mCommands.size();
    uint64_t nextLaunch = none;
    for (uint64_t position = mCommands.size(); position-- > 0;) {
      const EnqueueCmd& cmd = *mCommands[position];
      if (cmd.isNdr()) {
        nextLaunch = position;
      } else if (cmd.waitCompute && !cmd.merged && nextLaunch != none && canMove(position, nextLaunch)) {
        for (const uint64_t head : mCollected) mIsMoved[head] = true;
      }
    }
  }

  void clearWaitMarks() const {
    for (const auto& cmd : mCommands) {
      if (mIsMoved[headOf(cmd->position)]) cmd->waitCompute = false;
    }
  }

  std::vector<uint64_t> newOrder() const {
    std::vector<uint64_t> order;
    std::vector<uint64_t> pendingHeads;
    uint64_t segmentBegin = 0;
    for (uint64_t position = 0; position < mCommands.size(); ++position) {
      // A member behind the launch stays, and is then still behind its head.
      if (const uint64_t head = headOf(position); mIsMoved[head] && head >= segmentBegin) {
        if (head == position) pendingHeads.push_back(head);
        continue;
      }
      order.push_back(position);
      if (!mCommands[position]->isNdr()) continue;
      for (const uint64_t head : pendingHeads) appendGroup(order, head, position);
      pendingHeads.clear();
      segmentBegin = position + 1;
    }
    return order;
  }

 private:
  uint64_t headOf(uint64_t position) const { return mGroups.of(position).head(); }

  // Whether `test` holds for the head of every group that waits for a member of the group at `head`.
  template <typename Test>
  bool allWaiters(uint64_t head, Test test) const {
    for (const uint64_t member : mGroups.of(head).members) {
      for (const uint64_t waiter : mGroups.waitersOf(member)) {
        if (!test(headOf(waiter))) return false;
      }
    }
    return true;
  }

  bool canMove(uint64_t start, uint64_t launch) {
    return collectFollowers(start, launch) && std::all_of(mCollected.begin(), mCollected.end(), [&](uint64_t head) {
             return linksCanFollow(head, start, launch);
           });
  }

  // Collects the group at `start` and those before `launch` that wait for it, however indirectly. False when the launch
  // itself does.
  bool collectFollowers(uint64_t start, uint64_t launch) {
    const auto collect = [&](uint64_t head) {
      if (head < launch && mCollectedFor[head] != start) {
        mCollectedFor[head] = start;
        mCollected.push_back(head);
      }
      return head != launch;
    };
    mCollected.clear();
    collect(start);
    for (size_t next = 0; next < mCollected.size(); ++next) {
      if (!allWaiters(mCollected[next], collect)) return false;
    }
    return true;
  }

  // A group that ends before a moved one will end later. Nothing that waits for it may then stay ahead.
  bool linksCanFollow(uint64_t movedHead, uint64_t start, uint64_t launch) const {
    const auto isSafe = [&](uint64_t waiter) {
      return waiter > launch || waiter <= start || mCollectedFor[waiter] == start;
    };
    const std::vector<uint64_t>& sources = mEndingBefore[movedHead];
    return std::all_of(sources.begin(), sources.end(), [&](uint64_t source) { return allWaiters(source, isSafe); });
  }

  // The descriptors of a group run in list order, so the members must stay behind their head.
  void appendGroup(std::vector<uint64_t>& order, uint64_t head, uint64_t launch) const {
    GOPT_DEBUG("Post processing: copy command(jid=", IdText{mCommands[head]->cmdInfo.instanceId},
               ") will move behind to command(jid=", IdText{mCommands[launch]->cmdInfo.instanceId}, ")");
    const std::vector<uint64_t>& members = mGroups.of(head).members;
    for (auto member = members.rbegin(); member != members.rend() && *member < launch; ++member) {
      order.push_back(*member);
    }
  }

  const CommandList& mCommands;
  const MergeGroups& mGroups;
  IndexGraph mEndingBefore;             // for each group, those whose threshold it is
  std::vector<uint64_t> mCollected;     // the groups that would move with the one being tried
  std::vector<uint64_t> mCollectedFor;  // for each group, the last try that collected it
  std::vector<bool> mIsMoved;
};

}  // namespace

std::vector<uint64_t> moveCopiesBehindLaunches(const CommandList& cmds, const MergeGroups& groups) {
  CopyMover mover(cmds, groups);
  mover.chooseGroups();
  mover.clearWaitMarks();
  return mover.newOrder();
}

}  // namespace gopt
