#pragma once

#include <list>
#include <memory>
#include <vector>

#include "core/api_object.h"
#include "core/condition.h"
#include "core/query.h"
#include "queue/command.h"
#include "queue/event.h"

class rtDevice;

// What every clEnqueue... function is told besides its work.
struct rtEnqueueArgs {
  cl_uint numEvents;
  const cl_event* waitList;
  cl_event* event;  // receives the command's event, unless it is null
  bool blocking = false;
  bool afterAllEarlier = false;  // also wait for every command that the queue holds
};

// Hands each command to the command pool once the commands that it waits for are gone. The queue owns a command from
// its push until then, and knows of it until it is destroyed. Thread-safe.
//
// Locks are taken in the order context, one queue, event, pool.
class rtCommandQueue : public rtApiObject<rtCommandQueue, cl_command_queue, CL_INVALID_COMMAND_QUEUE> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_CMDQ};

  static cl_command_queue create(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                 cl_int& err);
  // Waits until the commands that the queue now holds have been submitted. On an in-order queue a command that waits
  // in its enqueue for its turn is not held yet, so on such a queue this returns at once.
  static void flush(cl_command_queue queue);
  // Waits until the commands that the queue now holds are gone, frees what they left to it (leaveToFinisher), and
  // throws when one of them failed. On an in-order queue that is the submitted command alone.
  static void finish(cl_command_queue queue);

  // For create() alone.
  rtCommandQueue(std::shared_ptr<rtContext> context, std::shared_ptr<rtDevice> device,
                 cl_command_queue_properties properties);

  cl_int getInfo(cl_command_queue_info param, QueryReply reply) const;

  // These never change, and need no lock.
  const std::shared_ptr<rtContext>& context() const { return mContext; }
  const std::shared_ptr<rtDevice>& device() const { return mDevice; }
  bool isInOrder() const { return (mProperties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) == 0; }
  bool isPowerSave() const { return (mProperties & CL_QUEUE_POWER_SAVE_QBX) != 0; }

  // The tail of every enqueue: checks the wait list, pushes the command that `makeCommand()` returns, hands out its
  // event and, for a blocking call, waits for it (a failure is then thrown).
  //
  //   return queue->enqueue(args, [&] { return std::make_shared<rtUnmapMemobjCmd>(queue, buffer); });
  //
  // `makeCommand` is called only for a valid wait list. It may throw, and keeps no reference to the command. On an
  // in-order queue the call blocks until the command is submitted, so hold no lock that a command needs.
  template <typename MakeCommand>
  cl_int enqueue(const rtEnqueueArgs& args, MakeCommand makeCommand) {
    cl_int err = CL_SUCCESS;
    rtEventBase::WaitList waits = rtEventBase::getWaitList(*this, args.numEvents, args.waitList, err);
    return err != CL_SUCCESS ? err : pushAndHandOut(makeCommand(), std::move(waits), args);
  }

  // Forgets a command that is being destroyed, and ends one wait of each of `woken`. For rtContext::clearCmd alone.
  void clearCmd(const rtCommand& command, const rtEventBase::WakeList& woken);

  // For the destructor of a command that is still listed: what it leaves behind goes to a thread that waits in
  // finish() for this command to go and for no later one. That thread frees it on waking, before finish() returns, on
  // the core that made most of it, while the worker is free sooner. When nobody waits so, `leftover` is freed here,
  // after the queue's lock.
  void leaveToFinisher(const rtCommand& command, std::shared_ptr<void> leftover);

 private:
  struct Fence;
  enum class Stage : bool { kSubmitted, kGone };

  cl_int pushAndHandOut(std::shared_ptr<rtCommand> command, rtEventBase::WaitList waits, const rtEnqueueArgs& args);
  void push(std::shared_ptr<rtCommand>&& pushed, rtEventBase::WaitList& waits, bool afterAllEarlier);
  // Calls change() under mMutex, then wakes the threads whose wait that has ended.
  template <typename Change>
  void changeAndNotifyFences(Change change);

  // The rest are called with mMutex held.

  // Submits a pending command if it is ready.
  void updateCmdStatus(rtCommand& command) noexcept;
  // One of the command's waits has ended.
  void updateWakeCmdStatusWithoutLock(rtCommand& command);
  void unlist(const rtCommand& command);
  bool isReached(const Fence& fence) const;
  // Whether the fence is reached once `command`, which is listed, is gone, and not before.
  bool isReachedLastBy(const Fence& fence, const rtCommand& command) const;
  // How many of the first pushes a flush or finish that begins now waits for.
  rt_uint64 held() const { return isInOrder() ? mSubmitted : mPushes; }
  void await(Fence& fence, std::unique_lock<std::mutex>& lock);

  const std::shared_ptr<rtContext> mContext;
  const std::shared_ptr<rtDevice> mDevice;
  const cl_command_queue_properties mProperties;

  // Guarded by mMutex. Both lists are in the order of the pushes.
  rt_uint64 mPushes = 0;
  rt_uint64 mSubmitted = 0;                        // in-order queue: the pushes that have been submitted, in turn
  std::list<rtCommand*> mCommands;                 // pushed and not yet gone
  std::list<std::shared_ptr<rtCommand>> mPending;  // pushed and not yet submitted
  const rtCommand* mBarrier = nullptr;             // the newest pending barrier, which itself waits for the older ones
  std::vector<Fence*> mFences;                     // one for each thread that waits on mFenceReached
  rtCondition mFenceReached;
};
