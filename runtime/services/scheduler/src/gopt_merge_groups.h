#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "services/optimizer/src/gopt_records.h"
#include "services/scheduler/src/gopt_dep_checker.h"

namespace gopt {

// Commands that the engine runs as one step, at the place of the earliest. All numbers are positions.
struct merge_info {
  // The head of the first group that waits for a member, before which the step must end. A command that cannot be
  // merged is a group by itself and its own threshold.
  uint64_t threshold;
  bool isOpen;                    // earlier copies may still join
  std::vector<uint64_t> members;  // descending

  uint64_t head() const { return members.back(); }
};

// Divides a sorted list with reduced dependencies into merge groups, and changes no command.
//
// It walks backwards. A copy joins a group of its engine and its wait-compute mark when that does not change what the
// group must end before. A group closes once the walk has met a command that one of its members waits for, because it
// cannot start any earlier.
class MergeGroups {
 public:
  // `cmds` outlives it and keeps its order meanwhile.
  explicit MergeGroups(const CommandList& cmds);

  std::span<const merge_info> all() const { return mGroups; }
  const merge_info& of(uint64_t position) const { return mGroups[mGroupOf[position]]; }
  // The notify list of a command: those that wait for it.
  std::span<const uint64_t> waitersOf(uint64_t position) const { return mWaiters[position]; }

 private:
  using GroupKind = std::tuple<uint64_t, Engine, bool>;  // threshold, engine and wait-compute mark

  void assign(uint64_t position);
  bool tryToJoin(size_t group, uint64_t position);
  void found(uint64_t position, uint64_t threshold, bool isOpen);
  void closeNotifyGroups(uint64_t position);
  void closeWaitersOfLaunch(uint64_t launch, uint64_t nextLaunch);

  const CommandList& mCommands;
  const IndexGraph mWaiters;
  std::vector<merge_info> mGroups;
  std::vector<size_t> mGroupOf;              // by position, for those that the walk has met
  std::map<GroupKind, size_t> mNewestGroup;  // only the newest of a kind can be open
};

}  // namespace gopt
