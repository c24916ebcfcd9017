// What is submitted to the accelerator: a command of subcommands, each for one engine. One thread at a time uses a
// command and its subcommands. Every int result is 0 on success.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "zvec_sys/memory.h"

class DeviceCmd;
class Session;

enum class dravix_device_type : uint32_t { kNone = 0, kEdma = 4, kZvec = 6 };

enum class dravix_cb_direction : uint32_t { kInOut = 0, kIn = 1 };

// The run-time only passes the scheduling and power parameters on; the driver gives them their effect.
enum class dravix_cmd_param_type : int32_t {
  kPriority = 0,
  kHardLimit = 1,
  kSoftLimit = 2,
  kUserId = 3,
  kPowerSave = 4,
  kPowerPolicy = 5,
  kPowerOffLatency = 6,
  kInferenceTime = 9,
  kToleranceTime = 10,
  kHasPowerOffLatency = 11,  // 1 when the latency is the group's own choice
  kSemaphoreCount = 13,      // hardware semaphores to reserve
  kDeadline = 15,
};

enum class dravix_subcmd_param_type : int32_t {
  kBoost = 0,
  kExpectedTime = 1,
  kSuggestedTime = 2,
  kVlmUsedSize = 3,  // bytes of TCM, from its start, that the subcommand may touch
  kAffinity = 4,
  kVlmContextId = 5,  // subcommands of one command with the same id share their TCM
  kBandwidth = 10,
};

class DeviceSubCmd {
 public:
  // For DeviceCmd::createSubCmd alone.
  DeviceSubCmd(const DeviceCmd* command, dravix_device_type type, size_t index, std::vector<ZvecMem> buffers);

  // Index 0 is the driver information and index 1 the engine's program.
  int addCmdBuf(uint32_t index, const ZvecMem& memory, dravix_cb_direction direction);
  void setParam(dravix_subcmd_param_type key, uint64_t value);

  // What the dependencies of other subcommands name. The caller sets it; it is unique in the command.
  uint32_t id = 0;

 private:
  friend class DeviceCmd;

  const DeviceCmd* mCommand;  // the command that it belongs to
  dravix_device_type mType;
  size_t mIndex;
  std::vector<ZvecMem> mBuffers;  // kept alive for as long as the command
  ZvecMem mDriverInfo;
  ZvecMem mProgram;
  uint64_t mVlmUsedSize = 0;
  uint64_t mVlmContextId = 0;
  std::vector<uint32_t> mDependencies;
  size_t mPackLeader;  // the index of the first member of its pack; its own when it is in none
};

class DeviceCmd {
 public:
  explicit DeviceCmd(Session* session);
  DeviceCmd(const DeviceCmd&) = delete;
  DeviceCmd& operator=(const DeviceCmd&) = delete;

  // A subcommand that belongs to the command, or null.
  DeviceSubCmd* createSubCmd(dravix_device_type type, std::vector<ZvecMem> buffers);
  // `subCmd` starts only when the subcommands with these ids are complete.
  int setDependency(DeviceSubCmd* subCmd, const std::vector<uint32_t>& ids);
  // `other` starts together with `first`, on a unit of its own.
  int setDependencyPack(DeviceSubCmd* first, DeviceSubCmd* other);
  // Ends the set-up. A command that cannot be ordered fails when it is run.
  void build();

  void setCmdParam(dravix_cmd_param_type key, uint64_t value);

  // A built command can be run any number of times, each time with what its buffers hold then.
  bool runAsync();
  // True when the run finished without a failure.
  bool wait();

 private:
  // Whether the subcommand is one of this command's, and can still be changed.
  bool isOpen(const DeviceSubCmd* subCmd) const;
  // Fills mSchedule, or returns why that cannot be done.
  const char* schedule();

  std::list<DeviceSubCmd> mSubCmds;            // which never move
  std::vector<const DeviceSubCmd*> mSchedule;  // in running order, the members of a pack side by side
  const char* mFault = "it was never built";   // why it cannot run, or null
  bool mBuilt = false;
  bool mStarted = false;
};
