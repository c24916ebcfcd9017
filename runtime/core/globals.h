// The two process-wide records. They are built when the library is loaded and destroyed when it is unloaded or the
// process exits. In between, neither pointer changes and every member guards itself.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/handle_table.h"
#include "core/logging.h"
#include "ops/device_base.h"
#include "program/dump.h"

class rtDevice;
class rtPlatform;
class rtThreadPool;
struct ZVECDbgList;

// Built first and destroyed last, since everything else logs through it.
struct rtClGlobal {
  rt_logger::Loggers loggers;
  // Filled at start-up, and read without a lock.
  std::map<ERtDeviceType, std::shared_ptr<RtDeviceBase>> opDevices;
  rtDumpState dump;
  ZVECDbgList* debugList = nullptr;  // null unless ConfigKey::kDebugInfo is 1 and its library is there
};

// Hands out 0, 1, 2 and so on, each to one caller.
class rtSequence {
 public:
  rt_uint next() { return mNext++; }

 private:
  std::atomic<rt_uint> mNext = 0;
};

// Reports the watched objects that are still alive when it is destroyed. An aid for hunting a reference cycle: the
// library itself watches nothing.
class rtRefCollector {
 public:
  ~rtRefCollector() { sweep(); }

  void watch(std::weak_ptr<const void> object, std::string typeName);

 private:
  void sweep();

  std::mutex mMutex;
  std::map<std::weak_ptr<const void>, std::string, std::owner_less<>> mTypeNames;  // guarded by mMutex
};

struct rtRtGlobal {
  ~rtRtGlobal();

  rtSequence batchGroupIds;
  rtSequence batchIds;
  rtSequence batchInstanceIds;
  rtSequence kernelIds;
  rtSequence subcommandNumbers;  // also the ids of batch commands
  rtSequence commandNumbers;

  // Held while a group settles or checks its semaphore packs; taken after the group's lock and before a batch's.
  std::mutex hsePairingMutex;

  // The pools outlive the handle table, because the destructors of leaked objects still post callbacks.
  std::unique_ptr<rtThreadPool> commandPool;
  std::unique_ptr<rtThreadPool> callbackPool;

  rtHandle handles;
  // One of each. After a failed start there is no device, so nothing that needs a pool can be created.
  std::vector<std::shared_ptr<rtPlatform>> platforms;
  std::vector<std::shared_ptr<rtDevice>> devices;
  rtRefCollector refCollector;
};

inline rtClGlobal* pCLGbl = nullptr;
inline rtRtGlobal* pRtGbl = nullptr;

// Start-up builds each record once, when the library is loaded. Building one that exists is refused with
// CL_INVALID_VALUE and leaves it as it is.
cl_int rtInitClGlobal();
cl_int rtInitRtGlobal();
