#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "core/api_object.h"
#include "core/condition.h"
#include "core/query.h"

class rtCommand;
class rtCommandQueue;
class rtContext;

using PFN_EVENT_NOTIFY = void(CL_CALLBACK*)(cl_event event, cl_int status, void* userData);

// The object behind a cl_event: the status of a command, or one that the application sets. It keeps its context and its
// queue alive, but not its command. Thread-safe; no queue's lock is taken under an event's.
class rtEventBase : public rtApiObject<rtEventBase, cl_event, CL_INVALID_EVENT> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_EVENT};

  enum class EventType : rt_uint { kUser, kBatch, kBatchGroup, kCommand };

  // CL_QUEUED, CL_SUBMITTED, CL_RUNNING, and at last CL_COMPLETE or a negative code.
  using CommandStatus = cl_int;
  using WaitList = std::vector<std::shared_ptr<rtEventBase>>;
  // Commands that wait. Each is pending, so its queue keeps it alive until it has been woken.
  using WakeList = std::list<rtCommand*>;

  // The event of a command of `queue`.
  rtEventBase(std::shared_ptr<rtCommandQueue> queue, cl_command_type commandType);

  // A user event.
  static cl_event create(cl_context context, cl_int& err);
  // Checks and waits for one event after the other, and throws at the first that is invalid or has failed.
  static void waitForEvents(cl_uint count, const cl_event* events);
  static cl_int setProperty(cl_context context, cl_event* event, cl_event_property_type type, void* value);
  // The events that a command of `queue` is to wait for; none when `err` is set.
  static WaitList getWaitList(const rtCommandQueue& queue, cl_uint count, const cl_event* events, cl_int& err);

  cl_int getInfo(cl_event_info param, QueryReply reply) const;
  cl_int setEventStatus(cl_int status);
  cl_int setEventCallback(cl_int status, PFN_EVENT_NOTIFY notify, void* userData);
  // `value` is not null. Here every property is refused.
  virtual cl_int setProperty(cl_event_property_type type, void* value);

  // These need no lock.
  EventType eventType() const { return mEventType; }
  const std::shared_ptr<rtContext>& context() const;
  CommandStatus status() const { return mStatus; }

  // Posts the callbacks of exactly this status, newest first.
  void setStatus(CommandStatus status);
  // Until the status is final. Throws CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST when it is an error.
  void wait();

  // Moves the first of `waiters` to this event's wake list, which cannot fail for want of memory. False, with nothing
  // moved, when the event has no command or its command is gone.
  bool addWaiter(WakeList& waiters);
  // Called when the command goes. Returns the commands that waited for it.
  WakeList detachCmd();

 protected:
  // An event without a command.
  rtEventBase(EventType type, std::shared_ptr<rtContext> context);

 private:
  struct Callback {
    CommandStatus status;
    PFN_EVENT_NOTIFY notify;
    void* userData;
  };

  void storeStatus(CommandStatus status);
  void post(const Callback& callback, CommandStatus status) const;

  const EventType mEventType;
  const std::shared_ptr<rtContext> mContext;     // of an event without a command
  const std::shared_ptr<rtCommandQueue> mQueue;  // of a command's event
  const cl_command_type mCommandType = 0;
  std::atomic<CommandStatus> mStatus = CL_QUEUED;  // written under mMutex
  rtCondition mEnded;

  // Guarded by mMutex.
  bool mHasCommand = false;
  WakeList mWakeList;
  std::vector<Callback> mCallbacks;
};

// An event whose status the application sets, once.
class rtUserEvent final : public rtEventBase {
 public:
  explicit rtUserEvent(std::shared_ptr<rtContext> context) : rtEventBase(EventType::kUser, std::move(context)) {}
};
