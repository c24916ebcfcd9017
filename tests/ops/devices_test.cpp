// What the devices do with semaphore links and preloads, which a host run shows only in part.
#include "ops/devices.h"

#include "memory/buffer_base.h"
#include "ops/factory.h"
#include "support/buffers.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using zvec_sys::Zvec_HseInfo;

constexpr cl_int kTooMany = CL_INVALID_BATCH_GROUP_OBJECT_QBX;

// Ready links with the ids 10, 11 and so on.
std::vector<rtVidInfo> links(rt_uint count) {
  std::vector<rtVidInfo> result;
  for (rt_uint i = 0; i < count; ++i) result.push_back({.ready = true, .vid = 10 + i});
  return result;
}

class BareOp final : public RtOpBase {
  cl_int isValid() override { return CL_SUCCESS; }
  cl_int fillRtDesc() override { return CL_SUCCESS; }
};

using DescViewsTest = ContextTest;

// Only the first eight views can take part, and of those the ones whose bit is set. A view without a buffer has no
// name.
TEST_F(DescViewsTest, TheViewsThatTakePart) {
  const Buffer buffer = makeBuffer(mContext, 16, CL_MEM_READ_WRITE, nullptr, "A");
  rtDescViews side;
  side.views.resize(10, {rtBufferBase::get(buffer)});
  side.views[2].buffer = nullptr;
  EXPECT_THAT(side.getBufferNameList(), ElementsAre("A", "A", "A", "A", "A", "A", "A"));

  side.enableMask = 0b1010;
  std::vector<rtDescBufferInfo*> taking;
  side.forEachAvailable([&](rtDescBufferInfo& view) { taking.push_back(&view); });
  EXPECT_THAT(taking, ElementsAre(&side.views[1], &side.views[3]));
  EXPECT_THAT(side.getBufferNameList(), ElementsAre("A", "A"));
}

// The host cannot run a user-defined copy, so only its record shows that each port takes its own view, and that an
// argument change reaches every port.
TEST_F(DescViewsTest, AUserDefinedRecordHasPortsInOrderAndOffersEachForArgumentChanges) {
  const Buffer src = makeBuffer(mContext, 256, CL_MEM_READ_WRITE, nullptr, "src");
  const Buffer dst = makeBuffer(mContext, 256, CL_MEM_READ_WRITE, nullptr, "dst");
  size_t region[4] = {4, 2, 1, 1}, nearOrigin[4] = {1, 1}, farOrigin[4] = {2, 3}, narrow[3] = {16}, wide[3] = {32};
  const cl_buf_info sources[] = {{src, farOrigin, region, wide}};
  const cl_buf_info destinations[] = {{dst, nearOrigin, region, narrow}, {dst, farOrigin, region, wide}};
  const cl_uint params[] = {7, 9, 11};
  const cl_copy_buffer_userdef_desc_qbx desc{CL_COPY_CMD_DESC_USERDEF_QBX,
                                             CL_USERDEF_POST_2P_QBX,
                                             ZVEC_USER_MODE_KEY,
                                             CL_DMA_EDMA,
                                             1,
                                             2,
                                             sources,
                                             destinations,
                                             3,
                                             params};
  const RtOpPair pair = createOp(CL_COMMAND_COPY_BUFFER_USERDEF_QBX, &desc, *rtBufferBase::get(src)->context());
  ASSERT_TRUE(pair.op);
  ASSERT_CL(RtDMADevice::setupRtDesc(*pair.op));
  RtDMADevice::setupEngineDesc(*pair.op, nullptr);

  auto& record = dynamic_cast<zvec_sys::engine30::EdpaDescInfoKirvoPost2p&>(*pair.op->desc().mainDesc);
  const auto expectPort = [](const zvec_sys::engine30::Port& port, cl_mem buffer, size_t offset, uint32_t pitch) {
    const ZvecMem memory = rtBufferBase::get(buffer)->getDeviceMem(nullptr);
    EXPECT_EQ(port.memory, memory->getParent() ? memory->getParent() : memory);
    EXPECT_EQ(port.offset, memory->getOffset() + offset);
    EXPECT_EQ(port.pitch, pitch);
  };
  expectPort(record.src[0], src, 2 + 3 * 32, 32);
  expectPort(record.dst[0], dst, 1 + 16, 16);
  expectPort(record.dst[1], dst, 2 + 3 * 32, 32);
  EXPECT_THAT(record.params, ElementsAre(7, 9));

  std::vector<ZvecMem*> slots;
  for (const auto& ref : record.getMemRefMap()) slots.push_back(ref.slot);
  EXPECT_THAT(slots,
              testing::UnorderedElementsAre(&record.src[0].memory, &record.dst[0].memory, &record.dst[1].memory));
}

TEST(DevicesTest, AnEdmaTaskSeesIdsThatAreFilledInLater) {
  const zvec_host::LogCapture log;
  const EDMA::RtEDMA edma;
  BareOp op;
  op.desc().mainDesc = std::make_shared<zvec_sys::engine30::EdpaDescInfoType0>();
  edma.setBatchHSE(op, /*wait=*/true, /*wake=*/true);
  const rtDmaTask task = edma.generateTask(op);

  EXPECT_CL(edma.fillHSEInfo({links(3), links(32)}, op));
  const auto wait = op.desc().hseWaitDesc;
  EXPECT_THAT(task->getDescInfos(), ElementsAre(wait, op.desc().mainDesc, op.desc().hseWakeDesc));
  EXPECT_THAT(std::vector(wait->ids.begin(), wait->ids.begin() + wait->count), ElementsAre(10, 11, 12));
  EXPECT_EQ(op.desc().hseWakeDesc->ids.back(), 41U);

  EXPECT_EQ(edma.fillHSEInfo({links(33), links(1)}, op), kTooMany);
  EXPECT_EQ(edma.fillHSEInfo({links(1), links(33)}, op), kTooMany);
}

TEST(DevicesTest, AStepOfTheVectorEngineHasFourWaitsOrOneWake) {
  using Filler = cl_int (*)(const std::vector<rtVidInfo>&, Zvec_HseInfo&);
  const struct {
    Filler fill;
    rt_uint limit;
    Zvec_HseInfo::Direction direction;
    rt_uint filledWhenTooMany;  // a kernel's filler writes the slots within the limit, a copy's none
  } kCases[] = {{ZVEC::RtGLSU::fillHSEWaitInfo, 4, Zvec_HseInfo::kWait, 0},
                {ZVEC::RtGLSU::fillHSEWakeInfo, 1, Zvec_HseInfo::kWake, 0},
                {ZVEC::RtZVEC::fillHSEWaitInfo, 4, Zvec_HseInfo::kWait, 4},
                {ZVEC::RtZVEC::fillHSEWakeInfo, 1, Zvec_HseInfo::kWake, 1}};
  const zvec_host::LogCapture log;
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    Zvec_HseInfo info;
    EXPECT_CL(c.fill(links(c.limit), info));
    EXPECT_EQ(std::count(info.flags1.begin(), info.flags1.end(), 1), c.limit);
    EXPECT_EQ(info.ids[c.limit - 1], 9 + c.limit);
    EXPECT_EQ(info.directions[c.limit - 1], c.direction);
    Zvec_HseInfo tooMany;
    EXPECT_EQ(c.fill(links(c.limit + 1), tooMany), kTooMany);
    EXPECT_EQ(std::count(tooMany.flags1.begin(), tooMany.flags1.end(), 1), c.filledWhenTooMany);
  }
}

// A wait whose id is not known yet ends the filling without an error; a wake does not ask.
TEST(DevicesTest, AKernelsWaitsStopAtOneThatIsNotReady) {
  const zvec_host::LogCapture log;
  std::vector<rtVidInfo> pending = links(3);
  pending[1].ready = false;
  Zvec_HseInfo waits;
  EXPECT_CL(ZVEC::RtZVEC::fillHSEWaitInfo(pending, waits));
  EXPECT_THAT(waits.flags1, ElementsAre(1, 0, 0, 0));
  Zvec_HseInfo wakes;
  EXPECT_CL(ZVEC::RtZVEC::fillHSEWakeInfo({pending[1]}, wakes));
  EXPECT_EQ(wakes.ids[0], 11U);
  EXPECT_EQ(wakes.directions[0], Zvec_HseInfo::kWake);
}

TEST(DevicesTest, AKernelsOwnSemaphoreGoesToItsArgumentsAndTakesNoSlot) {
  std::vector<rtVidInfo> waits = links(5);
  rt_uint arguments[3] = {};
  const auto table = std::make_shared<zvec_sys::memory::DramMemory>(1, arguments, sizeof arguments, "table");
  waits[0].writeBack = true;
  waits[0].argsPointer = {{table, 0}, {table, 2 * sizeof(rt_uint)}};
  Zvec_HseInfo info;
  EXPECT_CL(ZVEC::RtZVEC::fillHSEWaitInfo(waits, info));
  EXPECT_THAT(arguments, ElementsAre(10, 0, 10));
  EXPECT_THAT(info.ids, ElementsAre(11, 12, 13, 14));
}

}  // namespace
}  // namespace zvec_test
