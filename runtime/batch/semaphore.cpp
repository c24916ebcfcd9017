/*
 * Keeps the record of which commands use a semaphore and in which role, and judges whether they
 * form a pair. addCmd enters users and refuses what can already be seen to be wrong;
 * checkValidAndSetFinalized passes the final judgement on a whole set and closes it to further
 * users. After that, peerOf gives a settled answer, and getArgsPointer tells a launch which of its
 * argument slots hold the id. Users, slots and the finalized flag are guarded by one mutex per
 * semaphore.
 */
#include "batch/semaphore.h"

#include <algorithm>

#include "core/context.h"
#include "core/logging.h"

namespace {

using Role = rtSemaphore::Role;

constexpr rt_size kEnds = 2;

struct RoleTexts {
  const char* name;
  const char* signature;
};

constexpr RoleTexts textsOf(Role role) {
  switch (role) {
    case Role::kWait: return {"wait", "cl_int rtSemaphore::addCmdWait(std::weak_ptr<rtBatchCmd>)"};
    case Role::kWake: return {"wake", "cl_int rtSemaphore::addCmdWake(std::weak_ptr<rtBatchCmd>)"};
    default: return {"kernelArg", "cl_int rtSemaphore::addCmdKernelArg(std::weak_ptr<rtBatchCmd>)"};
  }
}

// Compares owners, so that no command is kept alive, and perhaps destroyed, under the semaphore's lock.
auto isUser(Role role, const std::shared_ptr<rtBatchCmd>& command) {
  // Two pointers have the same owner when neither is ordered before the other, which works for an
  // expired weak_ptr too. `command` is captured by reference, so the predicate must not outlive
  // it.
  return [role, &command](const rtSemaphore::User& user) {
    return user.role == role && !user.command.owner_before(command) && !command.owner_before(user.command);
  };
}

}  // namespace

cl_semaphore_qbx rtSemaphore::create(cl_context context, const cl_uint* vid, cl_int& err) {
  std::shared_ptr<rtContext> owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  return allocateHdl(std::make_shared<rtSemaphore>(std::move(owner), vid), err);
}

// The id behind `vid` is copied, so the pointer need only be valid during the call. A null pointer
// leaves mVid empty, and vid() then returns kNoVid.
rtSemaphore::rtSemaphore(std::shared_ptr<rtContext> context, const cl_uint* vid)
    : rtApiObject(HDL_SEMAPHORE),
      mContext(std::move(context)),
      mVid(vid != nullptr ? std::optional(*vid) : std::nullopt) {
  RT_INFO("[semaphore] Create new semaphore(%p) (hdl=0x%lx, vid_ready=%u, vid=%u).\n", this, handle(), hasOwnVid(),
          this->vid());
}

cl_int rtSemaphore::addCmd(Role role, const std::shared_ptr<rtBatchCmd>& command) {
  const RoleTexts texts = textsOf(role);
  std::scoped_lock lock(mMutex);
  if (mFinalized) {
    return refuse(CL_INVALID_SEMAPHORE_QBX, "%s: the semaphore(%p) has linked with finalized batch \n", texts.signature,
                  this);
  }
  RT_INFO("HSE RT: the semaphore(%p) add batchCmd(%p) %s \n", this, command.get(), texts.name);
  // A command counts once per role, so a repeated call does not take up a second end. The check
  // comes after the insertion because it must count the new user as well.
  if (std::none_of(mUsers.begin(), mUsers.end(), isUser(role, command))) mUsers.push_back({role, command});
  return checkLinkValid(/*atFinalize=*/false);
}

cl_int rtSemaphore::checkValidAndSetFinalized(std::vector<rtSemaphore*> semaphores) {
  // Every thread locks them by ascending address.
  std::sort(semaphores.begin(), semaphores.end(), std::less<>());
  // The list may name a semaphore twice, and locking a std::mutex again in the thread that holds
  // it is undefined behaviour.
  semaphores.erase(std::unique(semaphores.begin(), semaphores.end()), semaphores.end());
  std::vector<std::unique_lock<std::mutex>> locks;
  for (const rtSemaphore* semaphore : semaphores) {
    locks.emplace_back(semaphore->mMutex);
    if (const cl_int err = semaphore->checkLinkValid(/*atFinalize=*/true)) return err;
  }
  // All the locks are still held, so no user can join between the check and the flag. An early
  // return above leaves all the flags as they were.
  for (rtSemaphore* semaphore : semaphores) semaphore->mFinalized = true;
  return CL_SUCCESS;
}

rt_size rtSemaphore::countUsers(Role role) const {
  return std::count_if(mUsers.begin(), mUsers.end(), [role](const User& user) { return user.role == role; });
}

// A kernel may wait or wake, so it can stand at either end.
cl_int rtSemaphore::checkLinkValid(bool atFinalize) const {
  constexpr auto kSignature = "cl_int rtSemaphore::checkLinkValid(rt_bool)";
  const rt_size kernels = countUsers(Role::kKernelArg);
  const rt_size waiters = countUsers(Role::kWait);
  const rt_size wakers = countUsers(Role::kWake);
  // Wait with wake, a kernel with either, and two kernels fit. Two waits do not, though they are
  // only two users.
  const bool fits = mUsers.size() <= kEnds && waiters <= 1 && wakers <= 1;

  if (hasOwnVid()) {
    // A single user is enough here, as the other end may lie outside the library.
    if (fits) return CL_SUCCESS;
    return refuse(CL_INVALID_SEMAPHORE_QBX,
                  "%s: [semaphore] it is invalid to set semaphore(%p) in more than 2 command, mCmdKernelArg.size(%zu), "
                  "mCmdWait.size(%zu), mCmdWake.size(%zu) \n",
                  kSignature, this, kernels, waiters, wakers);
  }
  // Without an id of its own, two waits get past addCmd and are refused at finalising. Once two
  // kernels hold both ends, a third user is refused at once.
  const bool judgedLater = !atFinalize && kernels < kEnds;
  if (judgedLater || (fits && mUsers.size() == kEnds)) return CL_SUCCESS;
  return refuse(CL_INVALID_SEMAPHORE_QBX,
                "%s: [semaphore] semaphore(%p) need to be set in 2 batchCmd, mCmdKernelArg.size(%zu), "
                "mCmdWait.size(%zu), mCmdWake.size(%zu) \n",
                kSignature, this, kernels, waiters, wakers);
}

// The same command in another role also counts as a peer. rtSemaphoreLinks::snapshot then finds
// its own batch at the other end and refuses the link.
std::optional<rtSemaphore::User> rtSemaphore::peerOf(Role role, const std::shared_ptr<rtBatchCmd>& command) const {
  std::scoped_lock lock(mMutex);
  const auto peer = std::find_if_not(mUsers.begin(), mUsers.end(), isUser(role, command));
  return peer != mUsers.end() ? std::optional(*peer) : std::nullopt;
}

// A launch may add several slots, and getArgsPointer returns them in the order of these calls.
void rtSemaphore::addArgPointer(const rtBatchCmd& launch, rtArgSlot slot) {
  std::scoped_lock lock(mMutex);
  RT_INFO("HSE RT: the semaphore(%p) addArgPointer \n", this);
  mArgPointers.push_back({&launch, std::move(slot)});
}

// Each launch writes only its own table, which its batch's mutex guards.
std::vector<rtArgSlot> rtSemaphore::getArgsPointer(const rtBatchCmd& launch) const {
  std::scoped_lock lock(mMutex);
  std::vector<rtArgSlot> slots;
  for (const ArgPointer& pointer : mArgPointers) {
    if (pointer.launch == &launch) slots.push_back(pointer.slot);
  }
  return slots;
}
