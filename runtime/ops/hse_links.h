// The hardware-semaphore links of a batch command, as the devices read them.
#pragma once

#include <memory>
#include <vector>

#include "core/types.h"
#include "zvec_sys/dma_desc.h"

class rtBatchCmd;

// A place in an argument table. Once the table has gone back to its pool, the memory is someone else's.
struct rtArgSlot {
  std::weak_ptr<zvec_sys::memory::Memory> table;
  rt_size offset;
};

struct rtVidInfo {
  static constexpr rt_uint kNoVid = zvec_sys::engine30::EdpaDescInfoHse::kNoId;

  std::weak_ptr<rtBatchCmd> peer;  // the command at the other end; empty when that is outside the process's batches
  rt_uint64 semaphore = 0;         // the same for every link of one semaphore
  bool ready = false;              // whether the id is known
  rt_uint vid = kNoVid;
  // The semaphore is a kernel's argument, so its id goes into these places of the argument tables.
  bool writeBack = false;
  std::vector<rtArgSlot> argsPointer;
};

struct rtHseProperty {
  std::vector<rtVidInfo> waitList;
  std::vector<rtVidInfo> wakeList;
};
