/*
 * Keeps the status of an event and tells three kinds of listeners about it. Threads in wait()
 * sleep until the status is final, callbacks are posted when their status is stored, and waiting
 * commands sit in the wake list until detachCmd() hands them out. The first two follow the status,
 * while the wake list follows the life of the command, so an event can be complete and still hold
 * waiters. One mutex guards the changes to all three.
 */
#include "queue/event.h"

#include <span>
#include <utility>

#include "core/context.h"
#include "core/logging.h"
#include "queue/command_queue.h"

namespace {

// The OpenCL statuses count down: queued 3, submitted 2, running 1, complete 0, and errors are
// negative.
bool isFinal(rtEventBase::CommandStatus status) { return status <= CL_COMPLETE; }

// The events of batches and groups only express an order. Their status never changes.
bool canEnd(const rtEventBase& event) {
  return event.eventType() == rtEventBase::EventType::kUser || event.eventType() == rtEventBase::EventType::kCommand;
}

cl_int checkWaitEvent(const rtEventBase* event, const rtCommandQueue& queue) {
  if (event == nullptr) return CL_INVALID_EVENT_WAIT_LIST;
  if (event->context() != queue.context()) return CL_INVALID_CONTEXT;
  return event->status() < 0 ? CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST : CL_SUCCESS;
}

}  // namespace

rtEventBase::rtEventBase(EventType type, std::shared_ptr<rtContext> context)
    : rtApiObject(HDL_EVENT), mEventType(type), mContext(std::move(context)) {}

// mContext stays empty here, since context() goes through the queue. The event accepts waiters
// from the start, until detachCmd().
rtEventBase::rtEventBase(std::shared_ptr<rtCommandQueue> queue, cl_command_type commandType)
    : rtApiObject(HDL_EVENT),
      mEventType(EventType::kCommand),
      mQueue(std::move(queue)),
      mCommandType(commandType),
      mHasCommand(true) {}

cl_event rtEventBase::create(cl_context contextValue, cl_int& err) {
  auto context = rtContext::get(contextValue);
  if (!context) return failCreation(err, CL_INVALID_CONTEXT);
  return allocateHdl(std::make_shared<rtUserEvent>(std::move(context)), err);
}

void rtEventBase::waitForEvents(cl_uint count, const cl_event* events) {
  if (count == 0 || events == nullptr) throw rtException(CL_INVALID_VALUE, "invalid numEvents/eventList!");
  std::shared_ptr<rtEventBase> previous;
  for (const cl_event value : std::span(events, count)) {
    auto event = get(value);
    if (!event || !canEnd(*event)) {
      throw rtException(CL_INVALID_EVENT, concat("cl_event(", value, ") is an invalid event!"));
    }
    // Comparing neighbours is enough, because each earlier event has already matched the one
    // before it.
    if (previous && previous->context() != event->context()) {
      throw rtException(CL_INVALID_CONTEXT, concat("cl_event(", value, ") belong to different context!"));
    }
    event->wait();
    previous = std::move(event);
  }
}

cl_int rtEventBase::setProperty(cl_context context, cl_event* value, cl_event_property_type type, void* property) {
  constexpr auto kSignature =
      "static cl_int rtEventBase::setProperty(cl_context, cl_event *, cl_event_property_type, void *)";
  if (value == nullptr) return refuse(CL_INVALID_EVENT, "%s: event should not be NULL.\n", kSignature);
  if (*value == nullptr) {
    cl_int ignored = CL_SUCCESS;  // whatever failed, the caller learns that it has no event
    *value = create(context, ignored);
  }
  const auto event = get(*value);
  if (!event) return CL_INVALID_EVENT;
  if (property == nullptr) return refuse(CL_INVALID_VALUE, "%s: Property pointer cannot be NULL\n", kSignature);
  return event->setProperty(type, property);
}

cl_int rtEventBase::setProperty(cl_event_property_type, void*) {
  constexpr auto kSignature = "virtual cl_int rtEventBase::setProperty(cl_event_property_type, void *)";
  return refuse(CL_INVALID_VALUE, "%s: Currently not supported\n", kSignature);
}

rtEventBase::WaitList rtEventBase::getWaitList(const rtCommandQueue& queue, cl_uint count, const cl_event* events,
                                               cl_int& err) {
  // Count and list must agree: 0 with a null list is valid, while 2 with a null list or 0 with a
  // list is an error.
  err = (count == 0) == (events == nullptr) ? CL_SUCCESS : CL_INVALID_EVENT_WAIT_LIST;
  WaitList waits;
  for (cl_uint i = 0; i < count && err == CL_SUCCESS; ++i) {
    // The result of get() is stored before it is checked, so after an error the list may hold a
    // null pointer. It is cleared below for that reason.
    err = checkWaitEvent(waits.emplace_back(get(events[i])).get(), queue);
  }
  if (err != CL_SUCCESS) waits.clear();
  return waits;
}

const std::shared_ptr<rtContext>& rtEventBase::context() const { return mQueue ? mQueue->context() : mContext; }

cl_int rtEventBase::getInfo(cl_event_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtEventBase::getInfo(cl_event_info, size_t, void *, size_t *)";
  switch (param) {
    case CL_EVENT_COMMAND_QUEUE: return reply.with<cl_command_queue>(mQueue ? mQueue->apiValue() : nullptr);
    case CL_EVENT_COMMAND_TYPE: return reply.with(mCommandType);
    case CL_EVENT_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_EVENT_COMMAND_EXECUTION_STATUS: return reply.with(status());
    case CL_EVENT_CONTEXT: return reply.with(context()->apiValue());
    default: return refuseQuery(kSignature, param);
  }
}

cl_int rtEventBase::setEventStatus(cl_int status) {
  if (mEventType != EventType::kUser) return CL_INVALID_EVENT;
  if (!isFinal(status)) return CL_INVALID_VALUE;
  std::scoped_lock lock(mMutex);
  // The test and the store share one lock, so of two threads that set a final status only the
  // first succeeds.
  if (isFinal(mStatus)) return CL_INVALID_OPERATION;
  storeStatus(status);
  mEnded.notifyAll();
  return CL_SUCCESS;
}

cl_int rtEventBase::setEventCallback(cl_int status, PFN_EVENT_NOTIFY notify, void* userData) {
  constexpr auto kSignature = "cl_int rtEventBase::setCallback(cl_int, PFN_EVENT_NOTIFY, void *)";
  if (notify == nullptr) return refuse(CL_INVALID_VALUE, "%s: Setting a NULL callback function!!\n", kSignature);
  std::scoped_lock lock(mMutex);
  mCallbacks.push_back({status, notify, userData});
  // Catches up on a status that was reached before the registration. With the event at CL_COMPLETE
  // (0), a callback for CL_RUNNING (1) is posted at once and receives 0; with the event at
  // CL_RUNNING, one for CL_COMPLETE stays in the list for storeStatus. The lock keeps a status
  // change from slipping in between the push and this test.
  if (mStatus >= CL_COMPLETE && mStatus <= status) post(mCallbacks.back(), mStatus);
  return CL_SUCCESS;
}

void rtEventBase::setStatus(CommandStatus status) {
  {
    std::scoped_lock lock(mMutex);
    storeStatus(status);
  }
  // Threads wait only for the end, and one that is woken under the lock would go straight back to sleep.
  if (isFinal(status)) mEnded.notifyAll();
}

// The caller holds mMutex, so no callback can be added between the new status and the walk over
// the list.
void rtEventBase::storeStatus(CommandStatus status) {
  mStatus = status;
  for (auto callback = mCallbacks.rbegin(); callback != mCallbacks.rend(); ++callback) {
    if (callback->status == status) post(*callback, status);
  }
}

void rtEventBase::post(const Callback& callback, CommandStatus status) const {
  // The callback is captured by value, because a later registration can make the vector move its
  // elements.
  rtPostCallback([callback, status, value = apiValue()] { callback.notify(value, status, callback.userData); });
}

void rtEventBase::wait() {
  std::unique_lock lock(mMutex);
  // The status is tested under the lock that setStatus stores it under, so an end that comes just
  // before the sleep is not missed, and an event that has already ended returns without sleeping.
  mEnded.wait(lock, [this] { return isFinal(mStatus); });
  if (mStatus < 0) throw rtException(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, "waited failed event");
}

bool rtEventBase::addWaiter(WakeList& waiters) {
  std::scoped_lock lock(mMutex);
  // Takes one node for each successful call. When the event refuses, the node stays with the
  // caller, who must not count a wait for it.
  if (mHasCommand) mWakeList.splice(mWakeList.end(), waiters, waiters.begin());
  return mHasCommand;
}

rtEventBase::WakeList rtEventBase::detachCmd() {
  std::scoped_lock lock(mMutex);
  // Flag and list change under one lock, so a waiter is either in the returned list or was told
  // false by addWaiter. Otherwise it could wait for a wake that never comes.
  mHasCommand = false;
  return std::exchange(mWakeList, {});
}
