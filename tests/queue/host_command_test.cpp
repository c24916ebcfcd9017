// Reading, writing and mapping buffers through queues.
#include <array>
#include <functional>
#include <thread>

#include "support/buffers.h"
#include "support/held_command.h"
#include "support/shared_file.h"

namespace zvec_test {
namespace {

using Triple = std::array<size_t, 3>;

// One side of a rectangular copy.
struct Layout {
  // The x part of an origin counts bytes, the y part rows and the z part slices, so only y and z
  // are multiplied by a pitch.
  Triple origin{};
  size_t rowPitch = 0;
  size_t slicePitch = 0;

  // Turns a position inside the region into a byte offset on this side of the copy. A pitch of 0
  // means tightly packed, and the default slice builds on the row pitch in effect, not on the
  // region's width. With region {16, 4, 2} and no pitches, row is 16 and slice is 64, so the last
  // byte (15, 3, 1) lies at 15 + 48 + 64 = 127.
  size_t offsetOf(const Triple& region, size_t x, size_t y, size_t z) const {
    const size_t row = rowPitch != 0 ? rowPitch : region[0];
    const size_t slice = slicePitch != 0 ? slicePitch : row * region[1];
    return origin[0] + x + (origin[1] + y) * row + (origin[2] + z) * slice;
  }
};

// The arguments of any host command. As they stand they are valid for a buffer of 128 bytes.
struct Call {
  cl_command_queue queue;
  cl_mem buffer;
  void* ptr;
  size_t offset = 0;
  size_t size = 128;
  // 16 * 4 * 2 is 128 bytes, so by default the rectangular commands cover the same bytes as the
  // linear ones.
  Triple region{16, 4, 2};
  Layout inBuffer{};
  Layout onHost{};
  // With -1 all three arrays are passed. The swap to NULL happens in rect(), so the layouts
  // themselves stay intact.
  int nullArray = -1;  // 0 to 2: the buffer origin, the host origin or the region is passed as NULL
  cl_map_flags mapFlags = CL_MAP_READ;
  cl_uint numEvents = 0;
  const cl_event* waitList = nullptr;
  cl_event* event = nullptr;

  // Reads, writes and maps are blocking, so their host bytes can be checked as soon as the call
  // returns. Unmap, marker and barrier have no such flag and may still be pending then.
  cl_int read() { return clEnqueueReadBuffer(queue, buffer, CL_TRUE, offset, size, ptr, numEvents, waitList, event); }
  cl_int write() { return clEnqueueWriteBuffer(queue, buffer, CL_TRUE, offset, size, ptr, numEvents, waitList, event); }
  cl_int readRect() { return rect(clEnqueueReadBufferRect); }
  cl_int writeRect() { return rect(clEnqueueWriteBufferRect); }
  cl_int unmap() { return clEnqueueUnmapMemObject(queue, buffer, ptr, numEvents, waitList, event); }
  cl_int marker() { return clEnqueueMarkerWithWaitList(queue, numEvents, waitList, event); }
  cl_int barrier() { return clEnqueueBarrierWithWaitList(queue, numEvents, waitList, event); }

  // Leaves the mapped address in `ptr`.
  cl_int map() {
    cl_int err = CL_SUCCESS;
    // The result replaces whatever `ptr` held, so a following unmap() on the same Call gives back
    // this mapping. A failed map leaves NULL there.
    ptr = clEnqueueMapBuffer(queue, buffer, CL_TRUE, mapFlags, offset, size, numEvents, waitList, event, &err);
    EXPECT_EQ(ptr != nullptr, err == CL_SUCCESS);
    return err;
  }

  // A template because the two entry points differ in type: a read takes a void pointer and a
  // write a pointer to const void.
  template <typename Enqueue>
  cl_int rect(Enqueue enqueue) {
    std::array<const size_t*, 3> arrays{inBuffer.origin.data(), onHost.origin.data(), region.data()};
    if (nullArray >= 0) arrays[nullArray] = nullptr;
    return enqueue(queue, buffer, CL_TRUE, arrays[0], arrays[1], arrays[2], inBuffer.rowPitch, inBuffer.slicePitch,
                   onHost.rowPitch, onHost.slicePitch, ptr, numEvents, waitList, event);
  }
};

// Applies random commands to a view of a buffer and to the bytes that model it.
class ModelRun {
 public:
  static constexpr size_t kViewSize = 1024;

  // Draws one set of arguments that every command accepts, so a failure always points at the
  // command and not at its input. `view` must have at least kViewSize bytes, and `model` must
  // point at the model's byte for the first byte of the view.
  ModelRun(Random& random, cl_command_queue queue, cl_mem view, uint8_t* model)
      : mRandom(random), mModel(model), mHost(random.bytes(kViewSize)), mCall{queue, view, mHost.data()} {
    mCall.offset = random.between(0, kViewSize);
    // The size is limited by what the offset leaves over: at offset 1000 no more than 24 bytes are
    // asked for.
    mCall.size = random.between(0, kViewSize - mCall.offset);
    // The region has to be set before the layouts, because randomLayout() derives its pitches from
    // it. No dimension is 0, which forEachByte() needs for its divisions.
    mCall.region = {random.between(1, 12), random.between(1, 4), random.between(1, 3)};
    mCall.inBuffer = randomLayout();
    mCall.onHost = randomLayout();
  }

  void runOne() {
    // All five steps take their arguments from the same mCall, and each one uses only the fields
    // its command needs.
    constexpr std::array kSteps{&ModelRun::read, &ModelRun::write, &ModelRun::readRect, &ModelRun::writeRect,
                                &ModelRun::map};
    (this->*mRandom.pick(kSteps))();
  }

 private:
  // The limits keep each layout inside kViewSize. At worst the region is {12, 4, 3}, the origin
  // {7, 2, 2}, the row pitch 19 and the slice pitch 87, so the last byte is at 7 + 11 + 5 * 19 + 4
  // * 87 = 461.
  Layout randomLayout() {
    Layout layout{{mRandom.below(8), mRandom.below(3), mRandom.below(3)}};
    if (!mRandom.oneIn(3)) layout.rowPitch = mCall.region[0] + mRandom.below(8);
    // The row pitch is at most region[0] + 7, so a slice is never shorter than its rows and no two
    // positions of the region share a byte. The pitch need not be a multiple of the row pitch.
    if (!mRandom.oneIn(3)) layout.slicePitch = (mCall.region[0] + 8) * mCall.region[1] + mRandom.below(8);
    return layout;
  }

  // Visits the region in the order x, y, z and hands over the offsets of the same byte on both
  // sides. For region {4, 3, 2}, i = 17 gives x = 17 % 4 = 1, y = 4 % 3 = 1 and z = 4 / 3 = 1.
  void forEachByte(const std::function<void(size_t inBuffer, size_t onHost)>& visit) const {
    const Triple& region = mCall.region;
    for (size_t i = 0; i < region[0] * region[1] * region[2]; ++i) {
      const size_t x = i % region[0], y = i / region[0] % region[1], z = i / region[0] / region[1];
      visit(mCall.inBuffer.offsetOf(region, x, y, z), mCall.onHost.offsetOf(region, x, y, z));
    }
  }

  void read() {
    // Starting from the present host bytes makes the comparison cover those outside the range too,
    // which the read must leave alone.
    Bytes expected = mHost;
    std::copy_n(mModel + mCall.offset, mCall.size, expected.begin());
    ASSERT_CL(mCall.read());
    ASSERT_EQ(mHost, expected);
  }

  // Nothing is compared here. A wrong write shows in a later read or in the test's own comparison
  // with the model.
  void write() {
    std::copy_n(mHost.begin(), mCall.size, mModel + mCall.offset);
    ASSERT_CL(mCall.write());
  }

  void readRect() {
    Bytes expected = mHost;
    // The host side goes through at() and is checked against kViewSize, while the model is a bare
    // pointer that relies on the limits in randomLayout().
    forEachByte([&](size_t inBuffer, size_t onHost) { expected.at(onHost) = mModel[inBuffer]; });
    ASSERT_CL(mCall.readRect());
    ASSERT_EQ(mHost, expected);
  }

  void writeRect() {
    forEachByte([&](size_t inBuffer, size_t onHost) { mModel[inBuffer] = mHost.at(onHost); });
    ASSERT_CL(mCall.writeRect());
  }

  void map() {
    // Both flags are needed, since the mapped bytes are first compared with the model and then
    // overwritten.
    mCall.mapFlags = CL_MAP_READ | CL_MAP_WRITE;
    ASSERT_CL(mCall.map());
    // From here on mCall.ptr is the mapped address and no longer mHost, which is harmless because
    // a ModelRun is used for a single step.
    auto* mapped = static_cast<uint8_t*>(mCall.ptr);
    ASSERT_TRUE(std::equal(mapped, mapped + mCall.size, mModel + mCall.offset));
    std::copy_n(mHost.begin(), mCall.size, mapped);
    std::copy_n(mHost.begin(), mCall.size, mModel + mCall.offset);
    // The new bytes count as the buffer's content only once they are unmapped, so this must come
    // after the copy into the mapping.
    ASSERT_CL(mCall.unmap());
  }

  Random& mRandom;
  uint8_t* const mModel;
  // mCall keeps a pointer into these bytes, so mHost must be declared before mCall and must not be
  // resized.
  Bytes mHost;
  Call mCall;
};

using HostCommandTest = QueueTest;

// Three overlapping views of one buffer are driven through an in-order and an out-of-order queue.
// A byte written through one view has to show up in the others, since they share a single model.
TEST_F(HostCommandTest, RandomCommandsMatchAByteArray) {
  constexpr size_t kSize = ModelRun::kViewSize + 100;
  // The view at 100 ends exactly at kSize, 100 + 1024 = 1124. The origin 37 is odd on purpose,
  // hence the flag that bypasses the alignment check below.
  constexpr size_t kOrigins[] = {0, 37, 100};
  const Queue outOfOrder = makeQueue(mContext, kOutOfOrder);
  const cl_command_queue queues[] = {mQueue, outOfOrder};
  const cl_mem_flags kinds[] = {CL_MEM_HIGH_ADDR_QBX, CL_MEM_COPY_HOST_PTR, CL_MEM_USE_HOST_PTR, CL_IMPORT_DMA_BUF_QBX};
  for (const cl_mem_flags kind : kinds) {
    // Seeding with the kind makes each run repeat the same commands.
    Random random(kind);
    const bool plain = kind == CL_MEM_HIGH_ADDR_QBX, imported = kind == CL_IMPORT_DMA_BUF_QBX;
    // A plain buffer is given no initial data, so the test expects it to read as zeros.
    Bytes model = plain ? Bytes(kSize) : random.bytes(kSize);
    Bytes host = model;
    SharedFile file(model);
    // An import takes its source from the file, while the other kinds take the bytes in `host`.
    // Both start equal to the model.
    void* const source = imported ? static_cast<void*>(file.fd()) : host.data();
    std::vector<Buffer> views;
    views.push_back(makeBuffer(mContext, kSize, kind, plain ? nullptr : source));
    for (const size_t origin : {kOrigins[1], kOrigins[2]}) {
      views.push_back(makeSubBuffer(views[0], origin, ModelRun::kViewSize, CL_MEM_BYPASS_ALIGN_CHECK_QBX));
    }

    for (int step = 0; step < 400; ++step) {
      const size_t view = random.below(views.size());
      // The assertions inside a step only leave that step, so this wrapper is what ends the test
      // at the first mismatch.
      ASSERT_NO_FATAL_FAILURE(ModelRun(random, random.pick(queues), views[view], &model[kOrigins[view]]).runOne());
      // Memory the application shares with the buffer is compared whole after each step, so stray
      // writes outside the view are caught at once.
      ASSERT_TRUE(kind != CL_MEM_USE_HOST_PTR || host == model);
      ASSERT_TRUE(!imported || file.contents() == model);
    }
    // For the plain and the copied kind this is the only look at the whole buffer, including the
    // bytes past kViewSize.
    EXPECT_EQ(read(views[0]), model);
  }
}

TEST_F(HostCommandTest, RefusedCommandChangesNothing) {
  using Commands = std::vector<cl_int (Call::*)()>;
  // The lists overlap, because a row of the table names the group of commands that its fault
  // concerns.
  const Commands ranges{&Call::read, &Call::write, &Call::map}, rects{&Call::readRect, &Call::writeRect};
  const Commands reads{&Call::read, &Call::readRect, &Call::map}, writes{&Call::write, &Call::writeRect};
  const Commands copies{&Call::read, &Call::write, &Call::readRect, &Call::writeRect};
  const Commands onBuffer{&Call::read, &Call::write, &Call::readRect, &Call::writeRect, &Call::map, &Call::unmap};
  Commands all = onBuffer;
  // Marker and barrier take no buffer, so they only join the rows about the queue or the wait
  // list.
  all.insert(all.end(), {&Call::marker, &Call::barrier});

  // The buffer lies in `memory`, so that one pointer suits every command.
  const Bytes contents = Random(1).bytes(256);
  Bytes memory = contents;
  // The buffer covers memory[64] to memory[191]. The default pointer &memory[128] is therefore
  // inside it, as unmap needs, and still has 128 bytes of `memory` after it for the copies.
  const Buffer valid = makeBuffer(mContext, 128, CL_MEM_USE_HOST_PTR, &memory[64]);
  const Buffer noRead = buffer(128, CL_MEM_HOST_WRITE_ONLY), noWrite = buffer(128, CL_MEM_HOST_READ_ONLY);
  const Buffer onChip = buffer(128, CL_MEM_ALLOC_ON_NXU_TCM_QBX);
  const Context otherContext = makeContext();
  const Queue otherQueue = makeQueue(otherContext);
  const Event failedOwner = makeUserEvent(mContext), foreignOwner = makeUserEvent(otherContext);
  const Event doneOwner = makeUserEvent(mContext);
  const cl_event failed = failedOwner, foreign = foreignOwner, invalid = bogus<cl_event>(), done = doneOwner;
  ASSERT_CL(clSetUserEventStatus(failed, -1));
  ASSERT_CL(clSetUserEventStatus(foreign, -1));  // the context is checked first
  ASSERT_CL(clSetUserEventStatus(done, CL_COMPLETE));
  // The completed event passes, then the failed one decides the result before the foreign one is
  // looked at. In the reverse order CL_INVALID_CONTEXT would be expected.
  const cl_event firstFailureCounts[] = {done, failed, foreign, done};
  // A product with this value wraps to 0 in 64 bits when the other factor is even. As row origin
  // times a row of 16, or as slice pitch times z = 2, it would look like offset 0 if overflow went
  // unnoticed.
  constexpr size_t kHalfRange = size_t{1} << 63;

  // Each row breaks a valid Call and names the code that must come back. Rows with two faults pin
  // down which check comes first: a foreign queue together with offset 1 gives CL_INVALID_VALUE,
  // so the range is checked before the context, but a foreign queue with a write-only buffer gives
  // CL_INVALID_CONTEXT, so the context precedes the access flags.
  const struct {
    cl_int expected;
    Commands commands;
    // Several values are picked to slip through careless arithmetic. Offset 2 plus size SIZE_MAX
    // wraps to 1, an offset of 1 << 32 becomes 0 in 32 bits, and a slice origin of SIZE_MAX plus z
    // = 1 wraps to 0.
    std::function<void(Call&)> change;
  } cases[] = {
      {CL_INVALID_COMMAND_QUEUE, all, [](Call& c) { c.queue = nullptr, c.buffer = nullptr; }},
      {CL_INVALID_MEM_OBJECT, onBuffer, [](Call& c) { c.buffer = reinterpret_cast<cl_mem>(c.queue); }},
      {CL_INVALID_CONTEXT, onBuffer, [&](Call& c) { c.queue = otherQueue; }},
      {CL_INVALID_CONTEXT, {&Call::read, &Call::map}, [&](Call& c) { c.queue = otherQueue, c.buffer = noRead; }},
      {CL_INVALID_CONTEXT, ranges, [&](Call& c) { c.queue = otherQueue, c.buffer = onChip; }},
      {CL_INVALID_VALUE, ranges, [&](Call& c) { c.queue = otherQueue, c.offset = 1; }},
      {CL_INVALID_VALUE, rects, [&](Call& c) { c.queue = otherQueue, c.inBuffer.origin[0] = 1; }},
      {CL_INVALID_VALUE, copies, [&](Call& c) { c.ptr = nullptr, c.queue = otherQueue; }},
      {CL_INVALID_VALUE, ranges, [](Call& c) { c.offset = 1; }},
      {CL_INVALID_VALUE, ranges, [](Call& c) { c.offset = 2, c.size = SIZE_MAX; }},
      {CL_INVALID_VALUE, ranges, [](Call& c) { c.offset = size_t{1} << 32; }},
      {CL_INVALID_OPERATION, reads, [&](Call& c) { c.buffer = noRead; }},
      {CL_INVALID_OPERATION, writes, [&](Call& c) { c.buffer = noWrite; }},
      {CL_INVALID_OPERATION, {&Call::map}, [&](Call& c) { c.buffer = noWrite, c.mapFlags = CL_MAP_WRITE; }},
      {CL_INVALID_OPERATION,
       {&Call::map},
       [&](Call& c) { c.buffer = noWrite, c.mapFlags = CL_MAP_WRITE_INVALIDATE_REGION; }},
      {CL_INVALID_OPERATION, ranges, [&](Call& c) { c.buffer = onChip, c.mapFlags = 0; }},
      {CL_INVALID_SCHEDULER_QBX, {&Call::unmap}, [&](Call& c) { c.buffer = onChip; }},
      {CL_INVALID_VALUE, {&Call::unmap}, [&](Call& c) { c.ptr = &memory[63]; }},
      {CL_INVALID_VALUE, {&Call::unmap}, [&](Call& c) { c.ptr = &memory[64 + 129]; }},
      {CL_INVALID_VALUE, {&Call::unmap}, [&](Call& c) { c.ptr = &memory[63], c.queue = otherQueue; }},
      {CL_INVALID_VALUE, {&Call::unmap}, [&](Call& c) { c.ptr = nullptr, c.buffer = onChip; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.nullArray = 0; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.nullArray = 1; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.nullArray = 2; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.region[0] = 0; }},
      {CL_INVALID_VALUE, {&Call::readRect}, [&](Call& c) { c.region[2] = 0, c.buffer = noRead; }},
      {CL_INVALID_OPERATION, {&Call::writeRect}, [&](Call& c) { c.region[2] = 0, c.buffer = noWrite; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.rowPitch = 15; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.onHost.rowPitch = 15; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.slicePitch = 40; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.onHost.slicePitch = 40; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.origin[0] = 1; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.origin[0] = SIZE_MAX; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.origin[1] = kHalfRange; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.inBuffer.origin[2] = SIZE_MAX; }},
      {CL_INVALID_VALUE, rects, [](Call& c) { c.region[2] = 3, c.inBuffer.slicePitch = kHalfRange; }},
      {CL_INVALID_EVENT_WAIT_LIST, all, [](Call& c) { c.numEvents = 2; }},
      {CL_INVALID_EVENT_WAIT_LIST, all, [&](Call& c) { c.waitList = &failed; }},
      {CL_INVALID_EVENT_WAIT_LIST, all, [&](Call& c) { c.numEvents = 1, c.waitList = &invalid; }},
      {CL_INVALID_CONTEXT, all, [&](Call& c) { c.numEvents = 1, c.waitList = &foreign; }},
      {CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, all, [&](Call& c) { c.numEvents = 1, c.waitList = &failed; }},
      {CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, all,
       [&](Call& c) { c.numEvents = 4, c.waitList = firstFailureCounts; }},
  };
  for (const auto& c : cases) {
    for (const auto& command : c.commands) {
      cl_event event = nullptr;
      // A fresh Call for each command keeps one change from leaking into the next.
      Call call{.queue = mQueue, .buffer = valid, .ptr = &memory[128], .event = &event};
      c.change(call);
      EXPECT_EQ((call.*command)(), c.expected) << "row " << &c - cases << ", command " << &command - &c.commands[0];
      // A refused command must not hand out an event, as the caller would not know to release it.
      EXPECT_EQ(event, nullptr);
    }
  }
  // Waits for anything that was wrongly enqueued, so that its effect would be visible in the two
  // checks below.
  EXPECT_CL(clFinish(mQueue));
  EXPECT_EQ(memory, contents);
  EXPECT_EQ(query<cl_uint>(clGetMemObjectInfo, valid, CL_MEM_MAP_COUNT), 0u);
}

TEST_F(HostCommandTest, EventNamesItsCommand) {
  // The order matters: map leaves its address in call.ptr and unmap needs it, while the four
  // copies before them still use `host`.
  const std::pair<cl_int (Call::*)(), cl_command_type> cases[] = {
      {&Call::read, CL_COMMAND_READ_BUFFER},
      {&Call::write, CL_COMMAND_WRITE_BUFFER},
      {&Call::readRect, CL_COMMAND_READ_BUFFER_RECT},
      {&Call::writeRect, CL_COMMAND_WRITE_BUFFER_RECT},
      {&Call::map, CL_COMMAND_MAP_BUFFER},
      {&Call::unmap, CL_COMMAND_UNMAP_MEM_OBJECT},
      {&Call::marker, CL_COMMAND_MARKER},
      {&Call::barrier, CL_COMMAND_BARRIER},
  };
  const Buffer target = buffer(128);
  Bytes host(128);
  Call call{mQueue, target, host.data()};
  // A slice pitch of 48 is three rows of 16 where the region has four. The same region with 40,
  // which is no whole number of rows, is refused in RefusedCommandChangesNothing.
  call.onHost.slicePitch = 48;  // overlapping by a whole row is allowed
  for (const auto& [command, type] : cases) {
    Event event;
    call.event = event.out();
    ASSERT_CL((call.*command)());
    EXPECT_EQ(finalStatusOf(event), CL_COMPLETE);
    EXPECT_EQ(query<cl_command_type>(clGetEventInfo, event, CL_EVENT_COMMAND_TYPE), type);
    EXPECT_EQ(query<cl_command_queue>(clGetEventInfo, event, CL_EVENT_COMMAND_QUEUE), mQueue.get());
    EXPECT_EQ(query<cl_context>(clGetEventInfo, event, CL_EVENT_CONTEXT), mContext.get());
    ASSERT_CL(clRetainEvent(event));
    // One reference is the Event's own and one comes from the retain, so a finished command must
    // have dropped whatever it held.
    EXPECT_EQ(query<cl_uint>(clGetEventInfo, event, CL_EVENT_REFERENCE_COUNT), 2u);
    EXPECT_CL(clReleaseEvent(event));
  }
}

// A map needs host read for CL_MAP_READ and host write for either write flag, and nothing for any other bit.
TEST_F(HostCommandTest, MapNeedsOnlyTheAccessItsFlagsName) {
  const struct {
    cl_mem_flags hostAccess;
    cl_map_flags mapFlags;
  } cases[] = {
      {CL_MEM_HOST_WRITE_ONLY, CL_MAP_WRITE},
      {CL_MEM_HOST_WRITE_ONLY, CL_MAP_WRITE_INVALIDATE_REGION},
      {CL_MEM_HOST_READ_ONLY, CL_MAP_READ},
      {CL_MEM_HOST_NO_ACCESS, cl_map_flags{1} << 3},  // a bit of no meaning to a map
      {CL_MEM_HOST_NO_ACCESS, 0},
  };
  for (const auto& c : cases) {
    const Buffer target = buffer(128, c.hostAccess);
    Call call{.queue = mQueue, .buffer = target, .ptr = nullptr, .mapFlags = c.mapFlags};
    EXPECT_CL(call.map()) << "row " << &c - cases;
    // Works on the address that map() has just left in call.ptr.
    EXPECT_CL(call.unmap());
  }
}

TEST_F(HostCommandTest, MapCountFollowsTheCommandsAndStopsAtZero) {
  const Buffer target = buffer(128);
  // Unmap does not block, so the queue has to drain before the count is read.
  const auto mapCount = [&] {
    EXPECT_CL(clFinish(mQueue));
    return query<cl_uint>(clGetMemObjectInfo, target, CL_MEM_MAP_COUNT);
  };
  // Offset 128 with size 0 sits exactly at the end, which is in range. map() also checks that such
  // a mapping has a non-null address.
  Call emptyAtEnd{.queue = mQueue, .buffer = target, .ptr = nullptr, .offset = 128, .size = 0};
  ASSERT_CL(emptyAtEnd.map());
  ASSERT_CL(emptyAtEnd.map());
  EXPECT_EQ(mapCount(), 2u);
  // The third unmap is accepted too, and the count must stay at 0 instead of wrapping around.
  for (const cl_uint expected : {1, 0, 0}) {
    ASSERT_CL(emptyAtEnd.unmap());
    EXPECT_EQ(mapCount(), expected);
  }
}

// A buffer of size 0 is accepted, so it must also take the commands that touch none of its bytes.
TEST_F(HostCommandTest, EmptyBufferTakesEmptyCommands) {
  // One byte, so that data() gives a real pointer even though the buffer has no bytes.
  Bytes host(1);
  for (const cl_mem_flags kind : {CL_MEM_READ_WRITE, CL_MEM_USE_HOST_PTR, CL_MEM_COPY_HOST_PTR}) {
    SCOPED_TRACE(kind);
    const Buffer empty = makeBuffer(mContext, 0, kind, kind == CL_MEM_READ_WRITE ? nullptr : host.data());
    Call call{.queue = mQueue, .buffer = empty, .ptr = host.data(), .size = 0};
    EXPECT_CL(call.write());
    EXPECT_CL(call.read());
    EXPECT_CL(call.map());
    EXPECT_CL(call.unmap());
    EXPECT_CL(clFinish(mQueue));
    EXPECT_EQ(query<cl_uint>(clGetMemObjectInfo, empty, CL_MEM_MAP_COUNT), 0u);
    // One byte past an empty buffer is out of range, which shows that size 0 is not taken to mean
    // unlimited.
    call.size = 1;
    EXPECT_EQ(call.read(), CL_INVALID_VALUE);
  }
}

TEST_F(HostCommandTest, MapThatCannotAllocateLeavesTheQueueAsItWas) {
  const Buffer target = buffer(128);
  // Occupies the in-order queue, so the map below has to fail without waiting for its turn;
  // otherwise it would block the only thread that can let the held command go.
  HeldCommand held(mContext, mQueue);
  {
    // The failure is limited to this block, so the marker that follows can allocate.
    const zvec_host::Failure failure(zvec_host::kAllocationStep);
    EXPECT_EQ((Call{mQueue, target, nullptr}.map()), CL_OUT_OF_RESOURCES);
  }
  // The enqueue blocks until the held command is done, hence the second thread. Its check shows
  // that the refused map has not disturbed the queue's order.
  std::thread next([&] {
    EXPECT_CL(clEnqueueMarkerWithWaitList(mQueue, 0, nullptr, nullptr));
    EXPECT_EQ(statusOf(held.event()), CL_COMPLETE);
  });
  held.letGo();
  next.join();
}

// A buffer over the application's memory gets memory of its own only when the map's command runs, so it is the command
// that fails here, and a blocking call has waited for it.
TEST_F(HostCommandTest, BlockingMapReportsTheFailureOfItsCommand) {
  Bytes host(128);
  const Buffer target = makeBuffer(mContext, host.size(), CL_MEM_USE_HOST_PTR, host.data());
  const zvec_host::Failure failure(zvec_host::kAllocationStep);
  Event event;
  cl_int err = CL_SUCCESS;
  // An event is handed out even though the call fails. The call reports that its command failed,
  // and the event holds the reason.
  EXPECT_EQ(clEnqueueMapBuffer(mQueue, target, CL_TRUE, CL_MAP_READ, 0, 1, 0, nullptr, event.out(), &err), nullptr);
  EXPECT_EQ(err, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
  EXPECT_EQ(statusOf(event), CL_OUT_OF_RESOURCES);
}

// Writes to separate parts of one host allocation run among reads of the whole buffer. A command
// that put back more than its own bytes would restore old content over a neighbour's write.
TEST_F(HostCommandTest, ConcurrentCommandsOnOneHostPointerKeepEachOthersBytes) {
  constexpr size_t kParts = 256, kPartSize = 1024;
  const Bytes expected = Random(1).bytes(kParts * kPartSize);
  Bytes host(expected.size()), scratch(expected.size());
  const Buffer whole = makeBuffer(mContext, host.size(), CL_MEM_USE_HOST_PTR, host.data());
  const Queue queue = makeQueue(mContext, kOutOfOrder);
  const Triple zero{}, region{kPartSize, 1, 1};
  // `part` is released at the end of each round while its write may still be pending, so the
  // command has to keep the memory object alive. `expected` and `scratch` must last until
  // clFinish.
  for (size_t at = 0; at < host.size(); at += kPartSize) {
    const Buffer part = makeSubBuffer(whole, at, kPartSize);
    // Even parts use the linear commands and odd ones the rectangular commands, so both kinds
    // overlap in time.
    if (at / kPartSize % 2 == 0) {
      ASSERT_CL(clEnqueueWriteBuffer(queue, part, CL_FALSE, 0, kPartSize, &expected[at], 0, nullptr, nullptr));
      // What lands in `scratch` depends on timing and is not compared. The reads only serve as
      // traffic.
      ASSERT_CL(clEnqueueReadBuffer(queue, whole, CL_FALSE, 0, 1, &scratch[at], 0, nullptr, nullptr));
    } else {
      ASSERT_CL(clEnqueueWriteBufferRect(queue, part, CL_FALSE, zero.data(), zero.data(), region.data(), 0, 0, 0, 0,
                                         &expected[at], 0, nullptr, nullptr));
      ASSERT_CL(clEnqueueReadBufferRect(queue, whole, CL_FALSE, zero.data(), zero.data(), region.data(), 0, 0, 0, 0,
                                        &scratch[at], 0, nullptr, nullptr));
    }
  }
  ASSERT_CL(clFinish(queue));
  EXPECT_TRUE(host == expected);
}

}  // namespace
}  // namespace zvec_test
