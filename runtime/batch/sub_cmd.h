#pragma once

#include <bit>

#include "core/types.h"
#include "zvec_sys/device_cmd.h"
#include "zvec_sys/subcmd_info.h"

// What runs a command, a batch or a subcommand.
enum ZV_HW_ENGINE : rt_uint {
  ZV_NXU_BHX_CPU = 0,
  ZV_NXU_BHX_ZVEC = 1,
  ZV_NXU_BHX_EDMA = 2,
  ZV_NXU_BHX_KEVA = 3,
  ZV_NXU_BHX_PATTERN = 14,  // whatever a batch binary says
  ZV_NXU_ENGINE_UNKNOWN = 15,
};

// A set of engines, visited in the order of their values.
class rtEngineSet {
 public:
  class Iterator {
   public:
    explicit Iterator(rt_uint rest) : mRest(rest) {}
    ZV_HW_ENGINE operator*() const { return static_cast<ZV_HW_ENGINE>(std::countr_zero(mRest)); }
    Iterator& operator++() {
      mRest &= mRest - 1;
      return *this;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    rt_uint mRest;  // the engines not yet visited
  };

  void insert(ZV_HW_ENGINE engine) { mBits |= bitOf(engine); }
  bool contains(ZV_HW_ENGINE engine) const { return (mBits & bitOf(engine)) != 0; }
  bool empty() const { return mBits == 0; }
  rt_size size() const { return std::popcount(mBits); }
  Iterator begin() const { return Iterator(mBits); }
  Iterator end() const { return Iterator(0); }

 private:
  static constexpr rt_uint bitOf(ZV_HW_ENGINE engine) { return 1U << engine; }

  rt_uint mBits = 0;
};

// The name of the constant.
const char* rtGetEngineString(ZV_HW_ENGINE engine);

// The kind of device that runs a subcommand of a batch recorded for `engine`.
dravix_device_type rtGetDeviceType(ZV_HW_ENGINE engine);

// The work of one use of a batch, as one engine takes it. It is set up once and holds every memory that the work
// touches; after a failed set-up it is good for nothing.
class SubCmd {
 public:
  // `id` is the batch instance's, or 0 for the subcommand that is encoded into a batch binary.
  SubCmd(rt_uint id, ZV_HW_ENGINE engine) : mId(id), mEngine(engine) {}
  SubCmd(const SubCmd&) = delete;
  SubCmd& operator=(const SubCmd&) = delete;
  // Gives the device memory back in the reverse of the order in which set-up took it, so that each block joins the
  // free space above it at once, instead of leaving a gap below the others to be filled piece by piece.
  ~SubCmd();

  rt_uint id() const { return mId; }
  ZV_HW_ENGINE engine() const { return mEngine; }
  const char* engineTypeStr() const;

  // Stays empty for ZV_NXU_BHX_PATTERN, whose buffers the pattern library holds.
  SubCmdInfo& info() { return mInfo; }
  const SubCmdInfo& info() const { return mInfo; }

 private:
  rt_uint mId;
  ZV_HW_ENGINE mEngine;
  SubCmdInfo mInfo;
};
