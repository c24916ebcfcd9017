/*
 * Holds what all kinds of cl_mem share: the fixed description, the queries, the destructor
 * callbacks and the name in the context. Operations that just some kinds of memory have default
 * here to an exception, and a derived class overrides those it supports, so shared code such as
 * getInfo can call them through the base. It also orders the mutexes that keep whole-buffer host
 * copies apart; a caller takes that lock before any operation that takes mMutex.
 */
#include "memory/buffer_base.h"

#include <functional>

#include "core/context.h"
#include "core/logging.h"
#include "queue/task.h"

namespace {

// A query that is known, and so refused without a log line.
constexpr cl_mem_info kUnansweredInfo = 0x2201;

[[noreturn]] void unsupported() { throw rtException(CL_INVALID_SCHEDULER_QBX, "Should never be executed"); }

}  // namespace

rtBufferBase::rtBufferBase(Description description)
    : rtApiObject(description.traits.type, std::move(description.name)),
      mContext(std::move(description.context)),
      mMemManager(std::move(description.memManager)),
      mParent(std::move(description.parent)),
      mOrigin(description.origin),
      mSize(description.size),
      mTraits(description.traits) {}

rtBufferBase::~rtBufferBase() {
  constexpr auto kSignature = "virtual rtBufferBase::~rtBufferBase()";
  // An exception that left a destructor would end the process, so a failure to post is logged and
  // the callbacks still waiting are dropped.
  try {
    for (auto callback = mDestructorCallbacks.rbegin(); callback != mDestructorCallbacks.rend(); ++callback) {
      // The task holds copies of the callback and the handle value, so it needs nothing of this
      // object when it runs.
      rtPostCallback([call = *callback, value = apiValue()] { call.notify(value, call.userData); });
    }
  } catch (const std::exception& exception) {
    RT_ERROR("%s: Exception on release memory object: %s\n", kSignature, exception.what());
  }
}

cl_int rtBufferBase::getInfo(cl_mem_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtBufferBase::getInfo(cl_mem_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_MEM_TYPE: return reply.with<cl_mem_object_type>(CL_MEM_OBJECT_BUFFER);
    // A sub-buffer reports its parent's access flags where it gave none of its own; with no
    // parent, 0 adds nothing.
    case CL_MEM_FLAGS: return reply.with(inheritMemFlags(mTraits.flags, mParent ? mParent->mTraits.flags : 0));
    case CL_MEM_SIZE: return reply.with<size_t>(mSize);
    case CL_MEM_HOST_PTR: return reply.with(getHostPtr());
    case CL_MEM_MAP_COUNT: return reply.with(getMapCount());
    case CL_MEM_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_MEM_CONTEXT: return reply.with(mContext->apiValue());
    case CL_MEM_ASSOCIATED_MEMOBJECT: return reply.with<cl_mem>(mParent ? mParent->apiValue() : nullptr);
    case CL_MEM_OFFSET: return reply.with<size_t>(mOrigin);
    case CL_MEM_NAME_QBX: return reply.withText(name());
    case kUnansweredInfo: return CL_INVALID_VALUE;
    default: return refuseQuery(kSignature, param);
  }
}

cl_int rtBufferBase::setDestructorCallback(PFN_MEMOBJ_DESTORY_NOTIFY notify, void* userData) {
  constexpr auto kSignature = "cl_int rtBufferBase::setDestructorCallback(PFN_MEMOBJ_DESTORY_NOTIFY, void *)";
  if (notify == nullptr) return refuse(CL_INVALID_VALUE, "%s: Setting a NULL callback function!!\n", kSignature);
  std::scoped_lock lock(mMutex);
  mDestructorCallbacks.push_back({notify, userData});
  return CL_SUCCESS;
}

void rtBufferBase::onUserDetach() { mContext->removeMemObject(name()); }

rt_uint64 rtBufferBase::getBufferID() const {
  // The handle, followed by a decimal digit for the kind of memory.
  constexpr rt_uint64 kRadix = 10, kL1Digit = 1, kOtherDigit = 2;
  // Handle 57 gives 571 in L1 and 572 elsewhere; since the digit is below the radix, two handles
  // cannot meet in one ID.
  return handle() * kRadix + (isL1() ? kL1Digit : kOtherDigit);
}

void rtBufferBase::prepareMem(const rtBatch*, rt_uint64) { unsupported(); }
bool rtBufferBase::isSharedByBatch() const { unsupported(); }
void* rtBufferBase::getVA(const rtBatch*) { unsupported(); }
void* rtBufferBase::getHostPtr() const { unsupported(); }
void* rtBufferBase::map() { unsupported(); }
void rtBufferBase::unmap() { unsupported(); }
cl_uint rtBufferBase::getMapCount() const { unsupported(); }
void rtBufferBase::flush() { unsupported(); }
void rtBufferBase::invalidate() { unsupported(); }
void rtBufferBase::syncToHost() { unsupported(); }
void rtBufferBase::syncFromHost() { unsupported(); }

rtHostPtrLock::rtHostPtrLock(rtBufferBase& first, rtBufferBase& second) {
  // In order of address, so that two copies in opposite directions cannot deadlock.
  std::mutex* lower = mutexOf(first);
  std::mutex* higher = mutexOf(second);
  // std::less orders unrelated pointers too, which plain < does not promise.
  if (std::less<>()(higher, lower)) std::swap(lower, higher);
  // Two sub-buffers of one parent give the same mutex, which is not recursive, so it is locked
  // once, through mHigher.
  if (lower != nullptr && lower != higher) mLower = std::unique_lock(*lower);
  if (higher != nullptr) mHigher = std::unique_lock(*higher);
}

std::mutex* rtHostPtrLock::mutexOf(rtBufferBase& buffer) {
  if (!buffer.isHostPtrUsed()) return nullptr;
  // A synchronisation copies the whole top-level buffer, so its windows must share its mutex.
  return buffer.mParent ? &buffer.mParent->mHostPtrMutex : &buffer.mHostPtrMutex;
}
