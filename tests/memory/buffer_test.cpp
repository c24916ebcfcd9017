// Creating, querying and releasing buffers.
#include "support/buffers.h"
#include "support/callback_log.h"
#include "support/fresh_process.h"
#include "support/held_command.h"
#include "support/shared_file.h"

namespace zvec_test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr cl_mem_flags kL1 = CL_MEM_ALLOC_ON_ZVEC_L1_QBX;
constexpr cl_mem_flags kTcm = CL_MEM_ALLOC_ON_NXU_TCM_QBX;
constexpr cl_mem_flags kBinaryTcm = CL_MEM_BATCH_BINARY_USE_TCM_QBX;
// The table in the first test refuses this pair on ordinary and L1 buffers and accepts it on TCM.
constexpr cl_mem_flags kBothBatchFlags = CL_MEM_BATCH_INPUT_OUTPUT_QBX | CL_MEM_BATCH_MALLOC_ONLY_QBX;
constexpr size_t kSize = 256;

// The two helpers report only the error code. What they create is released before they return, so
// a table can run row after row without leftovers.
class BufferTest : public QueueTest {
 protected:
  // Both always use one name, so a refusal that kept it would fail the next call.
  cl_int tryCreate(cl_mem_flags flags, size_t size, void* hostPtr) {
    cl_int err = CL_SUCCESS;
    const Buffer made(clCreateBufferQBX(mContext, flags, size, hostPtr, &err, "tried"));
    // A handle must come back exactly when the call reports success.
    EXPECT_EQ(made != nullptr, err == CL_SUCCESS);
    return err;
  }

  static cl_int tryCreateSub(cl_mem parent, cl_mem_flags flags, const cl_buffer_region* region,
                             cl_buffer_create_type type = CL_BUFFER_CREATE_TYPE_REGION) {
    cl_int err = CL_SUCCESS;
    const Buffer made(clCreateSubBufferQBX(parent, flags, type, region, &err, "tried"));
    EXPECT_EQ(made != nullptr, err == CL_SUCCESS);
    return err;
  }

  // Serves as host memory of 256 zero bytes. Buffers made with CL_MEM_USE_HOST_PTR point into it,
  // so a test must not resize it while one lives.
  Bytes mHost = Bytes(kSize);
};

// The largest size accepted is 0xFFFFFFF0, and one more byte is refused. That row asks for a copy
// from a host block of only 256 bytes, so the refusal has to come before the copy. The size of
// 2^32 + 256 would pass as 256 if it were cut to 32 bits. Two alignment flags together give the
// memory mode error even beside a shared flag that is itself refused on an ordinary buffer.
TEST_F(BufferTest, CreationChecksFlagsSizeAndHostPointer) {
  int closedFd = -1;
  // Descriptor 0 is valid and must not be mistaken for a missing one. Creation does not touch the
  // file's contents, so it does not matter what is open there.
  int firstFd = 0;
  void* const host = mHost.data();
  // Rows that give only flags test them with a null host pointer and 256 bytes.
  const struct {
    cl_int expected;
    cl_mem_flags flags;
    void* hostPtr = nullptr;
    size_t size = kSize;
  } cases[] = {
      {CL_SUCCESS, 0, nullptr, 0},
      {CL_SUCCESS, CL_MEM_HIGH_ADDR_QBX | CL_MEM_ALIGN_128_QBX, nullptr, 0xFFFFFFF0},
      {CL_INVALID_BUFFER_SIZE, CL_MEM_COPY_HOST_PTR, host, 0xFFFFFFF1},
      {CL_INVALID_BUFFER_SIZE, kL1, nullptr, (size_t{1} << 32) + kSize},
      {CL_INVALID_VALUE, CL_MEM_READ_ONLY | CL_MEM_READ_WRITE},
      {CL_INVALID_VALUE, CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS},
      {CL_INVALID_VALUE, cl_mem_flags{1} << 41},
      {CL_INVALID_VALUE, CL_MEM_ATTR_SHARED_QBX},
      {CL_INVALID_VALUE, kBothBatchFlags},
      {CL_INVALID_VALUE, CL_MEM_ALIGN_64_QBX},
      {CL_INVALID_VALUE, CL_MEM_BYPASS_ALIGN_CHECK_QBX},
      {CL_INVALID_MEM_MODE_QBX, CL_MEM_ALIGN_2_QBX | CL_MEM_ALIGN_1024_QBX | CL_MEM_ATTR_SHARED_QBX},
      {CL_INVALID_MEM_MODE_QBX, CL_MEM_ALIGN_4_QBX | CL_MEM_BYPASS_ALIGN_CHECK_QBX},
      {CL_SUCCESS, CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR, host},
      {CL_INVALID_VALUE, CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR, host},
      {CL_INVALID_VALUE, CL_MEM_ALLOC_HOST_PTR | CL_IMPORT_DMA_BUF_QBX, host},
      {CL_INVALID_HOST_PTR, CL_MEM_USE_HOST_PTR},
      {CL_INVALID_HOST_PTR, CL_MEM_COPY_HOST_PTR},
      {CL_INVALID_HOST_PTR, CL_IMPORT_AHARDWARE_BUF_QBX},
      {CL_INVALID_HOST_PTR, CL_IMPORT_DMA_BUF_QBX, &closedFd},
      {CL_SUCCESS, CL_IMPORT_DMA_BUF_QBX, &firstFd},
      {CL_INVALID_HOST_PTR, CL_MEM_ALLOC_HOST_PTR, host},
      {CL_SUCCESS, kL1 | CL_MEM_ALIGN_512_QBX, host},
      {CL_INVALID_VALUE, kL1 | kTcm},
      {CL_INVALID_VALUE, kL1 | CL_MEM_USE_HOST_PTR, host},
      {CL_INVALID_VALUE, kL1 | kBothBatchFlags},
      {CL_SUCCESS, kTcm | kBothBatchFlags | CL_MEM_ATTR_SHARED_QBX},
      {CL_INVALID_VALUE, kTcm | kBinaryTcm},
      {CL_INVALID_VALUE, kTcm | CL_MEM_HOST_NO_ACCESS},
      {CL_INVALID_VALUE, kBinaryTcm | CL_MEM_ALIGN_256_QBX},
      {CL_SUCCESS, kBinaryTcm | CL_MEM_READ_ONLY},
  };
  for (const auto& c : cases) EXPECT_EQ(tryCreate(c.flags, c.size, c.hostPtr), c.expected) << "row " << &c - cases;
}

// In a parent of 256 bytes, 16 + 240 just fits and 16 + 241 does not. A size of SIZE_MAX - 15
// would wrap to 0 when added to 16, and an origin of 2^32 would become 0 in 32 bits, so both catch
// careless arithmetic. Conflicting alignment flags are reported ahead of the misaligned origin 3.
TEST_F(BufferTest, SubBufferIsCheckedAgainstItsParent) {
  const struct {
    cl_int expected;
    cl_mem_flags parentFlags;
    cl_mem_flags flags;
    // This default origin suits the usual alignment but not CL_MEM_ALIGN_32_QBX, which is what the
    // row without a region relies on.
    cl_buffer_region region = {16, 16};
  } cases[] = {
      {CL_SUCCESS, 0, 0, {16, kSize - 16}},
      {CL_INVALID_VALUE, 0, 0, {16, kSize - 15}},
      {CL_INVALID_VALUE, 0, 0, {16, SIZE_MAX - 15}},
      {CL_INVALID_VALUE, 0, 0, {size_t{1} << 32, 16}},
      {CL_INVALID_BUFFER_SIZE, 0, 0, {16, 0}},
      {CL_INVALID_VALUE, 0, 0, {kSize + 16, 0}},  // the bounds come before the size
      {CL_MISALIGNED_SUB_BUFFER_OFFSET, 0, 0, {8, 16}},
      {CL_MISALIGNED_SUB_BUFFER_OFFSET, kTcm, CL_MEM_ALIGN_32_QBX},
      {CL_SUCCESS, 0, CL_MEM_ALIGN_8_QBX, {8, 16}},
      {CL_SUCCESS, kL1, kL1 | CL_MEM_BYPASS_ALIGN_CHECK_QBX, {3, 16}},
      {CL_INVALID_MEM_MODE_QBX, 0, CL_MEM_ALIGN_4_QBX | CL_MEM_ALIGN_8_QBX, {3, 16}},
      {CL_SUCCESS, CL_MEM_READ_WRITE, CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY},
      {CL_INVALID_VALUE, CL_MEM_READ_ONLY, CL_MEM_READ_WRITE},
      {CL_INVALID_VALUE, 0, CL_MEM_READ_ONLY},
      {CL_INVALID_VALUE, CL_MEM_HOST_READ_ONLY, CL_MEM_HOST_WRITE_ONLY},
      {CL_INVALID_VALUE, 0, CL_MEM_USE_HOST_PTR},
      {CL_SUCCESS, CL_MEM_USE_HOST_PTR, CL_MEM_USE_HOST_PTR},
      {CL_INVALID_VALUE, CL_MEM_BATCH_INPUT_OUTPUT_QBX, CL_MEM_BATCH_MALLOC_ONLY_QBX},
      {CL_INVALID_VALUE, 0, kL1},
      {CL_INVALID_VALUE, kBinaryTcm, kTcm},
      {CL_INVALID_VALUE, kTcm, CL_MEM_ATTR_SHARED_QBX},
      {CL_SUCCESS, kBinaryTcm | CL_MEM_ATTR_SHARED_QBX, CL_MEM_ATTR_SHARED_QBX},
  };
  for (const auto& c : cases) {
    // Only a parent that uses host memory gets a pointer, because without that flag a pointer is
    // an error.
    const Buffer parent =
        makeBuffer(mContext, kSize, c.parentFlags, c.parentFlags & CL_MEM_USE_HOST_PTR ? mHost.data() : nullptr);
    EXPECT_EQ(tryCreateSub(parent, c.flags, &c.region), c.expected) << "row " << &c - cases;
  }

  const Buffer parent = buffer(kSize);
  const cl_buffer_region region{0, 16};
  EXPECT_EQ(tryCreateSub(parent, 0, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(tryCreateSub(parent, 0, &region, 0), CL_INVALID_VALUE);
  const Buffer sub = makeSubBuffer(parent, 0, 32);
  // A sub-buffer cannot be a parent. The next call also passes a null region and a wrong type, and
  // still expects this error, so the parent is checked first.
  EXPECT_EQ(tryCreateSub(sub, 0, &region), CL_INVALID_MEM_OBJECT);
  EXPECT_EQ(tryCreateSub(sub, 0, nullptr, 0), CL_INVALID_MEM_OBJECT);
}

TEST_F(BufferTest, ViolatedFlagGroupIsListedByName) {
  const zvec_host::LogCapture log;
  // The error code is left to the table above, as only the log matters in this test.
  tryCreate(CL_MEM_ALLOC_HOST_PTR | CL_IMPORT_DMA_BUF_QBX, kSize, nullptr);
  EXPECT_TRUE(log.contains("The following cl_mem_flags are mutual exclusive:\n"));
  // This flag was not passed. Its name shows that the whole group is listed, not just the flags
  // that clashed.
  EXPECT_TRUE(log.contains(": - CL_IMPORT_AHARDWARE_BUF_QBX\n"));
}

TEST_F(BufferTest, SubBufferDescribesItselfAndWhatItInherits) {
  constexpr cl_mem_flags kParentFlags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR | CL_MEM_HOST_READ_ONLY;
  const Buffer parent = makeBuffer(mContext, kSize, kParentFlags | CL_MEM_HIGH_ADDR_QBX, mHost.data());
  const Buffer sub = makeSubBuffer(parent, 32, 48, CL_MEM_READ_ONLY, "window");
  // Each wrapper gives back one reference, so the extra retain is matched by the second wrapper.
  // It is also why the count below is 2.
  ASSERT_CL(clRetainMemObject(sub));
  const Buffer secondReference(sub.get());

  // The sub-buffer's own access flag replaces the parent's, the host flags are inherited, and
  // CL_MEM_HIGH_ADDR_QBX is not passed on.
  EXPECT_EQ(query<cl_mem_flags>(clGetMemObjectInfo, sub, CL_MEM_FLAGS),
            CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR | CL_MEM_HOST_READ_ONLY);
  EXPECT_EQ(query<cl_mem_object_type>(clGetMemObjectInfo, sub, CL_MEM_TYPE), CL_MEM_OBJECT_BUFFER);
  EXPECT_EQ(query<size_t>(clGetMemObjectInfo, sub, CL_MEM_SIZE), 48u);
  EXPECT_EQ(query<size_t>(clGetMemObjectInfo, sub, CL_MEM_OFFSET), 32u);
  // The parent's pointer moved by the origin of 32.
  EXPECT_EQ(query<void*>(clGetMemObjectInfo, sub, CL_MEM_HOST_PTR), &mHost[32]);
  EXPECT_EQ(query<cl_uint>(clGetMemObjectInfo, sub, CL_MEM_REFERENCE_COUNT), 2u);
  EXPECT_EQ(query<cl_context>(clGetMemObjectInfo, sub, CL_MEM_CONTEXT), mContext.get());
  EXPECT_EQ(query<cl_mem>(clGetMemObjectInfo, sub, CL_MEM_ASSOCIATED_MEMOBJECT), parent.get());
  EXPECT_EQ(query<std::string>(clGetMemObjectInfo, sub, CL_MEM_NAME_QBX), "window");
  EXPECT_EQ(query<std::string>(clGetMemObjectInfo, parent, CL_MEM_NAME_QBX), "auto_buf_name_0");
  // Without host memory the answer stays null, and the origin of 16 must not be added to it.
  EXPECT_EQ(query<void*>(clGetMemObjectInfo, makeSubBuffer(buffer(kSize), 16, 16), CL_MEM_HOST_PTR), nullptr);
  const Buffer copied = makeBuffer(mContext, kSize, CL_MEM_COPY_HOST_PTR, mHost.data());
  // A buffer that only copied from the host still reports the pointer it was given, moved by the
  // origin.
  EXPECT_EQ(query<void*>(clGetMemObjectInfo, makeSubBuffer(copied, 16, 16), CL_MEM_HOST_PTR), &mHost[16]);
  for (const cl_mem_info unknown : {0x0, 0x2201}) {  // 0x2201 is known, but never answered
    EXPECT_EQ(clGetMemObjectInfo(sub, unknown, 0, nullptr, nullptr), CL_INVALID_VALUE) << unknown;
  }
  // An L1 buffer refuses this query with an error of its own instead of answering zero.
  EXPECT_EQ(clGetMemObjectInfo(buffer(kSize, kL1), CL_MEM_MAP_COUNT, 0, nullptr, nullptr), CL_INVALID_SCHEDULER_QBX);
}

// A name is free again once the handles are released, even while a queued command still keeps the
// memory alive. The destructor callbacks wait for that command.
TEST_F(BufferTest, NameGoesWithTheHandleAndCallbacksWithTheLastHolder) {
  CallbackLog callbacks(mContext);
  // This is the name that tryCreate() uses, so its calls below show whether the name is taken.
  Buffer parent = makeBuffer(mContext, kSize, 0, nullptr, "tried");
  Buffer sub = makeSubBuffer(parent, 0, kSize);
  callbacks.watch(parent, "older");
  callbacks.watch(parent, "newer");
  // The refused null callback must leave no trace in the order checked at the end.
  EXPECT_EQ(clSetMemObjectDestructorCallback(parent, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(tryCreate(0, kSize, nullptr), CL_INVALID_VALUE);

  const Queue queue = makeQueue(mContext, kOutOfOrder);
  HeldCommand held(mContext, queue);
  const cl_event wait = held.event();
  // The read cannot start before the held command ends, so it is the last holder of the sub-buffer
  // and, through it, of the parent.
  ASSERT_CL(clEnqueueReadBuffer(queue, sub, CL_FALSE, 0, kSize, mHost.data(), 1, &wait, nullptr));
  parent.reset();
  sub.reset();
  EXPECT_CL(tryCreate(0, kSize, nullptr));
  // Both handles are gone, but the pending read still holds the memory, so nothing may have been
  // called yet.
  EXPECT_THAT(callbacks.take(), IsEmpty());

  held.letGo();
  ASSERT_CL(clFinish(queue));
  // OpenCL calls destructor callbacks in the reverse order of their registration.
  EXPECT_THAT(callbacks.take(), ElementsAre("newer", "older"));
}

TEST_F(BufferTest, MemoryIsObtainedOnFirstUseAndAgainAfterAFailure) {
  const Bytes initial = Random(1).bytes(kSize);
  // A baseline is taken because other buffers may already own device memory.
  const size_t blocks = zvec_host::liveDramBlocks();
  mHost = initial;
  const Buffer copied = makeBuffer(mContext, kSize, CL_MEM_COPY_HOST_PTR, mHost.data());
  // Clearing the host bytes after creation proves that the buffer took its copy at once and does
  // not come back to them later.
  mHost.assign(kSize, 0);
  EXPECT_EQ(zvec_host::liveDramBlocks(), blocks);

  // The failure hits one allocation only, since the second read succeeds while this object is
  // still in scope.
  const zvec_host::Failure failure(zvec_host::kAllocationStep);
  Event event;
  // A blocking call reports just that its command failed. The cause is found in the status of the
  // event.
  EXPECT_EQ(clEnqueueReadBuffer(mQueue, copied, CL_TRUE, 0, kSize, mHost.data(), 0, nullptr, event.out()),
            CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
  EXPECT_EQ(statusOf(event), CL_OUT_OF_RESOURCES);
  // The second use tries the allocation again, and the initial contents have survived the failed
  // attempt.
  EXPECT_EQ(read(copied), initial);
  EXPECT_EQ(zvec_host::liveDramBlocks(), blocks + 1);
}

TEST_F(BufferTest, ImportOfAShortFileFailsOnFirstUse) {
  SharedFile file(mHost);
  // The file has 256 bytes and the buffer claims 257. Creation accepts that, and the first use
  // finds out.
  const Buffer imported = makeBuffer(mContext, kSize + 1, CL_IMPORT_DMA_BUF_QBX, file.fd());
  cl_int err = CL_SUCCESS;
  // Mapping a single byte fails although the file does contain that byte, since the import as a
  // whole is what fails.
  EXPECT_EQ(clEnqueueMapBuffer(mQueue, imported, CL_TRUE, CL_MAP_READ, 0, 1, 0, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, CL_OUT_OF_RESOURCES);
}

// The arguments pass unchanged, with a name logged as a text; a null name lets the library choose one.
TEST(BufferEntryTest, NameAndErrorCodeMayBeNull) {
  // The log setting is given to a process of its own, whose output comes back as the text to
  // search.
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogApiCalls}}, [] {
    const Context context = makeContext();
    const Buffer named(clCreateBufferQBX(context, CL_MEM_READ_WRITE, kSize, nullptr, nullptr, "frame"));
    const Buffer unnamed(clCreateBufferQBX(context, CL_MEM_READ_WRITE, kSize, nullptr, nullptr, nullptr));
    const Buffer plain(clCreateBuffer(context, CL_MEM_READ_WRITE, kSize, nullptr, nullptr));
    const cl_buffer_region region{16, 32};
    const Buffer sub(clCreateSubBufferQBX(named, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, nullptr, nullptr));
    ASSERT_TRUE(named && unnamed && plain && sub);
    // A buffer with a name uses up no number, so the two without one get 0 and 1.
    EXPECT_EQ(query<std::string>(clGetMemObjectInfo, unnamed, CL_MEM_NAME_QBX), "auto_buf_name_0");
    EXPECT_EQ(query<std::string>(clGetMemObjectInfo, plain, CL_MEM_NAME_QBX), "auto_buf_name_1");
    EXPECT_EQ(query<size_t>(clGetMemObjectInfo, sub, CL_MEM_OFFSET), 16u);

    const Queue queue = makeQueue(context);
    const auto map = [&](size_t offset) {
      return static_cast<uint8_t*>(
          clEnqueueMapBuffer(queue, named, CL_TRUE, CL_MAP_READ, offset, 8, 0, nullptr, nullptr, nullptr));
    };
    uint8_t* const start = map(0);
    ASSERT_NE(start, nullptr);
    // Two mappings of one buffer share a base address, so the one at offset 8 begins 8 bytes after
    // the first. Each is unmapped by its own pointer.
    EXPECT_EQ(map(8), start + 8);
    EXPECT_CL(clEnqueueUnmapMemObject(queue, named, start, 0, nullptr, nullptr));
    EXPECT_CL(clEnqueueUnmapMemObject(queue, named, start + 8, 0, nullptr, nullptr));
  });
  EXPECT_THAT(log, ContainsRegex(R"(clCreateBufferQBX\(0x[0-9a-f]+, 0x1, 256, \(nil\), \(nil\), frame\))"));
  // The type 0x1220 is CL_BUFFER_CREATE_TYPE_REGION. A null name prints as a null text, (null),
  // while null pointers print as (nil).
  EXPECT_THAT(log, ContainsRegex(R"(clCreateSubBufferQBX\(0x[0-9a-f]+, 0x0, 0x1220, 0x[0-9a-f]+, \(nil\), )"
                                 R"(\(null\)\))"));
  // Offset 8 and size 8 pick out the second of the two mappings.
  EXPECT_THAT(log, ContainsRegex(R"(clEnqueueMapBuffer\(0x[0-9a-f]+, 0x[0-9a-f]+, 1, 0x1, 8, 8, 0, \(nil\), )"
                                 R"(\(nil\), \(nil\)\))"));
}

TEST(BufferLeakTest, ExitReportsLeakedBuffers) {
  // The report is written when a process exits, so the leak has to happen in one that this test
  // can watch to its end.
  const std::string output = runInFreshProcess({}, [] {
    SharedFile file{Bytes(kSize)};
    const Context context = makeContext();
    // Taking the handle out of its wrapper means that nothing releases it.
    const cl_mem leaked = makeBuffer(context, kSize, CL_IMPORT_DMA_BUF_QBX, file.fd(), "frame").release();
    // Memory is obtained on first use, so without this read the import would not have taken place.
    readBuffer(makeQueue(context), leaked);
    const auto ignore = [](cl_mem, void*) {};
    EXPECT_CL(clSetMemObjectDestructorCallback(leaked, ignore, nullptr));
    // The parent's wrapper is a temporary and lets go at the end of the statement, which leaves
    // the sub-buffer as the leaked handle.
    makeSubBuffer(makeBuffer(context, kSize, kL1), 0, 16).release();
  });
  EXPECT_THAT(output, HasSubstr("(type is HDL_MEM)"));
  EXPECT_THAT(output, HasSubstr("(type is HDL_LOMRANGE)"));
  // The report names the buffer and its file descriptor, so that a leaked import can be traced to
  // its creator.
  EXPECT_THAT(output, HasSubstr("name(frame), fd("));
  EXPECT_THAT(output, HasSubstr("imported buffer leak!"));
}

}  // namespace
}  // namespace zvec_test
