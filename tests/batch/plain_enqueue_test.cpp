// The plain launches, copies and fills, which travel in implicit batches.
#include <array>
#include <numeric>
#include <set>

#include "support/batches.h"
#include "support/fresh_process.h"
#include "support/held_command.h"
#include "support/kernels.h"

namespace zvec_test {
namespace {

using namespace zvec_host;
using testing::ElementsAre;
using Sizes = std::vector<size_t>;

const size_t* orNull(const Sizes& sizes) { return sizes.empty() ? nullptr : sizes.data(); }

cl_command_type typeOf(cl_event event) { return query<cl_command_type>(clGetEventInfo, event, CL_EVENT_COMMAND_TYPE); }

class PlainEnqueueTest : public QueueTest {
 protected:
  // A kernel that notes its geometry and the ids of its work-items.
  Kernel makeWitness(KernelDescription description = {.name = "witness"},
                     Toolchain toolchain = Toolchain::kKernelLanguage) {
    return makeKernel(mContext, description, toolchain, [this](KernelCall& call, const Offsets&) {
      mGeometry = call.geometry;
      call.forEachItem([&](const WorkId& id) { mItems.insert(id); });
    });
  }

  cl_int launch(cl_kernel kernel, cl_uint workDim, const Sizes& offset, const Sizes& global, const Sizes& local) {
    return clEnqueueNDRangeKernel(mQueue, kernel, workDim, orNull(offset), orNull(global), orNull(local), 0, nullptr,
                                  nullptr);
  }

  LaunchGeometry mGeometry{};
  std::multiset<WorkId> mItems;
};

TEST_F(PlainEnqueueTest, EveryWorkItemRunsOnce) {
  std::multiset<WorkId> expected;
  for (uint64_t i = 0; i < 4 * 6 * 2; ++i) expected.insert({10 + i % 4, 20 + i / 4 % 6, 65533 + i / 24});

  for (const Toolchain toolchain : kToolchains) {
    mItems.clear();
    ASSERT_CL(launch(makeWitness({.name = "witness"}, toolchain), 3, {10, 20, 65533}, {4, 6, 2}, {2, 3, 1}));
    ASSERT_CL(clFinish(mQueue));
    EXPECT_EQ(mItems, expected);
    EXPECT_EQ(mGeometry.workDim, 3u);
    EXPECT_THAT(mGeometry.groupCount, ElementsAre(2, 2, 2));
  }
}

TEST_F(PlainEnqueueTest, AMissingLocalSizeIsHalvedUntilItDivides) {
  const Kernel kernel = makeWitness();
  for (const auto& [global, local] : {std::pair<size_t, size_t>{100, 4}, {97, 1}, {48, 48}, {128, 64}}) {
    ASSERT_CL(launch(kernel, 2, {}, {global, 3}, {}));
    ASSERT_CL(clFinish(mQueue));
    EXPECT_THAT(mGeometry.localSize, ElementsAre(local, 1, 1));
  }
}

TEST_F(PlainEnqueueTest, TasksAndGroupCountsHaveTheirOwnSizes) {
  const Kernel kernel = makeWitness();
  Event event;
  ASSERT_CL(clEnqueueTask(mQueue, kernel, 0, nullptr, event.out()));
  ASSERT_CL(finalStatusOf(event));
  EXPECT_EQ(typeOf(event), CL_COMMAND_NDRANGE_KERNEL);
  EXPECT_EQ(mItems.size(), 1u);

  const size_t groups = 3;
  ASSERT_CL(ciEnqueueNDRangeKernelQBX(mQueue, kernel, 7, &groups, 0, nullptr, nullptr));
  ASSERT_CL(clFinish(mQueue));
  EXPECT_THAT(mGeometry.globalSize, ElementsAre(192, 1, 1));
  EXPECT_THAT(mGeometry.localSize, ElementsAre(64, 1, 1));

  const size_t wrapsToOneGroup = (size_t{1} << 58) + 1;
  for (const size_t* count : {&wrapsToOneGroup, static_cast<const size_t*>(nullptr)}) {
    EXPECT_EQ(ciEnqueueNDRangeKernelQBX(mQueue, kernel, 1, count, 0, nullptr, nullptr), CL_INVALID_GLOBAL_WORK_SIZE);
    EXPECT_EQ(ciBatchNDRangeKernelQBX(makeBatch(mContext), kernel, 1, count, 0, nullptr, nullptr, nullptr),
              CL_INVALID_GLOBAL_WORK_SIZE);
  }
}

TEST_F(PlainEnqueueTest, RangesAreCheckedAgainstTheLimits) {
  const struct {
    cl_uint workDim;
    Sizes offset, global, local;
    cl_int expected;
  } kCases[] = {
      {0, {}, {8}, {}, CL_INVALID_VALUE},
      {4, {}, {8, 1, 1, 1}, {}, CL_INVALID_VALUE},
      {1, {}, {}, {}, CL_INVALID_GLOBAL_WORK_SIZE},
      {2, {}, {8, 0}, {}, CL_INVALID_GLOBAL_WORK_SIZE},
      {1, {}, {65535}, {5}, CL_SUCCESS},
      {1, {}, {65536}, {}, CL_INVALID_GLOBAL_WORK_SIZE},
      {3, {}, {1, 1, 65535}, {1, 1, 5}, CL_SUCCESS},
      {3, {}, {1, 1, 65536}, {}, CL_INVALID_GLOBAL_WORK_SIZE},
      {1, {65528}, {8}, {}, CL_INVALID_GLOBAL_OFFSET},
      {1, {SIZE_MAX}, {8}, {}, CL_INVALID_GLOBAL_OFFSET},
      {1, {}, {8}, {0}, CL_INVALID_WORK_GROUP_SIZE},
      {1, {}, {8}, {3}, CL_INVALID_WORK_GROUP_SIZE},
      {1, {}, {128}, {128}, CL_INVALID_WORK_ITEM_SIZE},
      {2, {}, {16, 8}, {16, 8}, CL_INVALID_WORK_GROUP_SIZE},
  };
  const Kernel kernel = makeWitness();
  for (const auto& row : kCases) {
    EXPECT_EQ(launch(kernel, row.workDim, row.offset, row.global, row.local), row.expected) << "row " << &row - kCases;
  }
  ASSERT_CL(clFinish(mQueue));
  mItems.clear();

  const Kernel demanding = makeWitness({.name = "demanding", .workGroupSize{4, 2, 1}});
  EXPECT_EQ(launch(demanding, 2, {}, {8, 8}, {4, 4}), CL_INVALID_WORK_GROUP_SIZE);
  ASSERT_CL(launch(demanding, 2, {}, {8, 8}, {4, 2}));
  ASSERT_CL(clFinish(mQueue));
  EXPECT_EQ(mItems.size(), 64u);
}

TEST_F(PlainEnqueueTest, BadLaunchesAreRefused) {
  const Kernel kernel = makeWitness({.name = "witness", .parameters = {fastGlobal("tile")}});
  const size_t one = 1;
  const auto withSuffix = [&](size_t length) {
    return clEnqueueNDRangeKernelWithSuffixQBX(mQueue, kernel, 1, nullptr, &one, nullptr, 0, nullptr, nullptr,
                                               std::string(length, 's').c_str());
  };
  EXPECT_EQ(clEnqueueTask(bogus<cl_command_queue>(), kernel, 0, nullptr, nullptr), CL_INVALID_COMMAND_QUEUE);
  EXPECT_EQ(clEnqueueTask(mQueue, bogus<cl_kernel>(), 0, nullptr, nullptr), CL_INVALID_KERNEL);
  EXPECT_EQ(clEnqueueTask(makeQueue(makeContext()), kernel, 0, nullptr, nullptr), CL_INVALID_CONTEXT);
  EXPECT_EQ(withSuffix(1), CL_INVALID_KERNEL_ARGS) << "an argument is not set";
  setArgs(kernel, buffer(128, kInL1));
  EXPECT_EQ(withSuffix(1), CL_INVALID_KERNEL_ARGS) << "only a batch can use fast global memory";
  setArgs(kernel, cl_mem{});
  EXPECT_EQ(clEnqueueTask(mQueue, kernel, 1, nullptr, nullptr), CL_INVALID_EVENT_WAIT_LIST);
  EXPECT_EQ(withSuffix(128), CL_INVALID_VALUE);

  ASSERT_CL(withSuffix(127));
  ASSERT_CL(clFinish(mQueue));
  EXPECT_EQ(mItems.size(), 1u);
}

TEST_F(PlainEnqueueTest, ALaunchKeepsTheArgumentsOfItsEnqueue) {
  const Queue queue = makeQueue(mContext, kOutOfOrder);
  Kernel store = makeKernel(
      mContext, {.name = "store", .parameters = {global("out"), value<uint8_t>("byte")}},
      [](KernelCall& call, const Offsets& at) { call.buffer<uint8_t>(at[0], 1)[0] = call.arg<uint8_t>(at[1]); });
  const Buffer first = buffer(1), second = buffer(1);
  HeldCommand start(mContext, queue);
  const cl_event wait = start.event();

  setArgs(store, first, uint8_t{1});
  ASSERT_CL(clEnqueueTask(queue, store, 1, &wait, nullptr));
  setArgs(store, second, uint8_t{2});
  ASSERT_CL(clEnqueueTask(queue, store, 1, &wait, nullptr));
  store.reset();
  EXPECT_EQ(read(first), Bytes{0});

  start.letGo();
  ASSERT_CL(clFinish(queue));
  EXPECT_EQ(read(first), Bytes{1});
  EXPECT_EQ(read(second), Bytes{2});
}

TEST_F(PlainEnqueueTest, CopiesAndFillsRunOnTheEdmaOrTheCpu) {
  Bytes counting(16);
  std::iota(counting.begin(), counting.end(), 0);
  Bytes host(16);

  // A buffer over a host pointer sends each of them to the CPU.
  for (const bool onCpu : {false, true}) {
    const Buffer src = bufferWith(counting);
    const Buffer dst = onCpu ? makeBuffer(mContext, host.size(), CL_MEM_USE_HOST_PTR, host.data()) : buffer(16);
    const std::array<uint8_t, 4> pattern{91, 92, 93, 94};
    const size_t srcOrigin[] = {1, 1, 0}, dstOrigin[] = {0, 6, 0}, region[] = {2, 2, 1};
    Event fill, copy, rect;
    ASSERT_CL(clEnqueueFillBuffer(mQueue, dst, &pattern, sizeof pattern, 4, 8, 0, nullptr, fill.out()));
    ASSERT_CL(clEnqueueCopyBuffer(mQueue, src, dst, 13, 1, 3, 0, nullptr, copy.out()));
    ASSERT_CL(
        clEnqueueCopyBufferRect(mQueue, src, dst, srcOrigin, dstOrigin, region, 4, 0, 2, 0, 0, nullptr, rect.out()));

    EXPECT_EQ(read(dst), (Bytes{0, 13, 14, 15, 91, 92, 93, 94, 91, 92, 93, 94, 5, 6, 9, 10}));
    EXPECT_EQ(typeOf(fill), CL_COMMAND_FILL_BUFFER);
    EXPECT_EQ(typeOf(copy), CL_COMMAND_COPY_BUFFER);
    EXPECT_EQ(typeOf(rect), CL_COMMAND_COPY_BUFFER_RECT);
  }
}

TEST_F(PlainEnqueueTest, BadCopiesAreRefused) {
  const Buffer dram = buffer(128);
  for (const cl_mem_flags onChip : {kInL1, kInTcm}) {
    const LogCapture log;
    EXPECT_EQ(clEnqueueCopyBuffer(mQueue, dram, buffer(128, onChip), 0, 0, 128, 0, nullptr, nullptr),
              CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(countOf(log.text(), "cl_event *): rtBatchCopyCmd/rtBatchEvent ctor failed!\n"), 1u);
  }
  EXPECT_EQ(clEnqueueCopyBuffer(nullptr, dram, buffer(128), 0, 0, 128, 0, nullptr, nullptr), CL_INVALID_COMMAND_QUEUE);
  EXPECT_EQ(clEnqueueCopyBufferFlipQBX(mQueue, nullptr, 0, nullptr, nullptr), CL_INVALID_VALUE);

  // The range of an image operation is first checked by the batch.
  const size_t zero[] = {0, 0, 0, 0}, region[] = {64, 1, 1, 1};
  const Buffer dst = buffer(64);
  const auto flipFrom = [&](size_t x) {
    const size_t origin[] = {x, 0, 0, 0};
    cl_copy_buffer_flip_desc_qbx desc{
        CL_COPY_CMD_DESC_FLIP_QBX, CL_DMA_EDMA, CL_FLIP_HORIZONTAL_QBX, 1, 2, {dram, origin, region, zero},
        {dst, zero, region, zero}};
    return clEnqueueCopyBufferFlipQBX(mQueue, &desc, 0, nullptr, nullptr);
  };
  EXPECT_CL(flipFrom(64));
  EXPECT_EQ(flipFrom(65), CL_INVALID_COPY_RANGE_QBX);
  EXPECT_EQ(flipFrom(SIZE_MAX - 10), CL_INVALID_COPY_RANGE_QBX);
}

// The fixture checks that nothing is left behind. A failed block of a pool names its pool.
TEST_F(PlainEnqueueTest, ALaunchFailsCleanlyAtEveryAllocation) {
  // Stops at the first launch that succeeds, or whose result is not the failed allocation's.
  const auto failuresOf = [&](const Kernel& kernel) {
    std::set<cl_int> codes;
    for (uint32_t nth = 1;; ++nth) {
      const Failure failure(kAllocationStep, nth);
      Event event;
      cl_int err = clEnqueueTask(mQueue, kernel, 0, nullptr, event.out());
      if (err == CL_SUCCESS) err = finalStatusOf(event);
      clFinish(mQueue);
      if ((err != CL_SUCCESS) != failure.happened()) {
        ADD_FAILURE() << "allocation " << nth
                      << (failure.happened() ? " failed, yet the launch succeeded"
                                             : " was not reached, yet the launch failed");
        return codes;
      }
      if (err == CL_SUCCESS) return codes;
      codes.insert(err);
    }
  };
  const Kernel constant =
      makeWitness({.name = "witness", .parameters = {global("data"), local("scratch")}, .constants{1, 2}});
  setArgs(constant, buffer(64), LocalMemory{64});
  const Kernel plain = makeWitness({.name = "plain", .parameters = {global("data")}});
  setArgs(plain, buffer(64));

  EXPECT_THAT(failuresOf(constant), testing::IsSupersetOf({CL_OUT_OF_CPOOL_RING_BUFFER_RESOURCES_QBX,
                                                           CL_OUT_OF_ARGTBL_RING_BUFFER_RESOURCES_QBX}));
  const std::set<cl_int> plainCodes = failuresOf(plain);
  EXPECT_THAT(plainCodes, testing::Contains(CL_OUT_OF_ARGTBL_RING_BUFFER_RESOURCES_QBX));
  EXPECT_THAT(plainCodes, testing::Not(testing::Contains(CL_OUT_OF_CPOOL_RING_BUFFER_RESOURCES_QBX)));
  EXPECT_EQ(mItems.size(), 2u);
  EXPECT_EQ(query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_ARG_TABLE_USED_QBX), 0u);
  EXPECT_EQ(query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_CONST_POOL_USED_QBX), 0u);
}

}  // namespace
}  // namespace zvec_test
