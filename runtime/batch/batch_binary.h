#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "batch/batch_base.h"
#include "batch/pattern.h"

class rtBatchGroup;

// A batch that was made ahead of time and comes as a binary. It can be used as soon as it exists, but each of its
// buffer arguments must be set before it runs.
class rtBatchBinary final : public rtBatchBase {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_PATTERN};

  // The batch keeps its own copy of the binary. It has no use for a batch descriptor: the binary decides its order.
  static cl_batch_qbx create(cl_context context, size_t size, const char* binary, const char* name, cl_int& err);

  // For create() alone.
  rtBatchBinary(std::shared_ptr<rtContext> context, std::string name, std::span<const char> binary);

  rt_uint64 getHseInstanceKey() const override { return mHseInstanceKey; }
  ZV_HW_ENGINE trigger() const override;

  cl_int getInfo(cl_batch_info_qbx param, QueryReply reply) override;
  cl_int setProperty(cl_batch_property_type type, cl_ulong value) override;
  cl_int setArgOf(rtBatchArgValues& target, cl_uint index, size_t size, const void* value) override;

  // Null, after an error line, when there is no memory for it. Needs no lock.
  std::unique_ptr<rtPattern> createPattern() const;

  // The group through which the batch is enqueued directly; `reused` tells whether an earlier call made it. When there
  // is none, `makeGroup()` returns a finalised one, or throws and leaves none.
  template <typename MakeGroup>
  std::shared_ptr<rtBatchGroup> keptGroup(bool& reused, MakeGroup makeGroup) {
    std::scoped_lock lock(mGroupMutex);
    reused = mGroup != nullptr;
    if (reused) return mGroup;
    std::shared_ptr<rtBatchGroup> group = makeGroup();
    if (!mDetached) mGroup = group;
    return group;
  }

  // Lets go of that group, which keeps the batch alive in turn.
  void onUserDetach() override;

 private:
  cl_int load();
  void declareArgument(rt_uint id, const zvec_pattern::ArgumentInfo& argument);
  cl_int setTcmInfo(rt_uint id, const zvec_pattern::ArgumentInfo& argument);

  // These do not change after create().
  const std::vector<char> mBinary;
  std::shared_ptr<rtPattern::Template> mTemplate;  // refers to mBinary
  rt_uint64 mHseInstanceKey = 0;

  std::mutex mGroupMutex;  // guards the next two, and is taken before every other lock
  std::shared_ptr<rtBatchGroup> mGroup;
  bool mDetached = false;
};
