// What the devices do with semaphore links and preloads, which a host run shows only in part.
#include "ops/devices.h"

#include "memory/buffer_base.h"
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
  side.getAvailableBuffer(taking);
  EXPECT_THAT(taking, ElementsAre(&side.views[1], &side.views[3]));
  EXPECT_THAT(side.getBufferNameList(), ElementsAre("A", "A"));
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
  } kCases[] = {{ZVEC::RtGLSU::fillHSEWaitInfo, 4, Zvec_HseInfo::kWait},
                {ZVEC::RtGLSU::fillHSEWakeInfo, 1, Zvec_HseInfo::kWake},
                {ZVEC::RtZVEC::fillHSEWaitInfo, 4, Zvec_HseInfo::kWait},
                {ZVEC::RtZVEC::fillHSEWakeInfo, 1, Zvec_HseInfo::kWake}};
  const zvec_host::LogCapture log;
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    Zvec_HseInfo info;
    EXPECT_CL(c.fill(links(c.limit), info));
    EXPECT_EQ(std::count(info.flags1.begin(), info.flags1.end(), 1), c.limit);
    EXPECT_EQ(info.ids[c.limit - 1], 9 + c.limit);
    EXPECT_EQ(info.directions[c.limit - 1], c.direction);
    EXPECT_EQ(c.fill(links(c.limit + 1), info), kTooMany);
  }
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
