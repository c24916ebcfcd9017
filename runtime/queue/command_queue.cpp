#include "queue/command_queue.h"

#include <algorithm>
#include <utility>

#include "core/context.h"
#include "core/device.h"
#include "core/globals.h"
#include "queue/thread_pool.h"

namespace {

constexpr cl_command_queue_properties kDeprecatedProperties = CL_QUEUE_ASYNC_AVALIABLE_QBX | CL_QUEUE_ASYNC_DISABLE_QBX;
constexpr cl_command_queue_properties kKnownProperties = CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE |
                                                         CL_QUEUE_PROFILING_ENABLE | CL_QUEUE_POWER_SAVE_QBX |
                                                         kDeprecatedProperties;

}  // namespace

// A thread's wait for the first `pushes` commands of the queue to reach a stage. Since both lists are in the order of
// the pushes, their fronts tell whether it is over.
struct rtCommandQueue::Fence {
  Stage stage;
  rt_uint64 pushes;
  rtEventBase::WaitList failed = {};                  // the events of those that have gone with an error meanwhile
  std::vector<std::shared_ptr<void>> leftovers = {};  // for the waiting thread to free, once it holds no lock
};

cl_command_queue rtCommandQueue::create(cl_context contextValue, cl_device_id deviceValue,
                                        cl_command_queue_properties properties, cl_int& err) {
  auto context = rtContext::get(contextValue);
  if (!context) return failCreation(err, CL_INVALID_CONTEXT);
  auto device = rtDevice::get(deviceValue);
  if (!device) return failCreation(err, CL_INVALID_DEVICE);
  if (properties & ~kKnownProperties) return failCreation(err, CL_INVALID_VALUE);
  if (properties & kDeprecatedProperties) {
    RT_WARNING(
        "The flag CL_QUEUE_ASYNC_AVALIABLE_QBX and CL_QUEUE_ASYNC_DISABLE_QBX is deprecated, which will be "
        "ignored.Used CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE instead for sync execution\n");
  }
  return allocateHdl(std::make_shared<rtCommandQueue>(std::move(context), std::move(device), properties), err);
}

rtCommandQueue::rtCommandQueue(std::shared_ptr<rtContext> context, std::shared_ptr<rtDevice> device,
                               cl_command_queue_properties properties)
    : rtApiObject(HDL_CMDQ), mContext(std::move(context)), mDevice(std::move(device)), mProperties(properties) {}

cl_int rtCommandQueue::getInfo(cl_command_queue_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtCommandQueue::getInfo(cl_command_queue_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_QUEUE_CONTEXT: return reply.with(mContext->apiValue());
    case CL_QUEUE_DEVICE: return reply.with(mDevice->apiValue());
    case CL_QUEUE_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_QUEUE_PROPERTIES: return reply.with(mProperties);
    default: return refuseQuery(kSignature, param);
  }
}

void rtCommandQueue::flush(cl_command_queue value) {
  const auto queue = get(value);
  if (!queue) throw rtException(CL_INVALID_COMMAND_QUEUE, "flush with invalid command queue");
  Fence fence{Stage::kSubmitted, 0};
  std::unique_lock lock(queue->mMutex);
  fence.pushes = queue->held();
  queue->await(fence, lock);
}

void rtCommandQueue::finish(cl_command_queue value) {
  constexpr auto kSignature = "void rtCommandQueue::finish()";
  const auto queue = get(value);
  if (!queue) throw rtException(CL_INVALID_COMMAND_QUEUE, "finish with invalid command queue");
  Fence fence{Stage::kGone, 0};
  {
    std::unique_lock lock(queue->mMutex);
    fence.pushes = queue->held();
    queue->await(fence, lock);
  }
  fence.leftovers.clear();
  if (fence.failed.empty()) return;
  for (const auto& event : fence.failed) {
    RT_ERROR("%s: Command execute failed, Event %p get event status: %d\n", kSignature, event.get(), event->status());
  }
  throw rtException(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, "Command execute failed in command queue");
}

cl_int rtCommandQueue::pushAndHandOut(std::shared_ptr<rtCommand> command, rtEventBase::WaitList waits,
                                      const rtEnqueueArgs& args) {
  const std::shared_ptr<rtEventBase> event = command->event();
  push(std::move(command), waits, args.afterAllEarlier);
  if (args.event != nullptr) {
    cl_int err = CL_SUCCESS;
    const cl_event value = rtEventBase::allocateHdl(event, err);
    if (value == nullptr) return err;
    *args.event = value;
  }
  if (args.blocking) event->wait();
  return CL_SUCCESS;
}

// The caller's reference moves to the queue, so the command goes on the worker that runs it. That keeps a chain of
// commands from being destroyed by recursion.
void rtCommandQueue::push(std::shared_ptr<rtCommand>&& pushed, rtEventBase::WaitList& waits, bool afterAllEarlier) {
  rtCommand& command = *pushed;
  std::optional<rt_trace::Section> section;
  if (rt_trace::isOn()) section.emplace(("Push cmd " + command.traceName()).c_str());

  std::unique_lock lock(mMutex);
  if (mBarrier != nullptr) waits.push_back(mBarrier->event());
  // The nodes are made first, so that a lack of memory leaves the queue as it was.
  rtEventBase::WakeList edges(waits.size(), &command);
  std::list<rtCommand*> listed{&command};
  mPending.push_back(std::move(pushed));

  rtCommand::Place& place = command.mPlace;
  place = {.pushed = true, .sequence = mPushes++, .listed = listed.begin(), .pending = std::prev(mPending.end())};
  place.waitsForFront = (afterAllEarlier || isInOrder()) && !mCommands.empty();
  place.waits = place.waitsForFront ? 1 : 0;
  for (const auto& event : waits) place.waits += event->addWaiter(edges) ? 1 : 0;
  mCommands.splice(mCommands.end(), listed);
  if (command.mProperty == rtCommand::CommandProperty::kBarrier) mBarrier = &command;

  updateCmdStatus(command);
  if (!isInOrder()) return;
  Fence turn{Stage::kSubmitted, place.sequence + 1};
  await(turn, lock);
}

// Once it is submitted the command may be gone at any moment, except that its destructor waits for mMutex.
void rtCommandQueue::updateCmdStatus(rtCommand& command) noexcept {
  if (!command.isReady()) return;
  std::shared_ptr<rtTask> task = std::move(*command.mPlace.pending);
  mPending.erase(command.mPlace.pending);
  if (mBarrier == &command) mBarrier = nullptr;
  // An in-order queue submits in the order of the pushes, and only then do flush and finish see the command.
  if (isInOrder()) mSubmitted = command.mPlace.sequence + 1;
  command.event()->setStatus(CL_SUBMITTED);
  pRtGbl->commandPool->addTask(std::move(task));
}

void rtCommandQueue::updateWakeCmdStatusWithoutLock(rtCommand& command) {
  --command.mPlace.waits;
  updateCmdStatus(command);
}

// Waiting threads are woken only when one of them can go on, and only once the lock is free for it.
template <typename Change>
void rtCommandQueue::changeAndNotifyFences(Change change) {
  bool reached = false;
  {
    std::scoped_lock lock(mMutex);
    change();
    reached = std::any_of(mFences.begin(), mFences.end(), [this](const Fence* fence) { return isReached(*fence); });
  }
  if (reached) mFenceReached.notifyAll();
}

void rtCommandQueue::clearCmd(const rtCommand& command, const rtEventBase::WakeList& woken) {
  changeAndNotifyFences([&] { unlist(command); });
  for (rtCommand* waiter : woken) {
    // The waiter keeps its queue alive, and cannot finish going while the caller holds the context's lock.
    rtCommandQueue& queue = *waiter->queue();
    queue.changeAndNotifyFences([&] { queue.updateWakeCmdStatusWithoutLock(*waiter); });
  }
}

void rtCommandQueue::unlist(const rtCommand& command) {
  if (command.event()->status() < 0) {
    for (Fence* fence : mFences) {
      if (command.mPlace.sequence < fence->pushes) fence->failed.push_back(command.event());
    }
  }
  mCommands.erase(command.mPlace.listed);
  if (!mCommands.empty() && std::exchange(mCommands.front()->mPlace.waitsForFront, false)) {
    updateWakeCmdStatusWithoutLock(*mCommands.front());
  }
}

bool rtCommandQueue::isReached(const Fence& fence) const {
  const auto isPast = [&](const auto& list) { return list.empty() || list.front()->mPlace.sequence >= fence.pushes; };
  return fence.stage == Stage::kSubmitted ? isPast(mPending) : isPast(mCommands);
}

bool rtCommandQueue::isReachedLastBy(const Fence& fence, const rtCommand& command) const {
  if (fence.stage != Stage::kGone || mCommands.front() != &command || command.mPlace.sequence >= fence.pushes) {
    return false;
  }
  const auto next = std::next(mCommands.begin());
  return next == mCommands.end() || (*next)->mPlace.sequence >= fence.pushes;
}

void rtCommandQueue::leaveToFinisher(const rtCommand& command, std::shared_ptr<void> leftover) {
  {
    std::scoped_lock lock(mMutex);
    const auto finisher = std::find_if(mFences.begin(), mFences.end(),
                                       [&](const Fence* fence) { return isReachedLastBy(*fence, command); });
    if (finisher != mFences.end()) (*finisher)->leftovers.push_back(std::move(leftover));
  }
  leftover.reset();  // what nobody waits for, which may take locks of its own
}

void rtCommandQueue::await(Fence& fence, std::unique_lock<std::mutex>& lock) {
  mFences.push_back(&fence);
  mFenceReached.wait(lock, [&] { return isReached(fence); });
  std::erase(mFences, &fence);
}

void rtContext::clearCmd(const rtCommand& command, const std::list<rtCommand*>& woken) {
  std::scoped_lock lock(mMutex);
  command.queue()->clearCmd(command, woken);
}
