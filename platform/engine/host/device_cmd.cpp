/*
 * Collects subcommands, puts them in order and runs them on threads of the host. Subcommands are
 * created, given buffers and dependencies, and joined into packs until build closes the command
 * and works out the schedule or the reason why there is none. After that, runAsync only accepts or
 * refuses the command, and wait does the work. Packs run one after another, while the members of a
 * pack run at once and share the semaphores.
 */
#include "zvec_sys/device_cmd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <queue>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/host/arena.h"
#include "engine/host/command_format.h"
#include "engine/host/hook_points.h"
#include "engine/host/subcommand_run.h"
#include "zvec_host/log.h"

namespace {

using zvec_host::recordCall;
using zvec_host::SubcommandRun;

// The place of each node in an order in which it follows the nodes that it waits for, or kNoPlace for the nodes on a
// cycle. Of the nodes that are ready the last goes first, so a dependency that was lost on the way here gives a wrong
// result. Each wait is an (awaited, waiter) pair.
constexpr size_t kNoPlace = SIZE_MAX;

// With three nodes and the wait (0, 2), nodes 0 and 1 are ready. Node 1 goes first, then 0, then
// 2, so the places are {1, 0, 2}. A wait listed twice is counted twice and released twice, so it
// does no harm. A node that waits for itself, or for a node on a cycle, is never ready and keeps
// kNoPlace.
std::vector<size_t> latestReadyFirst(size_t nodeCount, std::vector<std::pair<size_t, size_t>> waits) {
  std::sort(waits.begin(), waits.end());
  std::vector<size_t> outstanding(nodeCount);
  for (const auto& [awaited, waiter] : waits) ++outstanding[waiter];
  std::priority_queue<size_t> ready;
  for (size_t node = 0; node < nodeCount; ++node) {
    if (outstanding[node] == 0) ready.push(node);
  }

  std::vector<size_t> places(nodeCount, kNoPlace);
  for (size_t place = 0; !ready.empty(); ++place) {
    const size_t node = ready.top();
    ready.pop();
    places[node] = place;
    // The waits are sorted by awaited node, so those for `node` lie together, and {node, 0} is not
    // greater than the first of them.
    for (auto wait = std::lower_bound(waits.begin(), waits.end(), std::pair{node, size_t{0}});
         wait != waits.end() && wait->first == node; ++wait) {
      if (--outstanding[wait->second] == 0) ready.push(wait->second);
    }
  }
  return places;
}

// The first member runs on the calling thread, and each of the others on its own.
bool runPack(const std::vector<SubcommandRun>& members, zvec_host::Semaphores& semaphores) {
  std::atomic<bool> succeeded = true;
  // Called once for each member, also for one whose thread did not start, so that the semaphores
  // hear of as many ends as startPack announced.
  const auto finish = [&](bool result) {
    if (!result) succeeded = false;
    semaphores.finishMember(result);
  };
  const auto run = [&](const SubcommandRun& member) { finish(zvec_host::runSubcommand(member, semaphores)); };

  // Comes before the first thread starts, so no member can finish ahead of it. `members` must not
  // be empty, or the size below would wrap around.
  semaphores.startPack(members.size());
  std::vector<std::thread> threads;
  threads.reserve(members.size() - 1);
  for (size_t i = 1; i < members.size(); ++i) {
    try {
      threads.emplace_back(run, members[i]);
    } catch (const std::system_error&) {
      zvec_host::logError("Cannot start a thread for the member of a pack");
      finish(false);
    }
  }
  // Runs only once the others have been started, because this member may wait for a semaphore that
  // one of them wakes.
  run(members.front());
  // The threads use locals of this function by reference, so all must have ended before it
  // returns.
  for (std::thread& thread : threads) thread.join();
  return succeeded;
}

}  // namespace

// A new subcommand is a pack of its own, led by itself.
DeviceSubCmd::DeviceSubCmd(const DeviceCmd* command, dravix_device_type type, size_t index,
                           std::vector<ZvecMem> buffers)
    : mCommand(command), mType(type), mIndex(index), mBuffers(std::move(buffers)), mPackLeader(index) {}

// A second buffer for the same index replaces the first.
int DeviceSubCmd::addCmdBuf(uint32_t index, const ZvecMem& memory, dravix_cb_direction) {
  if (!memory || index > zvec_host::kProgramBuffer) return -EINVAL;
  (index == zvec_host::kDriverInfoBuffer ? mDriverInfo : mProgram) = memory;
  return 0;
}

void DeviceSubCmd::setParam(dravix_subcmd_param_type key, uint64_t value) {
  recordCall("setParam", {id, static_cast<int64_t>(key), static_cast<int64_t>(value)});
  if (key == dravix_subcmd_param_type::kVlmContextId) mVlmContextId = value;
  if (key == dravix_subcmd_param_type::kVlmUsedSize) {
    mVlmUsedSize = std::min(value, zvec_sys::memory::TcmMemory::maxSize);
  }
}

// The host has one device, whatever the session.
DeviceCmd::DeviceCmd(Session*) {}

// Callers and the schedule keep pointers to the elements, so mSubCmds must not move them when it
// grows.
DeviceSubCmd* DeviceCmd::createSubCmd(dravix_device_type type, std::vector<ZvecMem> buffers) {
  recordCall("createSubCmd", {static_cast<int64_t>(type)});
  if (mBuilt || (type != dravix_device_type::kEdma && type != dravix_device_type::kZvec)) return nullptr;
  if (!zvec_host::passStep(zvec_host::kAllocationStep)) return nullptr;
  return &mSubCmds.emplace_back(this, type, mSubCmds.size(), std::move(buffers));
}

bool DeviceCmd::isOpen(const DeviceSubCmd* subCmd) const {
  return !mBuilt && subCmd != nullptr && subCmd->mCommand == this;
}

// Replaces earlier dependencies. The ids are looked up only in build, so they may name subcommands
// that are created later.
int DeviceCmd::setDependency(DeviceSubCmd* subCmd, const std::vector<uint32_t>& ids) {
  if (!isOpen(subCmd)) return -EINVAL;
  subCmd->mDependencies = ids;
  return 0;
}

int DeviceCmd::setDependencyPack(DeviceSubCmd* first, DeviceSubCmd* other) {
  if (!isOpen(first) || !isOpen(other) || first == other) return -EINVAL;
  recordCall("setDependencyPack", {first->id, other->id});
  // Taken as a copy, since the loop also changes `other`. With packs {0, 1} and {2, 3}, joining 1
  // and 3 gives all members of the pack led by 2 the leader 0.
  const size_t absorbed = other->mPackLeader;
  for (DeviceSubCmd& subCmd : mSubCmds) {
    if (subCmd.mPackLeader == absorbed) subCmd.mPackLeader = first->mPackLeader;
  }
  return 0;
}

// The command is closed even when no schedule can be made. The reason is kept until runAsync
// reports it.
void DeviceCmd::build() {
  mBuilt = true;
  mFault = schedule();
}

// A pack goes by the index of its leader; the other indices stand for empty packs.
const char* DeviceCmd::schedule() {
  constexpr auto kLacksBuffer = "a subcommand lacks a command buffer";
  const auto lacksBuffer = [](const DeviceSubCmd& subCmd) { return !subCmd.mDriverInfo || !subCmd.mProgram; };
  // A plain enqueue has one subcommand and nothing to order.
  if (mSubCmds.size() == 1 && mSubCmds.front().mDependencies.empty()) {
    if (lacksBuffer(mSubCmds.front())) return kLacksBuffer;
    mSchedule.push_back(&mSubCmds.front());
    return nullptr;
  }

  // Ids lead to packs, not to subcommands, so waiting for one member means waiting for its whole
  // pack.
  std::map<uint32_t, size_t> packOfId;
  size_t waitCount = 0;
  for (const DeviceSubCmd& subCmd : mSubCmds) {
    if (lacksBuffer(subCmd)) return kLacksBuffer;
    if (!packOfId.emplace(subCmd.id, subCmd.mPackLeader).second) return "two subcommands have the same id";
    waitCount += subCmd.mDependencies.size();
  }

  std::vector<std::pair<size_t, size_t>> waits;
  waits.reserve(waitCount);
  for (const DeviceSubCmd& subCmd : mSubCmds) {
    for (const uint32_t id : subCmd.mDependencies) {
      const auto awaited = packOfId.find(id);
      if (awaited == packOfId.end()) return "a dependency names no subcommand";
      // A dependency inside a pack becomes a pack that waits for itself, and is reported below as
      // a cycle.
      waits.emplace_back(awaited->second, subCmd.mPackLeader);
    }
  }

  const std::vector<size_t> places = latestReadyFirst(mSubCmds.size(), std::move(waits));
  if (std::ranges::find(places, kNoPlace) != places.end()) return "subcommands or packs wait for each other";
  mSchedule.reserve(mSubCmds.size());
  for (const DeviceSubCmd& subCmd : mSubCmds) mSchedule.push_back(&subCmd);
  const auto placeOf = [&](const DeviceSubCmd* subCmd) {
    return std::pair{places[subCmd->mPackLeader], subCmd->mIndex};
  };
  // Sorting by place and then by index brings the members of a pack together, which wait needs to
  // find where a pack ends.
  std::ranges::sort(mSchedule, {}, placeOf);
  return nullptr;
}

void DeviceCmd::setCmdParam(dravix_cmd_param_type key, uint64_t value) {
  recordCall("setCmdParam", {static_cast<int64_t>(key), static_cast<int64_t>(value)});
}

// The work is done by the thread that waits for it.
bool DeviceCmd::runAsync() {
  mStarted = mFault == nullptr;
  if (!mStarted) zvec_host::logError(std::string("Cannot run a command: ") + mFault);
  return mStarted;
}

bool DeviceCmd::wait() {
  // Clears the start, so a second wait without another runAsync returns false.
  if (!std::exchange(mStarted, false) || !zvec_host::passStep(zvec_host::kRunStep)) return false;

  // Subcommands with the same context share one arena, as large as the largest of them needs. If
  // two use 64 and 256 KiB, the arena has 256 and the first sees its first 64. What a pack leaves
  // there is still there for later packs of the same wait.
  std::map<uint64_t, uint64_t> contextSizes;
  for (const DeviceSubCmd& subCmd : mSubCmds) {
    if (subCmd.mVlmUsedSize == 0) continue;
    uint64_t& size = contextSizes[subCmd.mVlmContextId];
    size = std::max(size, subCmd.mVlmUsedSize);
  }
  std::map<uint64_t, zvec_host::Arena> contexts;
  for (const auto& [id, size] : contextSizes) contexts.emplace(id, size);

  zvec_host::Semaphores semaphores;
  std::vector<SubcommandRun> members;
  members.reserve(mSchedule.size());
  for (auto pack = mSchedule.begin(); pack != mSchedule.end();) {
    const auto inPack = [&](const DeviceSubCmd* subCmd) { return subCmd->mPackLeader == (*pack)->mPackLeader; };
    const auto packEnd = std::find_if_not(pack, mSchedule.end(), inPack);
    members.clear();
    for (const DeviceSubCmd* subCmd : std::span(pack, packEnd)) {
      std::span<uint8_t> tcm;
      if (subCmd->mVlmUsedSize > 0) tcm = contexts.at(subCmd->mVlmContextId).bytes().first(subCmd->mVlmUsedSize);
      members.push_back({subCmd->id, subCmd->mType, zvec_host::bytesOf(*subCmd->mDriverInfo),
                         zvec_host::bytesOf(*subCmd->mProgram), tcm});
    }
    // A failed pack ends the command, and later packs do not run.
    if (!runPack(members, semaphores)) return false;
    pack = packEnd;
  }
  return true;
}
