// What batches see of a buffer: its rights, its alignment and its device memory.
#include <array>

#include "core/error.h"
#include "memory/buffer_base.h"
#include "support/buffers.h"

namespace zvec_test {
namespace {

constexpr size_t kSize = 1024;

// Turns an outcome into one code: CL_SUCCESS on a normal return, or the code carried by an
// rtException. Other exceptions pass through, so the std::out_of_range cases below use
// EXPECT_THROW.
template <typename Operation>
cl_int codeOf(Operation operation) {
  try {
    operation();
    return CL_SUCCESS;
  } catch (const rtException& exception) {
    return exception.code();
  }
}

using DeviceViewTest = QueueTest;

TEST_F(DeviceViewTest, FlagsDecideRightsAndAlignment) {
  constexpr _PermissionMode kHost = kHostRead | kHostWrite;
  const struct {
    cl_mem_flags flags;
    // Empty tests the buffer itself, while 0 tests a sub-buffer made without flags. A sub-buffer
    // keeps those rights of its parent that its own flags do not replace: READ_ONLY over
    // READ_WRITE leaves the host's rights alone.
    std::optional<cl_mem_flags> subBufferFlags;
    _PermissionMode permission;
    rt_uint alignment;
  } cases[] = {
      {0, {}, kHost, 128},
      {CL_MEM_WRITE_ONLY | CL_MEM_HOST_READ_ONLY, {}, kDeviceWrite | kHostRead, 128},
      {CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY, 0, kDeviceRead | kHostWrite, 16},
      {CL_MEM_READ_WRITE, CL_MEM_READ_ONLY | CL_MEM_ALIGN_2_QBX, kDeviceRead | kHost, 2},
      {CL_MEM_READ_WRITE, CL_MEM_HOST_NO_ACCESS, kDeviceRead | kDeviceWrite, 16},
      {CL_MEM_ALLOC_ON_ZVEC_L1_QBX | CL_MEM_READ_ONLY | CL_MEM_ALIGN_8_QBX, {}, kDeviceRead, 128},
      {CL_MEM_ALLOC_ON_ZVEC_L1_QBX | CL_MEM_ALIGN_1024_QBX, {}, kNoPermission, 1024},
      {CL_MEM_ALLOC_ON_ZVEC_L1_QBX | CL_MEM_WRITE_ONLY, CL_MEM_BYPASS_ALIGN_CHECK_QBX, kDeviceWrite, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Buffer value = buffer(kSize, c.flags);
    if (c.subBufferFlags) value = makeSubBuffer(value, 0, kSize, *c.subBufferFlags);
    const auto made = rtBufferBase::get(value);
    EXPECT_EQ(made->alignment(), c.alignment);
    for (const _PermissionMode right : {kHostWrite, kHostRead, kDeviceWrite, kDeviceRead}) {
      // Asks for the granted rights plus one, so the answer turns on that one. With kDeviceRead |
      // kHostWrite granted, adding kHostRead must fail and adding kHostWrite must pass.
      EXPECT_EQ(made->checkPermission(c.permission | right), (c.permission & right) != 0) << right;
    }
  }
}

TEST_F(DeviceViewTest, DramSubBufferIsAWindowOfItsParent) {
  for (const cl_mem_flags flags : {cl_mem_flags{0}, CL_MEM_HIGH_ADDR_QBX}) {
    const auto sub = rtBufferBase::get(makeSubBuffer(buffer(kSize, flags), 64, 32));
    EXPECT_EQ(sub->isHighAddr(), flags != 0);
    EXPECT_EQ(sub->getPA(nullptr), sub->parent()->getPA(nullptr) + 64);
    EXPECT_EQ(sub->getDeviceMem(nullptr)->getSize(), 32u);
  }
}

TEST_F(DeviceViewTest, OnChipBufferHasAPlaceForEachBatch) {
  using zvec_sys::memory::MemoryKind;
  // The addresses of two chars serve as distinct batch keys. No rtBatch lives there, so the code
  // under test must not read through them.
  const std::array<char, 2> keys{};
  const auto* first = reinterpret_cast<const rtBatch*>(&keys[0]);
  const auto* second = reinterpret_cast<const rtBatch*>(&keys[1]);
  for (const cl_mem_flags place :
       {CL_MEM_ALLOC_ON_ZVEC_L1_QBX, CL_MEM_ALLOC_ON_NXU_TCM_QBX, CL_MEM_BATCH_BINARY_USE_TCM_QBX}) {
    const auto sub = rtBufferBase::get(makeSubBuffer(buffer(kSize, place), 64, 32));
    rtBufferBase& whole = *sub->parent();
    // A sub-buffer's place derives from its parent's, and the parent has none for this batch yet.
    EXPECT_THROW(sub->prepareMem(first, 0), std::out_of_range);
    EXPECT_EQ(codeOf([&] { whole.prepareMem(nullptr, 0); }), CL_INVALID_SCHEDULER_QBX);
    // A refused place must leave nothing behind, or the next call for the same batch would fail as
    // the one with offset 256 does.
    EXPECT_EQ(codeOf([&] { whole.prepareMem(first, 1 << 30); }), CL_OUT_OF_RESOURCES);

    whole.prepareMem(first, 128);
    whole.prepareMem(second, 4096);
    // The offset 512 does not count: the address expected below is the parent's place plus the
    // sub-buffer's origin, 64.
    sub->prepareMem(second, 512);
    EXPECT_EQ(codeOf([&] { whole.prepareMem(first, 256); }), CL_INVALID_SCHEDULER_QBX);
    EXPECT_EQ(whole.getDeviceMem(first)->getKind(),
              place == CL_MEM_ALLOC_ON_ZVEC_L1_QBX ? MemoryKind::kL1 : MemoryKind::kTcm);
    EXPECT_EQ(whole.getPA(second) - whole.getPA(first), 4096u - 128);
    EXPECT_EQ(sub->getPA(second), whole.getPA(second) + 64);

    // Detaching drops only this batch's place, after which the batch can be prepared again, even
    // at an offset another batch uses.
    whole.detachMem(first);
    EXPECT_THROW(whole.getPA(first), std::out_of_range);
    whole.prepareMem(first, 4096);
    EXPECT_EQ(whole.getPA(first), whole.getPA(second));
  }
}

TEST_F(DeviceViewTest, TcmSubBufferIsSharedWhenItsParentIs) {
  for (const cl_mem_flags shared : {cl_mem_flags{0}, CL_MEM_ATTR_SHARED_QBX}) {
    const Buffer sub = makeSubBuffer(buffer(kSize, CL_MEM_ALLOC_ON_NXU_TCM_QBX | shared), 0, 16);
    EXPECT_EQ(rtBufferBase::get(sub)->isSharedByBatch(), shared != 0);
  }
}

}  // namespace
}  // namespace zvec_test
