#include "services/scheduler/src/gopt_move_behind.h"

#include <bitset>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {
namespace {

// What moving a group behind the next launch involves, as sets of positions. They are worked out for one band of
// positions at a time, so that the memory grows with the graph and not its square.
struct Consequences {
  static constexpr uint64_t kBandSize = 1024;

  std::bitset<kBandSize> moved;    // the group, and those before the launch that wait for it, however indirectly
  std::bitset<kBandSize> delayed;  // what could then no longer start in its present place
};

// A group is known here by the position of its head.
class CopyMover {
 public:
  CopyMover(const CommandList& cmds, const MergeGroups& groups)
      : mCommands(cmds), mGroups(groups), mEndingBefore(cmds.size()), mMustStay(cmds.size()), mIsMoved(cmds.size()) {
    for (const merge_info& group : groups.all()) {
      if (group.threshold != group.head()) mEndingBefore[group.threshold].push_back(group.head());
    }
  }

  void chooseGroups() {
    uint64_t begin = 0;
    for (const auto& cmd : mCommands) {
      if (!cmd->isNdr()) continue;
      // Nothing before the first copy that waits can move.
      while (begin < cmd->position && !mCommands[begin]->waitCompute) ++begin;
      if (begin < cmd->position) chooseBetween(begin, cmd->position);
      begin = cmd->position + 1;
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

  // Visits the head of every group that waits for a member of the group at `head`.
  template <typename Visit>
  void forEachWaiter(uint64_t head, Visit visit) const {
    for (const uint64_t member : mGroups.of(head).members) {
      for (const uint64_t waiter : mGroups.waitersOf(member)) visit(headOf(waiter));
    }
  }

  // Chooses among the copies from `begin` up to the launch: each waiting one that is free to go, and its followers.
  void chooseBetween(uint64_t begin, uint64_t launch) {
    for (uint64_t band = begin; band <= launch; band += Consequences::kBandSize) findHindrances(begin, launch, band);
    for (uint64_t head = begin; head < launch; ++head) {
      if (headOf(head) != head) continue;
      if (mCommands[head]->waitCompute && !mMustStay[head]) mIsMoved[head] = true;
      if (!mIsMoved[head]) continue;
      forEachWaiter(head, [&](uint64_t waiter) {
        if (waiter < launch) mIsMoved[waiter] = true;
      });
    }
  }

  // A group must stay when moving it would delay a later step, up to the launch, that does not move with it. This looks
  // for such steps in the band that begins at position `band`.
  void findHindrances(uint64_t begin, uint64_t launch, uint64_t band) {
    const auto enter = [&](auto& set, uint64_t position) {
      if (position >= band && position - band < set.size() && position <= launch) set.set(position - band);
    };
    mConsequences.assign(launch - begin, {});
    for (uint64_t head = launch; head-- > begin;) {
      if (headOf(head) != head) continue;
      Consequences& own = mConsequences[head - begin];
      enter(own.moved, head);
      forEachWaiter(head, [&](uint64_t waiter) {
        enter(own.delayed, waiter);
        if (waiter >= launch) return;
        own.moved |= mConsequences[waiter - begin].moved;
        own.delayed |= mConsequences[waiter - begin].delayed;
      });
      // A group that ends before a moved one will end later.
      for (const uint64_t source : mEndingBefore[head]) {
        forEachWaiter(source, [&](uint64_t waiter) { enter(own.delayed, waiter); });
      }
      const uint64_t notLater = head < band ? 0 : head - band + 1;
      if (((own.delayed & ~own.moved) >> notLater).any()) mMustStay[head] = true;
    }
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
  IndexGraph mEndingBefore;                 // for each group, those whose threshold it is
  std::vector<Consequences> mConsequences;  // of findHindrances, kept for its memory
  std::vector<bool> mMustStay;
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
