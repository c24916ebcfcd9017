#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "core/condition.h"
#include "core/types.h"
#include "zvec_sys/device_cmd.h"

class rtBatchGroup;

// The device commands of one engine session: at most one for each batch group, and kMaxCommands in all. A group may
// leave its command here between runs, to save building it again. Thread-safe. Groups are only keys, and each destroys
// its command before it goes.
class rtNxuCmdPool {
 public:
  static constexpr rt_size kMaxCommands = 56;

  struct Loan {
    DeviceCmd& cmd;
    bool reused;  // it was built for an earlier run; otherwise it is empty
  };

  explicit rtNxuCmdPool(Session* session) : mSession(session) {}

  // The group's command, which stays until one of the next two is called. When the pool is full, the command that has
  // been idle longest makes room; when none is idle, the call waits.
  Loan initNxuCmd(const rtBatchGroup* group);
  // Keeps the command for the group's next run, for as long as there is room.
  void pushReuseNxuCmd(const rtBatchGroup* group);
  // Does nothing for a group without a command.
  void destroyNxuCmd(const rtBatchGroup* group) noexcept;

  // Both log a failure.
  static bool runNxuCmdAsync(DeviceCmd& cmd);
  static bool waitNxuCmd(DeviceCmd& cmd);

 private:
  void makeRoom(std::unique_lock<std::mutex>& lock);
  void destroyNxuCmdWithoutLock(const rtBatchGroup* group) noexcept;

  Session* const mSession;

  std::mutex mMutex;  // guards the rest
  rtCondition mHandedBack;
  std::map<const rtBatchGroup*, std::unique_ptr<DeviceCmd>> mCommands;
  std::list<const rtBatchGroup*> mIdle;  // oldest first
};
