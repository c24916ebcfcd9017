// The places in a finalised batch that refer to a memory or hold a value, so that either can be replaced without
// building the batch again. The batch's mutex guards all of it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/types.h"
#include "zvec_sys/memory.h"

// One replaceable memory. The names of its places are for the log, and empty while information is not logged.
class rtBatchModifyInfo {
 public:
  // Four bytes of an argument table that hold one half of an address in the memory.
  struct MemModifyInfo {
    std::string name;
    ZvecMem descMemory;
    rt_size descOffset;
    rt_size targetOffset;
    bool high;
  };

  // `listName` and `index` say in log lines which entry this is.
  rtBatchModifyInfo(const char* listName, rt_uint index, const ZvecMem& memory)
      : mListName(listName), mIndex(index), mMemory(memory), mAppliedMemory(memory) {}

  // What the batch was finalised with, and what the places refer to now; the latter may be null.
  const ZvecMem& memory() const { return mMemory; }
  const ZvecMem& appliedMemory() const { return mAppliedMemory; }

  void addSite(MemModifyInfo site);
  // `slot` is a member of an engine record, which outlives this object.
  void addSlot(const std::string& name, ZvecMem& slot);

  // Makes every place refer to `memory`, and returns whether that is a change. `verb` is for the log.
  bool apply(const ZvecMem& memory, const char* verb);

 private:
  struct DescModifyInfo {
    std::string name;
    ZvecMem* slot;
  };

  void logRecorded(const std::string& name) const;
  void logChange(const char* verb, rt_size from, rt_size to, const std::string& name) const;

  const char* mListName;
  rt_uint mIndex;
  ZvecMem mMemory;
  ZvecMem mAppliedMemory;
  std::vector<MemModifyInfo> mSites;
  std::vector<DescModifyInfo> mDescModifyInfoList;
};

// A value or structure argument of one launch.
struct rtArgumentInfo {
  // Where one element of the value lies in the table. It is longer than what is left of the value when a narrow value
  // is widened to its slot.
  struct Copy {
    rt_size sourceOffset;
    rt_uint tableOffset;
    rt_size size;
  };

  ZvecMem memory;  // the argument table
  std::string commandPrefix;
  std::string argName;
  rt_size usedSize = 0;                // the bytes at the start of the value that count
  bool isSigned = false;               // how they are widened; false when there are none
  std::vector<rt_uchar> defaultValue;  // as the application passes it, so its size is the argument's
  std::vector<Copy> copyList;
  std::vector<rt_uchar> appliedValue;  // what the table holds now

  // Writes a value of the argument's size into the table, and returns whether that is a change.
  bool apply(std::span<const rt_uchar> value);
};
