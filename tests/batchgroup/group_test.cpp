#include <unistd.h>

#include <regex>
#include <thread>

#include "batchgroup/group_test_base.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::AnyOf;
using testing::Contains;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::EndsWith;
using testing::Not;
using testing::StartsWith;
using zvec_host::Failure;
using zvec_host::Gate;

class Groups : public GroupTestBase {
 protected:
  // The command parameters that one run sends after the user id, as in "0, 20".
  std::vector<std::string> commandParams(cl_batch_group_qbx group, cl_command_queue queue) {
    zvec_host::CallRecorder calls;
    EXPECT_CL(runGroup(queue, group));
    return commandParamsIn(calls.take());
  }

  // The same, of the one run that made `calls`.
  static std::vector<std::string> commandParamsIn(const std::vector<std::string>& calls) {
    constexpr std::string_view kCall = "setCmdParam(";
    std::vector<std::string> params;
    for (const std::string& call : calls) {
      if (call.starts_with(kCall)) params.push_back(call.substr(kCall.size(), call.size() - kCall.size() - 1));
    }
    EXPECT_EQ(params.at(0), "3, " + std::to_string(getuid()));
    return {params.begin() + 1, params.end()};
  }

  // A fill that only the CPU can do.
  Batch cpuFiller(cl_mem buffer, uint8_t value, size_t size) {
    Batch batch = makeBatch(mContext);
    recordFill(batch, buffer, value, size);
    return finalized(std::move(batch));
  }

  const Buffer mIn = bufferOf(1, kBatchArgument);
  const Buffer mOut = bufferOf(0, kBatchArgument);
};

TEST_F(Groups, RunInstancesInTheOrderOfTheirWaitLists) {
  const Buffer left = bufferOf(0), right = bufferOf(0);
  const Group group = makeGroup(mContext);
  const Instance top = addBatch(group, adder(mIn, left, 2));
  const Instance side = addBatch(group, copier(left, right), {top, top});
  const Instance overwrite = addBatch(group, adder(right, left, 4), {side});
  addBatch(group, copier(left, mOut), {top, overwrite});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));

  Event event;
  ASSERT_CL(clEnqueueBatchGroupQBX(mQueue, group, 0, nullptr, event.out()));
  EXPECT_EQ(query<cl_command_type>(clGetEventInfo, event, CL_EVENT_COMMAND_TYPE), 0x2140u);
  EXPECT_EQ(read(mOut), all(7));
}

TEST_F(Groups, GiveEachInstanceOfABatchItsOwnArguments) {
  const Batch batch = adder(mIn, mOut, 10);
  const Buffer first = bufferOf(0), second = bufferOf(0);
  const Group group = makeGroup(mContext);
  const Instance a = addBatch(group, batch), untouched = addBatch(group, batch), b = addBatch(group, batch);
  ASSERT_CL(clFinalizeBatchGroupQBX(group));

  EXPECT_CL(setInstanceArg(group, a, kOut, first.get()));
  EXPECT_CL(setInstanceArg(group, a, kAmount, 20));
  EXPECT_CL(setInstanceArg(group, b, kOut, second.get()));
  EXPECT_CL(clSetBatchGroupArgDoneQBX(group));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(first), all(21));
  EXPECT_EQ(read(mOut), all(11));
  EXPECT_EQ(read(second), all(11));

  // The run itself applies what was set without clSetBatchGroupArgDoneQBX.
  EXPECT_CL(setInstanceArg(group, b, kAmount, 30));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(first), all(21));
  EXPECT_EQ(read(second), all(31));
}

TEST_F(Groups, ShareABatchWhileTheyRunAtOnce) {
  const Batch batch = adder(mIn, mOut, 0);
  const std::jthread other([&] { replayInOwnGroup(batch, 100, 100); });
  replayInOwnGroup(batch, 0, 100);
}

TEST_F(Groups, PlacePrivateTcmApartAndSharedTcmTogether) {
  const Buffer own = makeBuffer(mContext, 1000, kInTcm, nullptr, "own");
  const Buffer shared = makeBuffer(mContext, 1000, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "shared");
  const Buffer sharedPart = makeSubBuffer(shared, 128, kSize);
  const Buffer privately = bufferOf(0);

  // The two batches were finalised with their TCM buffers at the same address.
  Batch writer = makeBatch(mContext);
  recordAdd(writer, mIn, sharedPart, 4);
  recordAdd(writer, mIn, own, 8);
  Batch reader = makeBatch(mContext);
  recordCopy(reader, own, privately, kSize);
  recordCopy(reader, sharedPart, mOut, kSize);

  const Group group = makeGroup(mContext);
  addBatch(group, finalized(std::move(reader)), {addBatch(group, finalized(std::move(writer)))});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  zvec_host::CallRecorder calls;
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mOut), all(5));
  EXPECT_NE(read(privately), all(9));
  const std::vector<std::string> sent = calls.take();
  EXPECT_THAT(sent, Contains(EndsWith(", 3, 3072)")).Times(2));
  EXPECT_THAT(sent, Contains(EndsWith(", 5, 1)")).Times(2));

  // Saying that the arguments are set places the TCM again; as nothing has moved, the instances keep their records.
  ASSERT_CL(clSetBatchGroupArgDoneQBX(group));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(mOut), all(5));
  EXPECT_THAT(calls.take(), Not(Contains(StartsWith("fillDesc"))));
}

TEST_F(Groups, FillTheTcmExactlyAndNoFurther) {
  const Batch half = copier(mIn, makeBuffer(mContext, 2 << 20, kInTcm, nullptr, "half"));
  const Batch more = copier(mIn, makeBuffer(mContext, kSize, kInTcm, nullptr, "more"));
  EXPECT_CL(runGroup(mQueue, finalizedGroupOf({half, half})));

  const zvec_host::LogCapture log;
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {half, more, half})), CL_INVALID_SCHEDULER_QBX);
  EXPECT_TRUE(log.contains("size = 2097152, type = normal) fail, not enough space!"));
  // The listing shows each instance with the private placements it made; the third made none.
  EXPECT_THAT(log.text(), ContainsRegex("Batch instance \\(0x[0-9a-f]+\\):\n[^\n]*BufferName=half[^\n]*\n"
                                        "[^\n]*Batch instance \\(0x[0-9a-f]+\\):\n"
                                        "[^\n]*BeginOffset=0x200000, EndOffset=0x200080, Size=128, BufferType=normal, "
                                        "BufferName=more[^\n]*\n"
                                        "[^\n]*Batch instance \\(0x[0-9a-f]+\\):\n[^\n]*TCM buffer list end\n"));

  // Batches from binaries bring their TCM buffers along, and are held to the same bound.
  const auto loaded = [&](const Batch& recorded) {
    Batch batch = loadBatch(mContext, binaryOf(recorded));
    EXPECT_CL(setArgById(batch, 0, mIn.get()));
    return batch;
  };
  const Batch loadedHalf = loaded(half), loadedMore = loaded(more);
  EXPECT_CL(runGroup(mQueue, finalizedGroupOf({loadedHalf, loadedHalf})));
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {loadedHalf, loadedMore, loadedHalf})), CL_INVALID_SCHEDULER_QBX);
}

// Placing more TCM than the engine's warning size is warned of once per instance; placing just that much is not.
TEST_F(Groups, WarnOfTcmUseAboveTheWarningSize) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogWarnings}}, [&] {
    const Batch half = copier(mIn, makeBuffer(mContext, 2 << 20, kInTcm, nullptr, "half"));
    EXPECT_CL(clFinalizeBatchGroupQBX(groupOf(mContext, {half})));
    EXPECT_CL(clFinalizeBatchGroupQBX(groupOf(mContext, {half, half})));
  });
  EXPECT_EQ(countOf(log, "size = 2097152) greater than 2097152 may cause performance drop!"), 0u);
  EXPECT_EQ(countOf(log, "size = 4194304) greater than 2097152 may cause performance drop!"), 2u);
}

// The information log lists the names that relate the instances of a group: the fixed one, one per instance, and
// each shared TCM buffer's, each with the instances that use it.
TEST_F(Groups, ListTheNamesThatRelateTheirInstances) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogInformation}}, [&] {
    const Batch user = copier(mIn, makeBuffer(mContext, 128, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "together"));
    EXPECT_CL(clFinalizeBatchGroupQBX(groupOf(mContext, {user, user})));
  });
  const std::string lines = std::regex_replace(log, std::regex("[^\n]*\\[RT_INFO\\] "), "");
  const std::string instance = "  batchInstance 0x[0-9a-f]+\n";
  EXPECT_THAT(lines, ContainsRegex("\nRelation group size: 4\nGroup HDS:LIMITATION:\n" + instance + instance +
                                   "\n(Group INSTANCE:[0-9]+:\n" + instance + "\n){2}Group together:\n" + instance +
                                   instance + "\n"));
}

TEST_F(Groups, RefuseALargerUserOfASharedTcmName) {
  const auto userOf = [&](size_t size) {
    return copier(mIn, makeBuffer(mContext, size, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "shared"));
  };
  const Batch small = userOf(128), large = userOf(129);
  EXPECT_CL(runGroup(mQueue, finalizedGroupOf({large, small})));
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {small, large})), CL_INVALID_SCHEDULER_QBX);
}

TEST_F(Groups, SendTheirOwnPropertiesOrTheMostDemandingOfTheirBatches) {
  const Batch a = copier(mIn, mOut), b = copier(mIn, mOut);
  EXPECT_THAT(commandParams(finalizedGroupOf({a}), mQueue), ElementsAre("0, 20", "6, 2000", "11, 0", "13, 0"));

  // The smaller value wins for priority, power save and power policy, the larger for the others. Each batch wins some.
  const struct {
    cl_batch_property_type type;
    cl_ulong a, b;
  } properties[] = {
      {CL_BATCH_PRIORITY_QBX, 5, 3},         {CL_BATCH_HARD_LIMIT_QBX, 4, 9},
      {CL_BATCH_SOFT_LIMIT_QBX, 8, 6},       {CL_BATCH_POWER_SAVE_QBX, 2, 7},
      {CL_BATCH_POWERPOLICY_QBX, 2, 3},      {CL_BATCH_POWER_OFF_LATENCY_QBX, 100, 200},
      {CL_BATCH_INFERENCE_TIME_QBX, 70, 50}, {CL_BATCH_TOLERANCE_TIME_QBX, 10, 11},
      {CL_BATCH_DEADLINE_QBX, 900, 800},
  };
  for (const auto& property : properties) {
    EXPECT_CL(clSetBatchPropertyQBX(a, property.type, property.a));
    EXPECT_CL(clSetBatchPropertyQBX(b, property.type, property.b));
  }
  const Group group = finalizedGroupOf({a, b});
  EXPECT_THAT(commandParams(group, mQueue), ElementsAre("0, 3", "1, 9", "2, 8", "4, 2", "5, 2", "6, 200", "9, 70",
                                                        "10, 11", "11, 0", "13, 0", "15, 900"));

  EXPECT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_PRIORITY_QBX, 31));
  EXPECT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_POWERPOLICY_QBX, 3));
  EXPECT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_POWERPOLICY_QBX, 2));
  EXPECT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_POWER_SAVE_QBX, 9));
  EXPECT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_POWER_OFF_LATENCY_QBX, 50));
  EXPECT_EQ(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_PRIORITY_QBX, 32), CL_INVALID_VALUE);
  EXPECT_EQ(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_POWERPOLICY_QBX, 4), CL_INVALID_VALUE);
  EXPECT_EQ(clSetBatchGroupPropertyQBX(group, CL_BATCH_BOOST_VALUE_QBX, 1), CL_INVALID_VALUE);
  EXPECT_THAT(commandParams(group, mQueue), ElementsAre("0, 31", "1, 9", "2, 8", "4, 9", "5, 1", "6, 50", "9, 70",
                                                        "10, 11", "11, 1", "13, 0", "15, 900"));
  EXPECT_THAT(commandParams(group, makeQueue(mContext, CL_QUEUE_POWER_SAVE_QBX)),
              ElementsAre("0, 31", "1, 9", "2, 8", "4, 9", "5, 1", "9, 70", "10, 11", "11, 1", "13, 0", "15, 900"));

  // Values are unsigned: the largest is one that would be negative as a signed number, which is how the call record
  // shows it.
  constexpr cl_ulong kLargest = ~cl_ulong{0};
  EXPECT_CL(clSetBatchPropertyQBX(b, CL_BATCH_DEADLINE_QBX, kLargest));
  EXPECT_THAT(commandParams(finalizedGroupOf({a, b}), mQueue),
              Contains("15, " + std::to_string(static_cast<int64_t>(kLargest))));
}

// A batch's properties count as they were when it joined the group, and the group's as they were at the enqueue.
TEST_F(Groups, SendThePropertiesThatTheyAndTheirBatchesHadWhenTheRunWasQueued) {
  const Batch batch = copier(mIn, mOut);
  ASSERT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_HARD_LIMIT_QBX, 4));
  const Group group = finalizedGroupOf({batch});
  ASSERT_CL(clSetBatchPropertyQBX(batch, CL_BATCH_HARD_LIMIT_QBX, 9));
  ASSERT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_PRIORITY_QBX, 5));

  const Queue queue = makeQueue(mContext, kOutOfOrder);
  const Event start = makeUserEvent(mContext);
  const cl_event wait = start;
  Event run;
  zvec_host::CallRecorder calls;
  ASSERT_CL(clEnqueueBatchGroupQBX(queue, group, 1, &wait, run.out()));
  ASSERT_CL(clSetBatchGroupPropertyQBX(group, CL_BATCH_GROUP_PRIORITY_QBX, 6));
  ASSERT_CL(clSetUserEventStatus(start, CL_COMPLETE));
  ASSERT_CL(finalStatusOf(run));
  EXPECT_THAT(commandParamsIn(calls.take()), ElementsAre("0, 5", "1, 4", "6, 2000", "11, 0", "13, 0"));
  EXPECT_THAT(commandParams(group, mQueue), ElementsAre("0, 6", "1, 4", "6, 2000", "11, 0", "13, 0"));
}

TEST_F(Groups, SendTheirInstancesPropertiesAndActivateTheContextsOptions) {
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, copier(mIn, mOut));
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  EXPECT_CL(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_BOOST_VALUE_QBX, 100));
  EXPECT_EQ(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_BOOST_VALUE_QBX, 101), CL_INVALID_VALUE);
  EXPECT_EQ(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_AFFINITY_QBX, 1), CL_INVALID_VALUE);
  EXPECT_CL(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_BANDWIDTH_QBX, 7));
  EXPECT_CL(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_EXPECTED_TIME_QBX, 41));
  EXPECT_CL(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_SUGGESTED_TIME_QBX, 42));
  {
    // Until an option is set, runs leave the system's scheduling alone.
    zvec_host::CallRecorder untouched;
    EXPECT_CL(runGroup(mQueue, group));
    EXPECT_THAT(untouched.take(), Not(Contains(AnyOf(StartsWith("setThreads"), "activate()"))));
  }
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 9));

  zvec_host::CallRecorder calls;
  const Failure refusedActivation(zvec_host::kQosStep, 2);
  EXPECT_EQ(runGroup(mQueue, group), CL_INVALID_VALUE);
  calls.take();
  EXPECT_CL(runGroup(mQueue, group));
  const std::vector<std::string> sent = calls.take();
  EXPECT_THAT(sent, Contains(EndsWith(", 0, 100)")));
  EXPECT_THAT(sent, Contains(EndsWith(", 10, 7)")));
  EXPECT_THAT(sent, Contains(EndsWith(", 1, 41)")));
  EXPECT_THAT(sent, Contains(EndsWith(", 2, 42)")));
  // A lone instance uses no TCM, and shares its VLM context with nobody.
  EXPECT_THAT(sent, Contains(EndsWith(", 3, 0)")));
  EXPECT_THAT(sent, Contains(EndsWith(", 5, 0)")));
  EXPECT_THAT(sent, Contains("activate()"));
}

TEST_F(Groups, AreCreatedAndFilledOnlyWithValidParts) {
  const auto creation = [&](cl_context context, const char* name, cl_bitfield flags) {
    const cl_batch_group_desc_qbx desc{flags};
    cl_int err = CL_SUCCESS;
    const Group group(clCreateBatchGroupQBX(context, name, &desc, &err));
    return err;
  };
  EXPECT_CL(creation(mContext, "g", CL_BATCH_GROUP_RESERVED_FLAG_QBX));
  EXPECT_EQ(creation(mContext, "g", 1), CL_INVALID_VALUE);
  EXPECT_EQ(creation(mContext, nullptr, 0), CL_INVALID_VALUE);
  EXPECT_EQ(creation(nullptr, "g", 0), CL_INVALID_CONTEXT);
  EXPECT_EQ(creation(nullptr, nullptr, 1), CL_INVALID_CONTEXT);

  const Batch batch = copier(mIn, mOut), recording = makeBatch(mContext);
  const Group group = makeGroup(mContext);
  const Instance foreign = addBatch(makeGroup(mContext), batch);
  const Event user = makeUserEvent(mContext);
  const cl_batch_group_event_qbx events[] = {foreign, reinterpret_cast<cl_batch_group_event_qbx>(user.get())};
  EXPECT_EQ(clAddBatchToBatchGroupQBX(nullptr, batch, 0, nullptr, nullptr), CL_INVALID_BATCH_GROUP_OBJECT_QBX);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, nullptr, 0, nullptr, nullptr), CL_INVALID_BATCH_OBJECT_QBX);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, nullptr, 1, nullptr, nullptr), CL_INVALID_BATCH_OBJECT_QBX);
  cl_batch_group_event_qbx untouched = nullptr;
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, recording, 0, nullptr, &untouched), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, batch, 1, nullptr, nullptr), CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, batch, 0, events, nullptr), CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, batch, 1, events, nullptr), CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, batch, 2, events, nullptr), CL_INVALID_EVENT);
  for (const auto event : events) EXPECT_EQ(setInstanceArg(group, event, kIn, mIn.get()), CL_INVALID_EVENT);

  // The queue is looked up before the group or batch.
  EXPECT_EQ(clEnqueueBatchGroupQBX(nullptr, nullptr, 0, nullptr, nullptr), CL_INVALID_COMMAND_QUEUE);
  EXPECT_EQ(clEnqueueBatchQBX(nullptr, nullptr, 0, nullptr, nullptr), CL_INVALID_COMMAND_QUEUE);
  EXPECT_EQ(clEnqueueBatchQBX(mQueue, nullptr, 0, nullptr, nullptr), CL_INVALID_BATCH_OBJECT_QBX);
  const cl_int notAGroup[] = {
      clEnqueueBatchGroupQBX(mQueue, nullptr, 0, nullptr, nullptr),
      clFinalizeBatchGroupQBX(nullptr),
      clSetBatchGroupArgDoneQBX(nullptr),
      setInstanceArg(nullptr, foreign, kIn, mIn.get()),
      clSetBatchGroupPropertyQBX(nullptr, CL_BATCH_GROUP_PRIORITY_QBX, 1),
      clRetainBatchGroupQBX(nullptr),
      clReleaseBatchGroupQBX(nullptr),
  };
  EXPECT_THAT(notAGroup, testing::Each(CL_INVALID_BATCH_GROUP_OBJECT_QBX));
  // None of that added an instance.
  EXPECT_EQ(clFinalizeBatchGroupQBX(group), CL_INVALID_SCHEDULER_QBX);
}

// A group event stands for its instance alone: it answers the event queries, and takes only group-event properties.
TEST_F(Groups, NameTheirInstancesByEventsOfTheirOwnKind) {
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, copier(mIn, mOut));
  ASSERT_CL(clRetainBatchGroupEventQBX(instance));
  const Instance secondReference(instance.get());
  const auto asBatchEvent = [](cl_batch_group_event_qbx event) { return reinterpret_cast<cl_batch_event_qbx>(event); };
  EXPECT_EQ(query<cl_uint>(clGetBatchEventInfoQBX, asBatchEvent(instance), CL_EVENT_REFERENCE_COUNT), 2u);
  EXPECT_EQ(query<cl_context>(clGetBatchEventInfoQBX, asBatchEvent(instance), CL_EVENT_CONTEXT), mContext);

  Batch recording = makeBatch(mContext);
  const BatchEvent command = recordCopy(recording, mIn, mOut, kSize);
  const auto notAGroupEvent = reinterpret_cast<cl_batch_group_event_qbx>(command.get());
  EXPECT_EQ(clSetBatchGroupEventPropertyQBX(notAGroupEvent, CL_BATCH_BOOST_VALUE_QBX, 1), CL_INVALID_EVENT);
  EXPECT_EQ(clSetBatchGroupEventPropertyQBX(nullptr, CL_BATCH_BOOST_VALUE_QBX, 1), CL_INVALID_EVENT);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, finalized(std::move(recording)), 1, &notAGroupEvent, nullptr),
            CL_INVALID_EVENT);
  EXPECT_CL(clSetBatchGroupEventPropertyQBX(instance, CL_BATCH_EXPECTED_TIME_QBX, 1));
}

TEST_F(Groups, AllowEachCallOnlyInItsStatus) {
  const Batch batch = copier(mIn, mOut);
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, batch);
  EXPECT_CL(clAddBatchToBatchGroupQBX(group, batch, 0, nullptr, nullptr));
  constexpr cl_uint kUndeclared = 9;
  const auto expectNotReady = [&] {
    EXPECT_EQ(setInstanceArg(group, instance, kIn, mIn.get()), CL_INVALID_BATCH_GROUP_OBJECT_QBX);
    EXPECT_EQ(setInstanceArg(group, instance, kUndeclared, mIn.get()), CL_INVALID_BATCH_GROUP_OBJECT_QBX);
    EXPECT_EQ(clSetBatchGroupArgDoneQBX(group), CL_INVALID_SCHEDULER_QBX);
    EXPECT_EQ(runGroup(mQueue, group), CL_INVALID_SCHEDULER_QBX);
  };
  expectNotReady();
  // Checks of the arguments come before the status.
  EXPECT_EQ(runGroup(makeQueue(makeContext()), group), CL_INVALID_CONTEXT);
  EXPECT_EQ(clEnqueueBatchGroupQBX(mQueue, group, 1, nullptr, nullptr), CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(clEnqueueBatchGroupQBX(makeQueue(makeContext()), group, 1, nullptr, nullptr), CL_INVALID_CONTEXT);
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  EXPECT_EQ(setInstanceArg(group, instance, kUndeclared, mIn.get()), CL_INVALID_BATCH_ARG_INDEX_QBX);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, batch, 0, nullptr, nullptr), CL_INVALID_BATCH_GROUP_OBJECT_QBX);
  EXPECT_EQ(clAddBatchToBatchGroupQBX(group, makeBatch(mContext), 0, nullptr, nullptr), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(runGroup(makeQueue(makeContext()), group), CL_INVALID_CONTEXT);
  EXPECT_EQ(clEnqueueBatchGroupQBX(mQueue, group, 1, nullptr, nullptr), CL_INVALID_EVENT_WAIT_LIST);

  const Queue queue = makeQueue(mContext, kOutOfOrder);
  {
    const Group blocker = finalizedGroupOf({batch});
    const Gate gate(zvec_host::kRunStep);
    Event held;
    ASSERT_CL(clEnqueueBatchGroupQBX(queue, blocker, 0, nullptr, held.out()));
    const cl_event after = held;
    ASSERT_CL(clEnqueueBatchGroupQBX(queue, group, 1, &after, nullptr));
    expectNotReady();
  }
  ASSERT_CL(clFinish(queue));
  EXPECT_CL(runGroup(mQueue, group));

  EXPECT_EQ(clFinalizeBatchGroupQBX(group), CL_INVALID_SCHEDULER_QBX);
  expectNotReady();
}

TEST_F(Groups, WorkAgainAfterAnyFailure) {
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, adder(mIn, mOut, 0));
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  const zvec_host::LogCapture quiet;

  // More failed runs than the context has device commands.
  for (int i = 0; i < 60; ++i) {
    const Failure failure(zvec_host::kRunStep);
    ASSERT_EQ(runGroup(mQueue, group), CL_ENGINE_FAILURE_QBX);
  }
  // Every allocation of a run with a new argument, in turn.
  for (int32_t nth = 1;; ++nth) {
    ASSERT_CL(setInstanceArg(group, instance, kAmount, nth));
    {
      const Failure failure(zvec_host::kAllocationStep, nth);
      const cl_int result = runGroup(mQueue, group);
      ASSERT_EQ(result != CL_SUCCESS, failure.happened());
      if (result == CL_SUCCESS) break;
    }
    ASSERT_CL(runGroup(mQueue, group));
    ASSERT_EQ(read(mOut), all(1 + nth));
  }
}

// A replacement that the copies do not fit is refused before anything runs, and leaves the group as it was.
TEST_F(Groups, RefuseAReplacementThatIsTooShortBeforeTheRun) {
  const Group group = makeGroup(mContext);
  const Instance instance = addBatch(group, copier(mIn, mOut));
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  const Buffer shorter = buffer(kSize - 1);
  for (const cl_mem replacement : {shorter.get(), cl_mem{}}) {
    ASSERT_CL(setInstanceArg(group, instance, kOut, replacement));
    EXPECT_EQ(clSetBatchGroupArgDoneQBX(group), CL_INVALID_COPY_RANGE_QBX);
    EXPECT_EQ(runGroup(mQueue, group), CL_INVALID_COPY_RANGE_QBX);
  }
  EXPECT_THAT(read(shorter), testing::Each(0));

  const Buffer enough = bufferOf(0);
  ASSERT_CL(setInstanceArg(group, instance, kOut, enough.get()));
  EXPECT_CL(clSetBatchGroupArgDoneQBX(group));
  ASSERT_CL(runGroup(mQueue, group));
  EXPECT_EQ(read(enough), all(1));
}

// The group keeps its batch, and a queued run its group, after the application has released them.
TEST_F(Groups, RunAfterTheApplicationHasLetGoOfThem) {
  Batch batch = adder(mIn, mOut, 2);
  Group group = finalizedGroupOf({batch});
  batch.reset();
  const Queue queue = makeQueue(mContext, kOutOfOrder);
  const Event start = makeUserEvent(mContext);
  const cl_event wait = start;
  Event run;
  ASSERT_CL(clEnqueueBatchGroupQBX(queue, group, 1, &wait, run.out()));
  group.reset();
  ASSERT_CL(clSetUserEventStatus(start, CL_COMPLETE));
  EXPECT_CL(finalStatusOf(run));
  EXPECT_EQ(read(mOut), all(3));
}

TEST_F(Groups, FailTheRunWhateverAKernelThrows) {
  const Kernel thrower = makeKernel(mContext, {.name = "thrower"}, [](KernelCall&, const Offsets&) { throw 1; });
  Batch batch = makeBatch(mContext);
  recordLaunch(batch, thrower);
  const zvec_host::LogCapture quiet;
  EXPECT_EQ(runGroup(mQueue, finalizedGroupOf({finalized(std::move(batch))})), CL_ENGINE_FAILURE_QBX);
}

TEST_F(Groups, RunCpuBatchesInOrderButNotBesideEngineWork) {
  const Batch whole = cpuFiller(mOut, 5, kSize), start = cpuFiller(mOut, 6, 1);
  const Group group = makeGroup(mContext);
  const Instance last = addBatch(group, start, {addBatch(group, whole)});
  ASSERT_CL(clFinalizeBatchGroupQBX(group));
  ASSERT_CL(runGroup(mQueue, group));
  Bytes expected = all(5);
  expected[0] = 6;
  EXPECT_EQ(read(mOut), expected);

  ASSERT_CL(setInstanceArg(group, last, 0, mIn.get()));
  EXPECT_EQ(runGroup(mQueue, group), CL_INVALID_SCHEDULER_QBX);

  const zvec_host::LogCapture log;
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {copier(mIn, mOut), whole})), CL_INVALID_SCHEDULER_QBX);
  EXPECT_TRUE(log.contains("runs on the CPU, and cannot share a group with engine work"));
}

TEST_F(Groups, SeeHostPointerDataAsItIsAtEachRun) {
  Bytes in = all(1), out = all(0);
  const cl_mem_flags flags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;
  const Group group = finalizedGroupOf(
      {adder(makeBuffer(mContext, kSize, flags, in.data()), makeBuffer(mContext, kSize, flags, out.data()), 1)});
  for (const uint8_t value : {10, 20}) {
    std::fill(in.begin(), in.end(), value);
    ASSERT_CL(runGroup(mQueue, group));
    EXPECT_EQ(in, all(value));
    EXPECT_EQ(out, all(value + 1));
  }
}

TEST_F(Groups, LeaveTheDeviceAloneWhenItIsBypassed) {
  const zvec_host::ScopedSetting bypass(ConfigKey::kBypassEngine, kBypassDeviceCommand);
  EXPECT_CL(runGroup(mQueue, finalizedGroupOf({adder(mIn, mOut, 1)})));
  EXPECT_EQ(read(mOut), all(0));
}

}  // namespace
}  // namespace zvec_test
