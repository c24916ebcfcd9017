// What the devices do with semaphore links and preloads, which a host run shows only in part.
#include "ops/devices.h"

#include <map>

#include "memory/buffer_base.h"
#include "ops/factory.h"
#include "support/semaphores.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;
using testing::Pair;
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

// The memory that a record names for a buffer: a window's parent.
ZvecMem recordedMemory(cl_mem buffer) {
  const ZvecMem memory = rtBufferBase::get(buffer)->getDeviceMem(nullptr);
  return memory->getParent() ? memory->getParent() : memory;
}

// The operation that the factory makes for a descriptor, with its main record built as a batch builds it; null when
// the descriptor is refused.
std::shared_ptr<RtOpBase> builtOp(cl_command_type type, const void* desc, cl_mem anyBuffer) {
  const RtOpPair pair = createOp(type, desc, *rtBufferBase::get(anyBuffer)->context());
  if (!pair.op || RtDMADevice::setupRtDesc(*pair.op) != CL_SUCCESS) return nullptr;
  RtDMADevice::setupEngineDesc(*pair.op, nullptr);
  return pair.op;
}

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
  const auto op = builtOp(CL_COMMAND_COPY_BUFFER_USERDEF_QBX, &desc, src);
  ASSERT_TRUE(op);

  auto& record = dynamic_cast<zvec_sys::engine30::EdpaDescInfoKirvoPost2p&>(*op->desc().mainDesc);
  const auto expectPort = [](const zvec_sys::engine30::Port& port, cl_mem buffer, size_t offset, uint32_t pitch) {
    EXPECT_EQ(port.memory, recordedMemory(buffer));
    EXPECT_EQ(port.offset, rtBufferBase::get(buffer)->getDeviceMem(nullptr)->getOffset() + offset);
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

// The host engine runs a GLSU record by its kind, borders and shapes; a device reads the rest as well.
TEST_F(DescViewsTest, GlsuRecordsHoldEveryFieldOfTheirKind) {
  using zvec_sys::engine30::GlsuDescInfoCopy;
  using OpKind = GlsuDescInfoCopy::OpKind;
  const Buffer src = makeBuffer(mContext, 4096);
  const Buffer dst = makeBuffer(mContext, 4096);
  const size_t origin[4] = {}, box[4] = {16, 2, 2, 2}, image[4] = {4, 3, 1, 1}, padded[4] = {11, 6, 1, 1};
  const size_t imagePitch[3] = {8, 32, 64}, paddedPitch[3] = {16, 96, 112};
  const uint8_t pattern[4] = {0x5A, 0x01, 0x02, 0x03};
  const cl_copy_buffer_4D_desc_qbx copy{
      CL_COPY_CMD_DESC_COPY_BUF_4D_QBX, CL_DMA_GLSU, src, dst, origin, origin, box, 20, 48, 32, 70, 100, 150};
  const cl_fill_buffer_4D_desc_qbx fill{
      CL_COPY_CMD_DESC_FILL_4D_QBX, CL_DMA_GLSU, dst, origin, box, 20, 48, 100, pattern, 2};
  const cl_copy_buffer_pad_desc_qbx replicate{CL_COPY_CMD_DESC_PAD_QBX,
                                              CL_DMA_GLSU,
                                              CL_BORDER_REPLICATE,
                                              7,
                                              1,
                                              4,
                                              1,
                                              2,
                                              3,
                                              4,
                                              {src, origin, image, imagePitch},
                                              {dst, origin, padded, paddedPitch}};
  cl_copy_buffer_pad_desc_qbx constant = replicate;
  constant.mode = CL_BORDER_CONSTANT;
  constant.constant_value = 0xA1B2C3D4;
  const struct {
    cl_command_type type;
    const void* desc;
    uint32_t elementSize;
    OpKind kind;
    bool constantFlag;
    uint32_t fillValue;
    std::array<uint8_t, 4> borders;  // top, bottom, left, right
    uint32_t srcTotal, dstTotal;     // the cube pitch times the cubes
  } kCases[] = {
      {CL_COMMAND_COPY_BUFFER_4D_QBX, &copy, 1, OpKind::kCopy, true, 0, {}, 200, 300},
      {CL_COMMAND_FILL_BUFFER_4D_QBX, &fill, 2, OpKind::kFill, true, 0x015A, {}, 200, 200},
      {CL_COMMAND_COPY_BUFFER_PAD_QBX, &replicate, 1, OpKind::kCopy, false, 0, {1, 2, 3, 4}, 64, 112},
      {CL_COMMAND_COPY_BUFFER_PAD_QBX, &constant, 1, OpKind::kCopy, true, 0xA1B2C3D4, {1, 2, 3, 4}, 64, 112},
  };
  // One bit of the engine's features is passed on, as it stands when the record is built.
  for (const auto& [bits, configFlag] : {std::pair{0x200U, true}, {~0x200U, false}}) {
    const zvec_host::ScopedSetting features(ConfigKey::kEngineFeatureBits, bits);
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << "case " << &c - kCases << ", features " << bits);
      const auto op = builtOp(c.type, c.desc, dst);
      ASSERT_TRUE(op);
      const auto& record = dynamic_cast<const GlsuDescInfoCopy&>(*op->desc().mainDesc);
      EXPECT_EQ(record.configFlag, configFlag);
      EXPECT_TRUE(record.dataFlagA && record.dataFlagB);
      EXPECT_EQ(record.srcMemory == nullptr, c.kind == OpKind::kFill);
      EXPECT_EQ(record.elementSize, c.elementSize);
      EXPECT_EQ(record.opKind, c.kind);
      EXPECT_EQ(record.constantFlag, c.constantFlag);
      EXPECT_EQ(record.fillValue, c.fillValue);
      EXPECT_EQ((std::array{record.borders.top, record.borders.bottom, record.borders.left, record.borders.right}),
                c.borders);
      EXPECT_EQ(record.srcShape.total, c.srcTotal);
      EXPECT_EQ(record.dstShape.total, c.dstTotal);
      EXPECT_FALSE(record.preloadFlag);
    }
  }
}

// Of the channels 0 and 2, the second takes slot 1, so slot 2 is the first that is not in use.
TEST_F(DescViewsTest, ASplitRecordMarksTheSlotAfterTheEnabledChannels) {
  const Buffer src = makeBuffer(mContext, 256);
  const Buffer first = makeBuffer(mContext, 256);
  const Buffer third = makeBuffer(mContext, 256);
  const size_t origin[4] = {}, pixels[4] = {8, 2, 1, 1}, channel[4] = {2, 2, 1, 1};
  const size_t compact[3] = {}, narrow[3] = {4}, wide[3] = {6};
  const cl_copy_buffer_split_desc_qbx desc{CL_COPY_CMD_DESC_SPLIT_QBX,
                                           CL_DMA_EDMA,
                                           SPLIT_4_CHANNELS,
                                           4,
                                           4,
                                           0b0101,
                                           {src, origin, pixels, compact},
                                           {{first, origin, channel, narrow}, {}, {third, origin, channel, wide}, {}}};
  const auto op = builtOp(CL_COMMAND_COPY_BUFFER_SPLIT_QBX, &desc, src);
  ASSERT_TRUE(op);
  const auto& record = dynamic_cast<const zvec_sys::engine30::EdpaDescInfoSplit&>(*op->desc().mainDesc);
  EXPECT_EQ(record.dst[0].memory, recordedMemory(first));
  EXPECT_EQ(record.dst[0].pitch[0], 4U);
  EXPECT_EQ(record.dst[1].memory, recordedMemory(third));
  EXPECT_EQ(record.dst[1].pitch[0], 6U);
  EXPECT_THAT(record.dst[2].size, ElementsAre(1, 1, 1, 1));
  EXPECT_THAT(record.dst[2].pitch, ElementsAre(1, 1, 1));
  EXPECT_THAT(record.dst[3].size, ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(record.dstEnableMask, 0b0101);
}

TEST_F(DescViewsTest, AnEdmaPadRecordCountsEachSlicePitchInRows) {
  const Buffer src = makeBuffer(mContext, 256);
  const Buffer dst = makeBuffer(mContext, 256);
  const size_t origin[4] = {}, image[4] = {4, 3, 1, 1}, padded[4] = {11, 6, 1, 1};
  const size_t imagePitch[3] = {8, 40, 40}, paddedPitch[3] = {16, 112, 112};
  const cl_copy_buffer_pad_desc_qbx desc{CL_COPY_CMD_DESC_PAD_QBX,
                                         CL_DMA_EDMA,
                                         CL_BORDER_CONSTANT,
                                         9,
                                         1,
                                         4,
                                         1,
                                         2,
                                         3,
                                         4,
                                         {src, origin, image, imagePitch},
                                         {dst, origin, padded, paddedPitch}};
  const auto op = builtOp(CL_COMMAND_COPY_BUFFER_PAD_QBX, &desc, src);
  ASSERT_TRUE(op);
  const auto& record = dynamic_cast<const zvec_sys::engine30::EdpaDescInfoPad&>(*op->desc().mainDesc);
  EXPECT_EQ(record.srcSliceRows, 5U);
  EXPECT_EQ(record.dstSliceRows, 7U);
}

TEST_F(DescViewsTest, AnEdmaFillRecordHasNoSourceMemory) {
  const Buffer target = makeBuffer(mContext, 512);
  const uint8_t pattern[4] = {1, 2, 3, 4};
  const cl_fill_buffer_desc_qbx desc{CL_COPY_CMD_DESC_FILL_QBX, CL_DMA_EDMA, target, 8, 256, pattern, 4};
  const auto op = builtOp(CL_COMMAND_FILL_BUFFER, &desc, target);
  ASSERT_TRUE(op);
  const auto& record = dynamic_cast<const zvec_sys::engine30::EdpaDescInfoType0&>(*op->desc().mainDesc);
  EXPECT_EQ(record.src.memory, nullptr);
  EXPECT_EQ(record.src.offset, 0U);
  EXPECT_THAT(record.src.size, ElementsAre(256, 1, 1, 1));
  EXPECT_EQ(record.fillPattern, 0x04030201U);
}

// A private preload spreads each 16-bit word of the table over a row of all lanes; the others copy their bytes.
TEST(DevicesTest, PreloadRecordsSayHowTheyMoveTheirBytes) {
  using zvec_sys::engine30::GlsuDescInfoCopy;
  using Kind = rtKernelPreloadInfo::PreLoadType;
  using Shape = GlsuDescInfoCopy::GlsuShape;
  const auto table = std::make_shared<zvec_sys::memory::DramMemory>(0x1000, nullptr, 4096, "table");
  const auto onChip = std::make_shared<zvec_sys::memory::DramMemory>(0x8000, nullptr, 4096, "on chip");
  const rtKernelPreloadInfo preloads[] = {{Kind::kArgTable, table, 8, onChip, 16, 64},
                                          {Kind::kPrivateData, table, 72, onChip, 128, 1024}};
  const struct {
    uint32_t elementSize;
    Shape src, dst;
    bool constantFlag;
    uint8_t rightBorder;
    bool preloadFlag;
  } kWanted[] = {
      {1, {{{64, 1, 1, 1}, {64, 64, 64}}, 64}, {{{64, 1, 1, 1}, {64, 64, 64}}, 64}, true, 0, true},
      {2, {{{2, 8, 1, 1}, {2, 2, 2}}, 2}, {{{2, 512, 1, 1}, {128, 128, 128}}, 128}, false, 63, false},
  };
  const auto fields = [](const Shape& shape) { return std::tuple(shape.size, shape.pitch, shape.total); };
  const zvec_host::LogCapture log;
  const rtDmaTask task = ZVEC::RtGLSU::generatePreloadTask(preloads);
  EXPECT_EQ(log.text(), "");
  ASSERT_EQ(task->getDescNum(), std::size(kWanted));
  for (size_t i = 0; i < std::size(kWanted); ++i) {
    SCOPED_TRACE(i);
    const auto& record = dynamic_cast<const GlsuDescInfoCopy&>(*task->getDescInfos()[i]);
    const auto& wanted = kWanted[i];
    EXPECT_FALSE(record.dataFlagA || record.dataFlagB);
    EXPECT_EQ(record.srcMemory, table);
    EXPECT_EQ(record.srcOffset, preloads[i].sourceOffset);
    EXPECT_EQ(record.dstMemory, onChip);
    EXPECT_EQ(record.dstOffset, preloads[i].destinationOffset);
    EXPECT_EQ(record.elementSize, wanted.elementSize);
    EXPECT_EQ(fields(record.srcShape), fields(wanted.src));
    EXPECT_EQ(fields(record.dstShape), fields(wanted.dst));
    EXPECT_EQ(record.constantFlag, wanted.constantFlag);
    EXPECT_EQ(record.borders.right, wanted.rightBorder);
    EXPECT_EQ(record.preloadFlag, wanted.preloadFlag);
  }

  // The private data is spread from the table loaded before it, so a list that loads it first is reported, once.
  const rtKernelPreloadInfo privateFirst[] = {preloads[1], preloads[0], preloads[1]};
  const zvec_host::LogCapture reported;
  EXPECT_EQ(ZVEC::RtGLSU::generatePreloadTask(privateFirst)->getDescNum(), 3u);
  EXPECT_THAT(reported.text(), MatchesRegex("[^\n]*Copy private mem before copy arg table!!\n"));
}

// A batch names a copy once for each of its descriptors, so the names count its semaphore descriptors too.
TEST_F(DescViewsTest, AnEdmaCopyCarriesTheSemaphoreDescriptorsOfItsOwnLinksOnly) {
  const Buffer src = makeBuffer(mContext, 64);
  const Buffer dst = makeBuffer(mContext, 64);
  const Batch batch = makeBatch(mContext);
  const BatchEvent plain = recordCopy(batch, src, dst, 16, {.name = "plain"});
  const BatchEvent waits = recordCopy(batch, src, dst, 16, {.name = "waits", .dstOffset = 16});
  const BatchEvent wakes = recordCopy(batch, src, dst, 16, {.name = "wakes", .dstOffset = 32});
  const BatchEvent both = recordCopy(batch, src, dst, 16, {.name = "both", .dstOffset = 48});
  ASSERT_CL(linkWaitId(batch, waits, 40));
  ASSERT_CL(linkWakeId(batch, wakes, 41));
  ASSERT_CL(linkWaitId(batch, both, 42));
  ASSERT_CL(linkWakeId(batch, both, 43));
  ASSERT_CL(clFinalizeBatchQBX(batch));
  std::map<std::string, int> descriptors;
  for (const std::string& name : queryNames(batch, CL_BATCH_COMMAND_NAMES_QBX)) {
    ++descriptors[name.substr(1, name.find(':', 1) - 1)];
  }
  EXPECT_THAT(descriptors, ElementsAre(Pair("both", 3), Pair("plain", 1), Pair("waits", 2), Pair("wakes", 2)));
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
    EXPECT_EQ(info.flags2, info.flags1);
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
