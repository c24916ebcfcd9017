/*
 * Exercises a context's memory manager on sizes, contents, cache calls, refusals and pool growth.
 * The fixture takes the manager from its context, and the tests allocate through it directly. The
 * pool test also changes the growth step through the device's API and expects a pool it already
 * holds to follow.
 */
#include "memory/mem_manager.h"

#include <functional>

#include "core/context.h"
#include "core/error.h"
#include "support/api.h"

namespace zvec_test {
namespace {

using zvec_sys::memory::MemProperty;

class MemManager : public ContextTest {
 protected:
  // Initialised while the fixture is constructed, so mContext must be valid before SetUp runs.
  const rtMemManager& mManager = *rtContext::get(mContext)->memManager();
};

TEST_F(MemManager, RoundsTheSizeUpAndCopiesOnlyWhatWasAsked) {
  const std::string data(32, 'x');
  // The source holds 32 characters although 17 are asked for, so copying the rounded size would
  // put an 'x' where the last 15 bytes must be zero.
  const ZvecMem memory = mManager.memAlloc(17, "m", 128, MemProperty::kCached, data.data());
  EXPECT_EQ(std::string(static_cast<char*>(memory->getVA()), memory->getSize()),
            std::string(17, 'x') + std::string(15, '\0'));
}

TEST_F(MemManager, FlushesAndInvalidatesDeviceMemory) {
  const ZvecMem memory = mManager.memAlloc(64, "m", 128, MemProperty::kCached);
  // Starts after the allocation, so the exact list below holds only the two explicit calls.
  zvec_host::CallRecorder recorder;
  rtMemManager::memFlush(memory);
  rtMemManager::memInvalidate(memory);
  EXPECT_THAT(recorder.take(), testing::ElementsAre("flush(64)", "invalidate(64)"));
}

TEST_F(MemManager, ThrowsEveryRefusalAsOutOfResources) {
  // L1 memory of 64 bytes, which can be neither flushed nor invalidated here. A part of 64 bytes
  // at offset 1 would end at 65, one past its end.
  const ZvecMem view = mManager.l1Alloc(0, 64, "view");
  const std::pair<std::function<void()>, const char*> kCases[] = {
      {[&] { mManager.memAlloc(0xFFFFFFF1, "big", 128, MemProperty::kCached); },
       "allocate memory(name:big, size:4294967281, align:128, flag:1)"},
      {[&] { mManager.cmdBufAlloc(UINT32_MAX, "cmd", 0); }, "allocate cmdbuf(name:cmd, size:4294967295)"},
      {[&] { mManager.tcmAlloc(4 << 20, 1, "t"); }, "allocate tcm(name:t, size:1)"},
      {[&] { mManager.l1Alloc(1, 1 << 20, "l"); }, "allocate l1(size:1048576)"},
      {[&] { mManager.itcmAlloc(UINT32_MAX, 2); }, "allocate itcm(size:2)"},
      {[&] { mManager.subMemAlloc(view, 1, 64, "w"); }, "allocate sub memory(parent:Memory(name:view"},
      {[&] { rtMemManager::memFlush(view); }, "flush memory(ZvecMem:"},
      {[&] { rtMemManager::memInvalidate(view); }, "invalidate memory(ZvecMem:"},
  };
  for (const auto& [request, text] : kCases) {
    EXPECT_THAT(request, testing::Throws<rtException>(
                             testing::AllOf(testing::Property(&rtException::code, CL_OUT_OF_RESOURCES),
                                            testing::Property(&rtException::what, testing::HasSubstr(text)))));
  }
}

// A pool that exists already takes the growth step set last.
TEST_F(MemManager, PoolsGrowByTheLatestStep) {
  const rtDevice::MemPool& pool = mManager.getMemPool(rtMemPoolType::kConstPool);
  ASSERT_CL(clSetRingBufferSizeQBX(mDevice, CL_RING_BUF_CONST_POOL_QBX, 3 * 65536));
  const ZvecMem filling = pool->acquire(65536, 128, "filling"), beyond = pool->acquire(128, 128, "beyond");
  // Set before the assertion can leave the test, so a failed acquire does not leave the larger
  // step on the device.
  EXPECT_CL(clSetRingBufferSizeQBX(mDevice, CL_RING_BUF_CONST_POOL_QBX, 65536));
  ASSERT_TRUE(filling && beyond);
  // The total is 65536 plus one step of 196608; the smaller step set afterwards does not change
  // it.
  EXPECT_EQ(query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_CONST_POOL_SIZE_QBX), 4 * 65536u);
}

}  // namespace
}  // namespace zvec_test
