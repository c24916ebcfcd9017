#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/api_object.h"
#include "ops/hse_links.h"

class rtBatchCmd;
class rtContext;

// Lets a command of one batch wait, on the device, for a command of another. The object only knows which commands use
// it and whether they make a pair; they keep it alive, and it keeps none of them. One that the application has given an
// id may have its other end outside the library.
//
// Thread-safe. The object lock is taken after a kernel's or a batch's, and never together with a command's.
class rtSemaphore final : public rtApiObject<rtSemaphore, cl_semaphore_qbx, CL_INVALID_SEMAPHORE_QBX> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_SEMAPHORE};

  enum class Role { kWait, kWake, kKernelArg };

  struct User {
    Role role;
    std::weak_ptr<rtBatchCmd> command;
  };

  static cl_semaphore_qbx create(cl_context context, const cl_uint* vid, cl_int& err);

  // Closes all of them to further links, unless one is not linked as it must be: then none.
  static cl_int checkValidAndSetFinalized(std::vector<rtSemaphore*> semaphores);

  // Without `vid` it gets its id from the first group that runs it.
  rtSemaphore(std::shared_ptr<rtContext> context, const cl_uint* vid);

  bool hasOwnVid() const { return mVid.has_value(); }
  rt_uint vid() const { return mVid.value_or(rtVidInfo::kNoVid); }

  bool isFinalized() const {
    std::scoped_lock lock(mMutex);
    return mFinalized;
  }

  // A command that is one too many is refused but stays a user, so the batches of the others cannot be finalised.
  cl_int addCmd(Role role, const std::shared_ptr<rtBatchCmd>& command);
  // The user at the other end from this one, if any. A finalised semaphore has no more than one.
  std::optional<User> peerOf(Role role, const std::shared_ptr<rtBatchCmd>& command) const;

  // Where the argument table of a launch holds the id.
  void addArgPointer(const rtBatchCmd& launch, rtArgSlot slot);
  std::vector<rtArgSlot> getArgsPointer(const rtBatchCmd& launch) const;

 private:
  struct ArgPointer {
    const rtBatchCmd* launch;  // only compared
    rtArgSlot slot;
  };

  // With the lock held.
  rt_size countUsers(Role role) const;
  cl_int checkLinkValid(bool atFinalize) const;

  const std::shared_ptr<rtContext> mContext;
  const std::optional<rt_uint> mVid;

  // Guarded by mMutex.
  bool mFinalized = false;
  std::vector<User> mUsers;
  std::vector<ArgPointer> mArgPointers;
};
