// Queues and events, as the application sees them.
#include <atomic>
#include <future>
#include <thread>

#include "support/buffers.h"
#include "support/callback_log.h"
#include "support/fresh_process.h"
#include "support/held_command.h"
#include "support/trace_sections.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The code that a wait returns when an event it waited for ended in an error.
constexpr cl_int kWaitFailed = CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;

Event enqueueAfter(decltype(clEnqueueMarkerWithWaitList) enqueue, cl_command_queue queue,
                   const std::vector<cl_event>& waits) {
  Event event;
  // An empty list must go in as a NULL pointer with a count of 0, and data() of an empty vector
  // need not be NULL.
  EXPECT_CL(enqueue(queue, static_cast<cl_uint>(waits.size()), waits.empty() ? nullptr : waits.data(), event.out()));
  return event;
}

// Without waits the marker depends on all commands enqueued before it; with waits, on those alone.
// Many tests below rest on this difference.
Event marker(cl_command_queue queue, const std::vector<cl_event>& waits = {}) {
  return enqueueAfter(clEnqueueMarkerWithWaitList, queue, waits);
}

// Has the same rule for its own waits as marker(), but also holds back what is enqueued after it.
Event barrier(cl_command_queue queue, const std::vector<cl_event>& waits = {}) {
  return enqueueAfter(clEnqueueBarrierWithWaitList, queue, waits);
}

cl_int waitFor(const std::vector<cl_event>& events) {
  // The vector holds bare handles, so the caller's owners must live until the call returns.
  return clWaitForEvents(static_cast<cl_uint>(events.size()), events.data());
}

// NULL, a value of another type, a released one and a made-up one.
template <typename Api, cl_int (*kRelease)(Api)>
std::vector<Api> invalidValues(Owned<Api, kRelease> owned) {
  // `owned` is a parameter and gives up its handle once the call is over, so the third value is
  // already released when the caller uses it.
  return {nullptr, reinterpret_cast<Api>(theDevice()), owned.get(), bogus<Api>()};
}

// The fixture pairs an out-of-order queue with the in-order mQueue of its base. Tests use
// freeCommand() both to prove that a command can overtake and to let some time pass while another
// thread runs.
class OrderingTest : public QueueTest {
 protected:
  // A command that waits for nothing of its own accord, since a user event delays nothing.
  Event freeCommand() { return marker(mOutOfOrder, {mUserEvent}); }

  const Queue mOutOfOrder = makeQueue(mContext, kOutOfOrder);
  const Event mUserEvent = makeUserEvent(mContext);
};

using EventTest = OrderingTest;

TEST_F(QueueTest, InvalidHandleGivesTheCodeOfItsType) {
  cl_int err = CL_SUCCESS;
  for (const cl_context context : invalidValues(makeContext())) {
    // The && makes sure that err is read only after the call has written it.
    EXPECT_TRUE(!clCreateCommandQueue(context, mDevice, 0, &err) && err == CL_INVALID_CONTEXT);
    EXPECT_TRUE(!clCreateBuffer(context, 0, 1, nullptr, &err) && err == CL_INVALID_CONTEXT);
    EXPECT_TRUE(!clCreateUserEvent(context, &err) && err == CL_INVALID_CONTEXT);
  }
  for (const cl_command_queue queue : invalidValues(makeQueue(mContext))) {
    // Other arguments in these lists are invalid as well, such as the property 0 or a missing
    // callback, so the handle has to be checked first.
    EXPECT_THAT((std::vector{clRetainCommandQueue(queue), clReleaseCommandQueue(queue), clFlush(queue), clFinish(queue),
                             clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, 0, nullptr, nullptr),
                             clEnqueueBarrierWithWaitList(queue, 0, nullptr, nullptr)}),
                testing::Each(CL_INVALID_COMMAND_QUEUE));
  }
  for (const cl_mem value : invalidValues(buffer(1))) {
    // A statement of its own, because its result is a pointer and its code arrives through err,
    // which heads the list below.
    EXPECT_EQ(clCreateSubBuffer(value, 0, CL_BUFFER_CREATE_TYPE_REGION, nullptr, &err), nullptr);
    EXPECT_THAT((std::vector{err, clRetainMemObject(value), clReleaseMemObject(value),
                             clGetMemObjectInfo(value, CL_MEM_SIZE, 0, nullptr, nullptr),
                             clSetMemObjectDestructorCallback(value, nullptr, nullptr),
                             clEnqueueUnmapMemObject(mQueue, value, &err, 0, nullptr, nullptr)}),
                testing::Each(CL_INVALID_MEM_OBJECT));
  }
  // With a null context even a null handle is an invalid event.
  // PropertyIsRefusedAfterTheEventWasMade passes a real context and gets an event made instead.
  for (cl_event event : invalidValues(makeUserEvent(mContext))) {
    EXPECT_THAT((std::vector{clRetainEvent(event), clReleaseEvent(event), clWaitForEvents(1, &event),
                             clGetEventInfo(event, CL_EVENT_CONTEXT, 0, nullptr, nullptr),
                             clSetUserEventStatus(event, CL_COMPLETE), clSetEventCallback(event, 0, nullptr, nullptr),
                             clSetEventPropertyQBX(nullptr, &event, 0, &err)}),
                testing::Each(CL_INVALID_EVENT));
  }
}

TEST_F(QueueTest, CreationChecksDeviceAndProperties) {
  cl_int err = CL_SUCCESS;
  EXPECT_TRUE(!clCreateCommandQueue(mContext, bogus<cl_device_id>(), 0, &err) && err == CL_INVALID_DEVICE);
  // The context is checked before the device, and the device before the properties.
  constexpr cl_command_queue_properties kUnknownBit = 0x4;
  EXPECT_TRUE(!clCreateCommandQueue(bogus<cl_context>(), bogus<cl_device_id>(), kUnknownBit, &err) &&
              err == CL_INVALID_CONTEXT);
  EXPECT_TRUE(!clCreateCommandQueue(mContext, bogus<cl_device_id>(), kUnknownBit, &err) && err == CL_INVALID_DEVICE);
  for (int bit = 0; bit < 64; ++bit) {
    const cl_command_queue_properties properties = cl_command_queue_properties{1} << bit;
    const Queue queue(clCreateCommandQueue(mContext, mDevice, properties, &err));
    // The mask 0x703 has bits 0, 1, 8, 9 and 10, and any other single bit must be refused. A
    // refused creation gives a null handle, so the loop skips the query.
    ASSERT_EQ(err, properties & 0x703 ? CL_SUCCESS : CL_INVALID_VALUE) << bit;
    if (err != CL_SUCCESS) continue;
    EXPECT_EQ(query<cl_command_queue_properties>(clGetCommandQueueInfo, queue, CL_QUEUE_PROPERTIES), properties);
  }
  EXPECT_EQ(query<cl_context>(clGetCommandQueueInfo, mQueue, CL_QUEUE_CONTEXT), mContext.get());
  EXPECT_EQ(query<cl_device_id>(clGetCommandQueueInfo, mQueue, CL_QUEUE_DEVICE), mDevice);
  EXPECT_EQ(query<cl_uint>(clGetCommandQueueInfo, mQueue, CL_QUEUE_REFERENCE_COUNT), 1u);
  EXPECT_EQ(clGetCommandQueueInfo(mQueue, 0, 0, nullptr, nullptr), CL_INVALID_VALUE);
}

TEST_F(OrderingTest, BarrierHoldsLaterCommandsBackAndMarkerDoesNot) {
  // Stays running until letGo(), which keeps everything that depends on it queued.
  HeldCommand held(mContext, mOutOfOrder);
  const Event afterAll = marker(mOutOfOrder);
  // Overtakes both the held command and the marker before it, which a barrier in that marker's
  // place would prevent.
  const Event afterMarker = freeCommand();
  EXPECT_EQ(finalStatusOf(afterMarker), CL_COMPLETE);
  // This barrier has a list that is already met, so it ends at once and holds nothing back
  // afterwards.
  EXPECT_EQ(finalStatusOf(barrier(mOutOfOrder, {afterMarker})), CL_COMPLETE);

  const Event older = barrier(mOutOfOrder);
  // Its own list is met too, so only the older barrier can keep it queued.
  const Event newer = barrier(mOutOfOrder, {afterMarker});
  const Event afterBarriers = freeCommand();
  for (const Event* event : {&afterAll, &older, &newer, &afterBarriers}) EXPECT_EQ(statusOf(*event), CL_QUEUED);

  held.letGo();
  EXPECT_CL(waitFor({afterAll, older, newer, afterBarriers}));
}

TEST_F(OrderingTest, InOrderEnqueueReturnsOnceItsWaitListIsMet) {
  HeldCommand held(mContext, mOutOfOrder);
  std::thread enqueuer([&] {
    // The same event appears twice, which must count as met once the event is complete.
    const Event event = marker(mQueue, {held.event(), held.event()});
    EXPECT_EQ(statusOf(held.event()), CL_COMPLETE);
    // Status values fall from CL_QUEUED (3) to CL_COMPLETE (0), so a smaller one means that the
    // command was at least submitted.
    EXPECT_LT(statusOf(event), CL_QUEUED);
  });
  // Gives the enqueuer a chance to return too early, which its own check of the held command would
  // then report.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(finalStatusOf(freeCommand()), CL_COMPLETE);
  held.letGo();
  enqueuer.join();
}

// Profiling, power saving and the two deprecated bits leave the order alone.
TEST_F(OrderingTest, OnlyTheOutOfOrderBitLetsACommandOvertake) {
  constexpr cl_command_queue_properties kInOrderSets[] = {CL_QUEUE_PROFILING_ENABLE, CL_QUEUE_POWER_SAVE_QBX,
                                                          CL_QUEUE_ASYNC_AVALIABLE_QBX, CL_QUEUE_ASYNC_DISABLE_QBX};
  constexpr cl_command_queue_properties kOutOfOrderSets[] = {
      kOutOfOrder | CL_QUEUE_PROFILING_ENABLE, kOutOfOrder | CL_QUEUE_POWER_SAVE_QBX,
      kOutOfOrder | CL_QUEUE_ASYNC_AVALIABLE_QBX | CL_QUEUE_ASYNC_DISABLE_QBX};
  for (const cl_command_queue_properties properties : kInOrderSets) {
    const Queue queue = makeQueue(mContext, properties);
    HeldCommand held(mContext, queue);
    std::atomic<bool> started = false, returned = false;
    std::thread enqueuer([&] {
      started = true;
      started.notify_one();
      // The list names only the user event, so nothing but the queue's order can make this enqueue
      // wait.
      marker(queue, {mUserEvent});
      EXPECT_EQ(statusOf(held.event()), CL_COMPLETE) << properties;
      returned = true;
    });
    // Time for the enqueue to overtake, if it can.
    started.wait(false);
    // Stops early once the enqueue has returned, since the check in the thread has then already
    // been made.
    for (int i = 0; i < 500 && !returned; ++i) EXPECT_EQ(finalStatusOf(freeCommand()), CL_COMPLETE);
    held.letGo();
    enqueuer.join();
  }
  for (const cl_command_queue_properties properties : kOutOfOrderSets) {
    const Queue queue = makeQueue(mContext, properties);
    HeldCommand held(mContext, queue);
    EXPECT_EQ(finalStatusOf(marker(queue, {mUserEvent})), CL_COMPLETE) << properties;
    // The held command is still running after the marker has completed, so the marker did overtake
    // it.
    EXPECT_EQ(statusOf(held.event()), CL_RUNNING);
    held.letGo();
  }
}

TEST_F(OrderingTest, FlushWaitsForSubmissionAlone) {
  HeldCommand first(mContext, mOutOfOrder);
  // Cannot be submitted until the first command ends, and so it is what the flush has to wait for.
  const Event waiter = marker(mOutOfOrder, {first.event()});
  const HeldCommand second(mContext, mOutOfOrder);
  std::atomic<bool> started = false, flushed = false;
  std::thread flusher([&] {
    started = true;
    started.notify_one();
    // Runs in its own thread, because only the main thread lets the first command go.
    EXPECT_CL(clFlush(mOutOfOrder));
    flushed = true;
    EXPECT_LT(statusOf(waiter), CL_QUEUED);
  });
  started.wait(false);
  // Time for the flush to return, if it does not wait.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(finalStatusOf(freeCommand()), CL_COMPLETE);
  // Must come before letGo(), after which the flush may return at any moment.
  EXPECT_FALSE(flushed) << "clFlush returned while a command it holds waited";
  first.letGo();
  flusher.join();
  // The second command has not ended, so the flush waited for submission and not for completion.
  EXPECT_EQ(statusOf(second.event()), CL_RUNNING);
}

// An in-order queue holds a command only once its turn has come: flush and finish look at nothing else. A fence that
// waits too long is let go after a while, so that the test fails instead of hanging.
TEST(FenceTest, FlushAndFinishDoNotWaitForAnEnqueueThatAwaitsItsTurn) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogTraceSections}}, [] {
    constexpr auto kPatience = std::chrono::seconds(10);
    const Context context = makeContext();
    const Queue queue = makeQueue(context);
    const Queue other = makeQueue(context, kOutOfOrder);
    HeldCommand elsewhere(context, other);
    HeldCommand running(context, queue);
    // Made before the enqueuer starts, so that the awaited section cannot pass unseen.
    const zvec_host::TraceCapture trace;
    // The marker is behind `running` in its own queue and also waits for `elsewhere` on the other
    // one. Even after `running` ends it has no turn yet, and that is the state in which clFinish
    // must return.
    std::thread enqueuer([&] { marker(queue, {elsewhere.event()}); });
    awaitSection(trace, "Push cmd Marker");  // the enqueue now waits behind the running command

    // A future allows a wait with a time limit, which joining a thread does not.
    auto flushed = std::async(std::launch::async, [&] { return clFlush(queue); });
    EXPECT_EQ(flushed.wait_for(kPatience), std::future_status::ready) << "clFlush waited for the enqueue";
    EXPECT_EQ(statusOf(running.event()), CL_RUNNING);
    auto finished = std::async(std::launch::async, [&] { return clFinish(queue); });
    running.letGo();
    // The checks here do not leave the function, so the code below is reached even when one fails.
    // Returning with `enqueuer` still joinable would terminate the process.
    EXPECT_EQ(finished.wait_for(kPatience), std::future_status::ready) << "clFinish waited for the enqueue";
    EXPECT_EQ(statusOf(running.event()), CL_COMPLETE);

    // Frees the blocked enqueue, and with it a fence that was wrongly waiting for it.
    elsewhere.letGo();
    enqueuer.join();
    EXPECT_CL(flushed.get());
    EXPECT_CL(finished.get());
    EXPECT_CL(clFinish(queue));
  });
}

// Only the commands that the queue holds when clFinish begins are its to report. Nothing shows when it has looked, so
// a failing command is pushed once it has begun, and again until the push comes after the look.
TEST(FenceTest, FinishDoesNotReportACommandPushedAfterItBegan) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogTraceSections}}, [] {
    const Context context = makeContext();
    const Queue queue = makeQueue(context, kOutOfOrder);
    // Starts as a failure so that the loop is entered.
    cl_int result = kWaitFailed;
    // One success is enough, since it shows that a command pushed after the look is not reported.
    // An attempt in which the push came first proves nothing and is repeated.
    for (int attempt = 0; attempt < 100 && result != CL_SUCCESS; ++attempt) {
      // Keeps clFinish waiting while the failing command comes and goes.
      HeldCommand running(context, queue);
      const zvec_host::TraceCapture trace;
      auto finished = std::async(std::launch::async, [&] { return clFinish(queue); });
      awaitSection(trace, "clFinish");
      HeldCommand failing(context, queue, HeldCommand::kFails);
      const Event afterFailing = marker(queue, {failing.event()});
      failing.letGo();
      // The marker completes although the command it waited for has failed.
      EXPECT_EQ(finalStatusOf(afterFailing), CL_COMPLETE);  // so the failed command is gone
      running.letGo();
      result = finished.get();
    }
    // Fails only if none of the 100 attempts succeeded.
    EXPECT_CL(result);
  });
}

TEST_F(OrderingTest, CommandOutlivesTheHandlesOfItsQueueAndContext) {
  Context context = makeContext();
  Queue queue = makeQueue(context, kOutOfOrder);
  HeldCommand held(context, queue);
  const Event last = marker(queue);
  // The test made this queue and context itself, so the resets drop its last handles to them while
  // two commands are outstanding.
  queue.reset();
  context.reset();
  held.letGo();
  EXPECT_EQ(finalStatusOf(last), CL_COMPLETE);
}

// Work that grew with the number of outstanding commands would take minutes here, and recursion would overflow.
TEST_F(OrderingTest, HundredThousandOutstandingCommandsDrain) {
  HeldCommand held(mContext, mOutOfOrder);
  Event last = marker(mOutOfOrder);
  for (int i = 0; i < 25'000; ++i) {
    // Each round adds four commands, so 25,000 rounds make 100,000. The inner events are released
    // as soon as the outer marker is enqueued, which leaves the queue to keep the long chain
    // alive.
    last = marker(mOutOfOrder, {marker(mOutOfOrder, {last}), marker(mOutOfOrder), barrier(mOutOfOrder, {last})});
  }
  // The whole chain hangs on the held command, so nothing has drained before letGo().
  EXPECT_EQ(statusOf(last), CL_QUEUED);
  held.letGo();
  ASSERT_CL(clFinish(mOutOfOrder));
  EXPECT_EQ(statusOf(last), CL_COMPLETE);
}

TEST_F(EventTest, UserEventEndsOnce) {
  EXPECT_EQ(query<cl_command_queue>(clGetEventInfo, mUserEvent, CL_EVENT_COMMAND_QUEUE), nullptr);
  // A user event may only be set to CL_COMPLETE or to a negative error code.
  EXPECT_EQ(clSetUserEventStatus(mUserEvent, CL_RUNNING), CL_INVALID_VALUE);
  EXPECT_EQ(clSetUserEventStatus(freeCommand(), CL_COMPLETE), CL_INVALID_EVENT);
  // The event is wrong and so is the status, and the event is reported, so its type is checked
  // first.
  EXPECT_EQ(clSetUserEventStatus(freeCommand(), CL_RUNNING), CL_INVALID_EVENT);
  EXPECT_EQ(statusOf(mUserEvent), CL_QUEUED);

  // The wait may begin before or after the status is set, and its result must be the same.
  std::thread setter([&] { EXPECT_CL(clSetUserEventStatus(mUserEvent, -7)); });
  EXPECT_EQ(waitFor({mUserEvent}), kWaitFailed);
  setter.join();
  EXPECT_EQ(clSetUserEventStatus(mUserEvent, CL_COMPLETE), CL_INVALID_OPERATION);
  // The value is checked before the state: CL_RUNNING stays an invalid value even on an event that
  // has ended.
  EXPECT_EQ(clSetUserEventStatus(mUserEvent, CL_RUNNING), CL_INVALID_VALUE);
  EXPECT_EQ(statusOf(mUserEvent), -7);

  const Event completed = makeUserEvent(mContext);
  EXPECT_CL(clSetUserEventStatus(completed, CL_COMPLETE));
  EXPECT_EQ(clSetUserEventStatus(completed, -7), CL_INVALID_OPERATION);
  EXPECT_EQ(statusOf(completed), CL_COMPLETE);
}

TEST_F(EventTest, WaitChecksItsList) {
  const Event done = freeCommand();
  const cl_event value = done;
  // A count of 0 is refused even with a usable pointer, and a count of 1 without one.
  EXPECT_EQ(clWaitForEvents(0, &value), CL_INVALID_VALUE);
  EXPECT_EQ(clWaitForEvents(1, nullptr), CL_INVALID_VALUE);
  // Nobody completes the second event, so the contexts must be compared before any waiting starts,
  // or the call would hang.
  EXPECT_EQ(waitFor({done, makeUserEvent(makeContext())}), CL_INVALID_CONTEXT);
}

TEST_F(EventTest, CallbacksRunForTheirOwnStatusNewestFirst) {
  CallbackLog callbacks(mContext);
  HeldCommand failing(mContext, mOutOfOrder, HeldCommand::kFails);
  const Event next = marker(mOutOfOrder, {failing.event()});
  // A callback for CL_COMPLETE does not run for a command that ends in an error, not even when it
  // is added afterwards, as below.
  callbacks.watch(failing.event(), CL_COMPLETE, "never");
  // The error code itself can be watched, and its value -5 is what the log shows.
  callbacks.watch(failing.event(), CL_OUT_OF_RESOURCES, "failure");
  callbacks.watch(next, CL_COMPLETE, "older");
  callbacks.watch(next, CL_COMPLETE, "newer");
  callbacks.watch(next, CL_RUNNING, "running");
  callbacks.watch(next, CL_SUBMITTED, "submitted");
  EXPECT_EQ(clSetEventCallback(next, CL_COMPLETE, nullptr, nullptr), CL_INVALID_VALUE);
  // The failing command is still held and the marker waits for it, so no watched status has been
  // reached.
  EXPECT_THAT(callbacks.take(), IsEmpty());

  failing.letGo();
  EXPECT_CL(waitFor({next}));
  // The status has already passed, so the callback still runs, but it is given the present status
  // 0 and not 2.
  callbacks.watch(next, CL_SUBMITTED, "late");
  callbacks.watch(failing.event(), CL_COMPLETE, "never");
  // Callbacks follow the progress of the event from submitted to complete, whatever order they
  // were added in. Only those for the same status run newest first.
  EXPECT_THAT(callbacks.take(), ElementsAre("failure -5", "submitted 2", "running 1", "newer 0", "older 0", "late 0"));
}

TEST_F(EventTest, PropertyIsRefusedAfterTheEventWasMade) {
  int value = 0;
  Event made;
  EXPECT_EQ(clSetEventPropertyQBX(mContext, nullptr, 0, &value), CL_INVALID_EVENT);
  // The handle behind made.out() is null, so an event is made for it, and only then is the
  // property refused.
  EXPECT_EQ(clSetEventPropertyQBX(mContext, made.out(), 0, &value), CL_INVALID_VALUE);
  // Setting a status works only on a user event, so this shows what kind of event was made.
  EXPECT_CL(clSetUserEventStatus(made, CL_COMPLETE));

  // The event is made before the value is checked, and looked up before it too.
  Event madeForNothing;
  EXPECT_EQ(clSetEventPropertyQBX(mContext, madeForNothing.out(), 0, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(statusOf(madeForNothing), CL_QUEUED);
  cl_event invalid = bogus<cl_event>();
  // The value is missing here too, but a handle that is not null is looked up first and decides
  // the code.
  EXPECT_EQ(clSetEventPropertyQBX(mContext, &invalid, 0, nullptr), CL_INVALID_EVENT);
}

}  // namespace
}  // namespace zvec_test
