// Creating batches and recording into them; their events, queries and properties.
#include <thread>

#include "support/batches.h"
#include "support/fresh_process.h"
#include "support/kernels.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

class RecordTest : public BatchTest {
 protected:
  cl_int copy(cl_batch_qbx batch, const BatchEvents& after = {}, const char* name = nullptr,
              cl_batch_event_qbx* event = nullptr) {
    return clBatchCopyBufferQBX(batch, mSrc, mDst, 0, 0, 16, after.size(), after.empty() ? nullptr : after.data(),
                                event, name);
  }
  cl_int launch(cl_kernel kernel, const char* name = nullptr) {
    const size_t groups = 1;
    return ciBatchNDRangeKernelQBX(mBatch, kernel, 1, &groups, 0, nullptr, nullptr, name);
  }
  cl_uint commandCount() { return query<cl_uint>(clGetBatchInfoQBX, mBatch, CL_BATCH_NUM_COMMANDS_QBX); }

  const Buffer mSrc = bufferWith(Bytes(16, 1));
  const Buffer mDst = buffer(16);
};

TEST_F(RecordTest, Creation) {
  const auto create = [](cl_context context, cl_device_id device, const char* name, cl_batch_flags_qbx flags) {
    const cl_batch_desc_qbx desc{flags};
    cl_int err = CL_SUCCESS;
    const Batch batch(clCreateBatchQBX(context, device, name, &desc, &err));
    EXPECT_EQ(batch == nullptr, err != CL_SUCCESS);
    return err;
  };
  EXPECT_CL(create(mContext, mDevice, "all", 0x2000087));
  EXPECT_EQ(create(nullptr, mDevice, "b", 0), CL_INVALID_CONTEXT);
  EXPECT_EQ(create(mContext, nullptr, "b", 0), CL_INVALID_DEVICE);
  EXPECT_EQ(create(mContext, mDevice, nullptr, 0), CL_INVALID_VALUE);
  // The context is looked up first, then the device, and only then are the name and the flags read.
  EXPECT_EQ(create(nullptr, nullptr, nullptr, 8), CL_INVALID_CONTEXT);
  EXPECT_EQ(create(mContext, nullptr, nullptr, 8), CL_INVALID_DEVICE);
  for (const cl_batch_flags_qbx flags : {2ull, 8ull, 1ull << 32}) {
    EXPECT_EQ(create(mContext, mDevice, "b", flags), CL_INVALID_VALUE) << flags;
  }

  const Batch plain(clCreateBatchQBX(mContext, mDevice, "plain", nullptr, nullptr));
  EXPECT_EQ(query<cl_batch_flags_qbx>(clGetBatchInfoQBX, plain, CL_BATCH_FLAGS_QBX), 0u);
  EXPECT_EQ(clReleaseBatchQBX(reinterpret_cast<cl_batch_qbx>(mSrc.get())), CL_INVALID_BATCH_OBJECT_QBX);
}

TEST_F(RecordTest, Queries) {
  const Batch batch = makeBatch(mContext, CL_BATCH_OUT_OF_ORDER_EXEC_QBX, "named");
  ASSERT_CL(clRetainBatchQBX(batch));
  const Batch secondReference(batch.get());
  EXPECT_EQ(query<std::string>(clGetBatchInfoQBX, batch, CL_BATCH_NAME_QBX), "named");
  EXPECT_EQ(query<cl_context>(clGetBatchInfoQBX, batch, CL_BATCH_CONTEXT_QBX), mContext);
  EXPECT_EQ(query<cl_device_id>(clGetBatchInfoQBX, batch, CL_BATCH_DEVICE_QBX), mDevice);
  EXPECT_EQ(query<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_REFERENCE_COUNT_QBX), 2u);
  EXPECT_EQ(query<cl_ulong>(clGetBatchInfoQBX, batch, CL_BATCH_FLAGS_QBX), 1u);
  EXPECT_EQ(query<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_NUM_ARGS_QBX), 0u);
  for (const cl_batch_info_qbx param :
       {CL_BATCH_CPOOL_RINGBUF_SIZE_QBX, CL_BATCH_ARGTBL_RINGBUF_SIZE_QBX, CL_BATCH_PRIVATE_RINGBUF_SIZE_QBX}) {
    EXPECT_EQ(query<cl_uint>(clGetBatchInfoQBX, batch, param), 0u) << param;
  }
  for (const cl_batch_info_qbx param : {CL_BATCH_ARG_NAMES_QBX, CL_BATCH_ARG_IDS_QBX, CL_BATCH_PMUINFO_QBX, 0x2106}) {
    size_t size = 0;
    EXPECT_EQ(clGetBatchInfoQBX(batch, param, 0, nullptr, &size), CL_INVALID_VALUE) << param;
  }
}

TEST_F(RecordTest, PropertiesOutOfRangeAreRefused) {
  const struct {
    cl_batch_property_type type;
    cl_ulong largest;
  } kLimits[] = {{CL_BATCH_BOOST_VALUE_QBX, 100},
                 {CL_BATCH_PRIORITY_QBX, 31},
                 {CL_BATCH_POWERPOLICY_QBX, 3},
                 {CL_BATCH_SUBCMD_TYPE_QBX, 2}};
  for (const auto& [type, largest] : kLimits) {
    EXPECT_CL(clSetBatchPropertyQBX(mBatch, type, largest));
    EXPECT_EQ(clSetBatchPropertyQBX(mBatch, type, largest + 1), CL_INVALID_VALUE);
  }
  EXPECT_CL(clSetBatchPropertyQBX(mBatch, CL_BATCH_RESERVED_PROPERTY_QBX, 5));
  EXPECT_EQ(clSetBatchPropertyQBX(mBatch, 0x2224, 0), CL_INVALID_VALUE);

  ASSERT_CL(copy(mBatch));
  ASSERT_CL(finalize());
  EXPECT_EQ(clSetBatchPropertyQBX(mBatch, CL_BATCH_SUBCMD_TYPE_QBX, 0), CL_INVALID_VALUE);
  // Of the subcommand's parameters, only the boost has a limit.
  const std::pair<cl_batch_property_type, cl_ulong> kUnlimited[] = {{CL_BATCH_EXPECTED_TIME_QBX, 1001},
                                                                    {CL_BATCH_SUGGESTED_TIME_QBX, 1002},
                                                                    {CL_BATCH_AFFINITY_QBX, 9},
                                                                    {CL_BATCH_BANDWIDTH_QBX, 1010}};
  for (const auto& [type, value] : kUnlimited) EXPECT_CL(clSetBatchPropertyQBX(mBatch, type, value)) << type;

  zvec_host::CallRecorder calls;
  ASSERT_CL(run());
  const std::vector<std::string> sent = calls.take();
  for (const char* call : {"setCmdParam\\(0, 31\\)", "setCmdParam\\(5, 3\\)", "setParam\\([0-9]+, 0, 100\\)",
                           "setParam\\([0-9]+, 1, 1001\\)", "setParam\\([0-9]+, 2, 1002\\)",
                           "setParam\\([0-9]+, 4, 9\\)", "setParam\\([0-9]+, 10, 1010\\)"}) {
    EXPECT_THAT(sent, testing::Contains(MatchesRegex(call)));
  }
}

TEST_F(RecordTest, NamesAreUniqueAndShowInTheOrderOfTheSteps) {
  const Kernel kernel = makeKernel(mContext, {.name = "k"});
  ASSERT_CL(copy(mBatch));
  ASSERT_CL(launch(kernel));
  ASSERT_CL(copy(mBatch, {}, "mine"));
  ASSERT_CL(launch(kernel, "mine"));
  EXPECT_EQ(copy(mBatch, {}, "mine"), CL_INVALID_VALUE);
  EXPECT_EQ(copy(mBatch, {}, "k:mine"), CL_INVALID_VALUE);
  EXPECT_EQ(launch(kernel, "mine"), CL_INVALID_VALUE);
  EXPECT_EQ(copy(mBatch, {}, std::string(128, 'n').c_str()), CL_INVALID_VALUE);
  ASSERT_CL(finalize());

  EXPECT_THAT(
      queryNames(mBatch, CL_BATCH_COMMAND_NAMES_QBX),
      ElementsAre(MatchesRegex(":auto_copy_name_0:65535:[0-9]+"), MatchesRegex("k:auto_suffix_name_1:[0-9]+:[0-9]+"),
                  MatchesRegex(":mine:65535:[0-9]+"), MatchesRegex("k:mine:[0-9]+:[0-9]+")));
}

TEST_F(RecordTest, TheRectangleAndFillFormsPassTheirParametersOn) {
  const uint8_t pattern[] = {5, 6, 7, 8};
  const size_t srcOrigin[] = {0, 1, 0}, dstOrigin[] = {1, 0, 0}, region[] = {1, 2, 1};
  ASSERT_CL(clBatchFillBufferQBX(mBatch, mSrc, pattern, sizeof pattern, 4, 4, 0, nullptr, nullptr, nullptr));
  ASSERT_CL(clBatchCopyBufferRectQBX(mBatch, mSrc, mDst, srcOrigin, dstOrigin, region, 3, 0, 2, 0, 0, nullptr, nullptr,
                                     nullptr));
  ASSERT_CL(clBatchCopyBufferQBX(mBatch, mSrc, mDst, 7, 14, 2, 0, nullptr, nullptr, nullptr));
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  EXPECT_EQ(read(mDst), (Bytes{0, 1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1}));
}

TEST_F(RecordTest, ARefusedCommandLeavesNothingBehind) {
  const Context other = makeContext();
  const BatchEvent foreign = recordFill(makeBatch(other), makeBuffer(other, 4), 0, 4);
  const Batch foreignDone = makeBatch(other);
  const BatchEvent foreignFinalized = recordFill(foreignDone, makeBuffer(other, 4), 0, 4);
  ASSERT_CL(clFinalizeBatchQBX(foreignDone));
  const Batch done = makeBatch(mContext);
  const BatchEvent finalized = recordCopy(done, mSrc, mDst, 16);
  ASSERT_CL(clFinalizeBatchQBX(done));
  const Event user = makeUserEvent(mContext);

  EXPECT_EQ(copy(bogus<cl_batch_qbx>()), CL_INVALID_BATCH_OBJECT_QBX);
  EXPECT_EQ(clBatchCopyBufferQBX(mBatch, mSrc, mDst, 0, 0, 16, 1, nullptr, nullptr, nullptr),
            CL_INVALID_EVENT_WAIT_LIST);
  const cl_batch_event_qbx uncounted = finalized;
  EXPECT_EQ(clBatchCopyBufferQBX(mBatch, mSrc, mDst, 0, 0, 16, 0, &uncounted, nullptr, nullptr),
            CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(copy(mBatch, {foreign, nullptr}), CL_INVALID_EVENT);
  EXPECT_EQ(copy(mBatch, {reinterpret_cast<cl_batch_event_qbx>(user.get())}), CL_INVALID_EVENT);
  EXPECT_EQ(copy(mBatch, {foreign}), CL_INVALID_CONTEXT);
  EXPECT_EQ(copy(mBatch, {foreignFinalized}), CL_INVALID_CONTEXT);
  EXPECT_EQ(copy(mBatch, {finalized}), CL_INVALID_BATCH_OBJECT_QBX);
  EXPECT_EQ(launch(bogus<cl_kernel>()), CL_INVALID_KERNEL);
  EXPECT_EQ(launch(makeKernel(other, {.name = "foreign"})), CL_INVALID_CONTEXT);
  // A buffer of another context is refused in an image operation too.
  const Buffer foreignPixels = makeBuffer(other, 16);
  const size_t zero[] = {0, 0, 0, 0}, region[] = {16, 1, 1, 1};
  const cl_copy_buffer_flip_desc_qbx flip{
      CL_COPY_CMD_DESC_FLIP_QBX, CL_DMA_EDMA, CL_FLIP_HORIZONTAL_QBX, 1, 2, {foreignPixels, zero, region, zero},
      {mDst, zero, region, zero}};
  EXPECT_EQ(clBatchCopyBufferAdvanceQBX(mBatch, CL_COMMAND_COPY_BUFFER_FLIP_QBX, &flip, 0, nullptr, nullptr, nullptr),
            CL_INVALID_CONTEXT);
  EXPECT_EQ(clBatchCopyBufferAdvanceQBX(nullptr, CL_COMMAND_COPY_BUFFER, nullptr, 0, nullptr, nullptr, nullptr),
            CL_INVALID_VALUE);
  EXPECT_EQ(clBatchCopyBufferAdvanceQBX(mBatch, CL_COMMAND_MARKER, &mDevice, 0, nullptr, nullptr, nullptr),
            CL_INVALID_VALUE);

  // Had the batch kept this command's buffer, it would become an argument. A name in use has no message of its own:
  // the log says only that the command could not be built.
  ASSERT_CL(copy(mBatch, {}, "taken"));
  {
    const zvec_host::LogCapture log;
    EXPECT_EQ(clBatchCopyBufferQBX(mBatch, buffer(16, kBatchArgument), mDst, 0, 0, 16, 0, nullptr, nullptr, "taken"),
              CL_INVALID_VALUE);
    EXPECT_EQ(countOf(log.text(), "const char *): rtBatchCopyCmd/rtBatchEvent ctor failed!\n"), 1u);
  }
  ASSERT_CL(finalize());
  EXPECT_EQ(query<cl_uint>(clGetBatchInfoQBX, mBatch, CL_BATCH_NUM_ARGS_QBX), 0u);

  cl_batch_event_qbx event = nullptr;
  EXPECT_EQ(copy(mBatch, {}, nullptr, &event), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(event, nullptr);
  // A batch that no longer records still has the kernel and the wait list checked first.
  EXPECT_EQ(launch(bogus<cl_kernel>()), CL_INVALID_KERNEL);
  EXPECT_EQ(clBatchCopyBufferQBX(mBatch, mSrc, mDst, 0, 0, 16, 1, nullptr, nullptr, nullptr),
            CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(commandCount(), 1u);
}

TEST_F(RecordTest, Events) {
  const BatchEvent event = recordCopy(mBatch, mSrc, mDst, 16);
  ASSERT_CL(clRetainBatchEventQBX(event));
  const BatchEvent secondReference(event.get());
  EXPECT_EQ(query<cl_uint>(clGetBatchEventInfoQBX, event, CL_EVENT_REFERENCE_COUNT), 2u);
  EXPECT_EQ(query<cl_context>(clGetBatchEventInfoQBX, event, CL_EVENT_CONTEXT), mContext);
  const cl_event_info kRefused[] = {CL_EVENT_COMMAND_TYPE, CL_EVENT_WAIT_PROPERTY_QBX, CL_EVENT_WAKE_PROPERTY_QBX,
                                    CL_EVENT_DBGINFO_QBX, CL_EVENT_PMUINFO_QBX};
  for (const cl_event_info param : kRefused) {
    EXPECT_EQ(clGetBatchEventInfoQBX(event, param, 0, nullptr, nullptr), CL_INVALID_VALUE) << param;
  }
  const Event user = makeUserEvent(mContext);
  EXPECT_EQ(
      clGetBatchEventInfoQBX(reinterpret_cast<cl_batch_event_qbx>(user.get()), CL_EVENT_CONTEXT, 0, nullptr, nullptr),
      CL_INVALID_EVENT);

  cl_batch_event_qbx value = event;
  int anything = 0;
  const auto clear = [](cl_batch_qbx batch, cl_batch_event_qbx* event, void* data) {
    return clSetBatchEventPropertyQBX(nullptr, batch, event, CL_EVENT_CLEAR_SEMAPHORE_QBX, data);
  };
  EXPECT_EQ(clear(mBatch, nullptr, &anything), CL_INVALID_EVENT);
  cl_batch_event_qbx other = reinterpret_cast<cl_batch_event_qbx>(user.get());
  EXPECT_EQ(clear(mBatch, &other, &anything), CL_INVALID_EVENT);
  EXPECT_EQ(clear(nullptr, &value, &anything), CL_INVALID_BATCH_OBJECT_QBX);
  EXPECT_EQ(clear(nullptr, &other, &anything), CL_INVALID_EVENT);
  EXPECT_EQ(clear(makeBatch(mContext), &value, &anything), CL_INVALID_EVENT);
  EXPECT_EQ(clear(makeBatch(mContext), &value, nullptr), CL_INVALID_EVENT);
  EXPECT_EQ(clear(mBatch, &value, &anything), CL_INVALID_VALUE);
  // Clearing is not offered in either form, and a type that names nothing is refused the same way.
  for (const cl_event_property_type type : {cl_event_property_type{CL_EVENT_CLEAR_PROPERTY_QBX}, 0x7fffu}) {
    EXPECT_EQ(clSetBatchEventPropertyQBX(nullptr, mBatch, &value, type, &anything), CL_INVALID_VALUE) << type;
  }
  ASSERT_CL(finalize());
  EXPECT_EQ(clear(mBatch, &value, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clear(mBatch, &value, &anything), CL_INVALID_BATCH_OBJECT_QBX);
}

TEST_F(RecordTest, ThreadsTakeTurns) {
  constexpr size_t kThreads = 4, kEach = 100;
  const Buffer words = buffer(kThreads * kEach * sizeof(int));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = t * kEach; i < (t + 1) * kEach; ++i) {
        recordFill(mBatch, words, 0x07070707, sizeof(int), {.dstOffset = i * sizeof(int)});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  ASSERT_CL(finalize());
  ASSERT_CL(run());
  EXPECT_THAT(read(words), testing::Each(7));
}

}  // namespace
}  // namespace zvec_test
