/*
 * Compares the L1 allocator with a model that tracks single bytes, tests its guards and limits,
 * and then checks where scheduled graphs put buffers, working memory and preloads. The allocator
 * tests call L1Alloc directly, and setupInfo has to come first because it drops whatever was
 * there. The placement tests add buffers to a TestGraph, schedule it and read back addresses,
 * descriptors or the peak usage of L1. Several sizes are large enough for a sum, a product or a
 * rounding to wrap around in 32 or 64 bits.
 */
#include <optional>

#include "services/test_graph.h"
#include "support/random.h"
#include "zvec_host/log.h"

namespace zvec_test {
namespace {

using namespace gopt;

constexpr uint32_t kL1Size = kGeometry.l1Size;

// The allocator's contract, worked out on single bytes.
class ByteModel {
 public:
  explicit ByteModel(size_t size) : mOwners(size) {}

  // Tries the starts that are multiples of align and takes the first free one, or for the high
  // types the last. align must not be 0, as the search would then never advance.
  std::optional<uint32_t> allocate(const std::string& name, size_t size, size_t align, L1AllocType type) {
    std::optional<uint32_t> start;
    const bool wantsHighest = type == L1AllocType::kHigh || type == L1AllocType::kHighWithReserve;
    for (size_t at = 0; at + size <= mOwners.size() && (wantsHighest || !start); at += align) {
      if (std::count(&mOwners[at], &mOwners[at] + size, "") == std::ptrdiff_t(size)) start = at;
    }
    if (!start) return start;
    // The reserve types also take the free bytes between the aligned start and its neighbour, but
    // the address returned stays the aligned one. With bytes 0 to 9 taken and the rest free, 20
    // bytes aligned to 16 and placed low start at 16 and own 10 to 35.
    size_t begin = *start, end = begin + size;
    while (type == L1AllocType::kLowWithReserve && begin > 0 && mOwners[begin - 1].empty()) --begin;
    while (type == L1AllocType::kHighWithReserve && end < mOwners.size() && mOwners[end].empty()) ++end;
    occupy(name, begin, end - begin);
    return start;
  }

  void occupy(const std::string& name, size_t begin, size_t size) { std::fill_n(&mOwners[begin], size, name); }
  // Gives back the reserved bytes along with the buffer's own, as they carry the same name.
  void free(const std::string& name) { std::replace(mOwners.begin(), mOwners.end(), name, std::string()); }
  uint64_t bytesOf(const std::string& name) const { return std::count(mOwners.begin(), mOwners.end(), name); }

 private:
  std::vector<std::string> mOwners;
};

TEST(L1Allocator, AgreesWithAModelOfItsBytes) {
  Random random(1);
  ByteModel model(300);
  L1Alloc l1;
  l1.setupInfo(300);
  // Seven bytes in the middle leave two free runs, of 100 and 193 bytes.
  model.occupy("system", 100, 7);
  ASSERT_EQ(l1.addSystemBuffer("system", 7, 100), GOPT_SUCCESS);
  for (int round = 0; round < 3000; ++round) {
    const std::string name = std::to_string(random.below(20));
    // A name in use is freed and an unused one allocated. Sizes start at 1, so owning no bytes
    // means not in use.
    if (model.bytesOf(name) != 0) {
      model.free(name);
      ASSERT_EQ(l1.freeBuffer(name), GOPT_SUCCESS);
    } else {
      const size_t size = random.between(1, 50), align = size_t{1} << random.below(6);
      const auto type = static_cast<L1AllocType>(random.below(4));
      uint32_t address = 0;
      const bool placed = l1.allocBuffer(name, size, align, address, type) == GOPT_SUCCESS;
      // Failures must agree too, which compares two empty optionals. The model allocates within
      // this line and so keeps step with the allocator.
      ASSERT_EQ(placed ? std::optional(address) : std::nullopt, model.allocate(name, size, align, type));
    }
    ASSERT_EQ(l1.freeBytes(), model.bytesOf(""));
  }
}

// 1000 bytes, of which the system holds 256 and the buffer "parent" 64.
class L1InUse : public testing::Test {
 protected:
  void SetUp() override {
    l1.setupInfo(1000);
    ASSERT_EQ(l1.addSystemBuffer("system", 256, 0), GOPT_SUCCESS);
    ASSERT_EQ(l1.allocBuffer("parent", 64, 1, address, L1AllocType::kLow), GOPT_SUCCESS);
  }

  L1Alloc l1;
  uint32_t address = 0;
};

TEST_F(L1InUse, GuardsNamesParentsAndSystemBuffers) {
  ASSERT_EQ(l1.addSubBuffer("sub", 32, "parent", 16, address), GOPT_SUCCESS);

  EXPECT_EQ(l1.allocBuffer("empty", 0, 1, address, L1AllocType::kLow), GOPT_INVALID_VALUE);
  EXPECT_EQ(l1.allocBuffer("sub", 1, 1, address, L1AllocType::kLow), GOPT_INVALID_BUFFER);
  EXPECT_EQ(l1.addSubBuffer("empty", 0, "parent", 0, address), GOPT_INVALID_VALUE);
  EXPECT_EQ(l1.addSubBuffer("sub", 1, "parent", 0, address), GOPT_INVALID_BUFFER);
  for (const char* name : {"sub", "system", "unknown"}) {
    EXPECT_EQ(l1.addSubBuffer("new", 1, name, 0, address), GOPT_INVALID_BUFFER) << name;
  }
  // The parent cannot go while "sub" lies in it, which is why "sub" is freed first below.
  for (const char* name : {"parent", "system", "unknown"}) EXPECT_EQ(l1.freeBuffer(name), GOPT_INVALID_BUFFER) << name;
  // A system buffer may end at the end of L1 and no further, which is checked before its name.
  EXPECT_EQ(l1.addSystemBuffer("last", 0, 500), GOPT_INVALID_VALUE);
  // Ending at 1001 fails the range check, while the next call ends at 1000 and gets as far as the
  // name, which is taken.
  EXPECT_EQ(l1.addSystemBuffer("system", 2, 999), GOPT_INVALID_VALUE);
  EXPECT_EQ(l1.addSystemBuffer("system", 1, 999), GOPT_INVALID_BUFFER);
  EXPECT_EQ(l1.addSystemBuffer("last", 1, 999), GOPT_SUCCESS);
  EXPECT_EQ(l1.freeBuffer("sub"), GOPT_SUCCESS);
  EXPECT_EQ(l1.freeBuffer("parent"), GOPT_SUCCESS);
  // 1000 less the 256 and 1 bytes of the two system buffers. The sub-buffer had no bytes of its
  // own.
  EXPECT_EQ(l1.freeBytes(), 743u);
}

TEST(L1Allocator, TakesAnAlignmentOfZeroAsNone) {
  // The low buffer follows the 10 system bytes, and the high one starts at 1000 - 103 = 897.
  // Neither is a multiple of 4, so rounding to such an alignment would show.
  for (const auto& [type, expected] : {std::pair(L1AllocType::kLow, 10u), std::pair(L1AllocType::kHigh, 897u)}) {
    L1Alloc l1;
    l1.setupInfo(1000);
    ASSERT_EQ(l1.addSystemBuffer("system", 10, 0), GOPT_SUCCESS);
    uint32_t address = 0;
    EXPECT_EQ(l1.allocBuffer("buffer", 103, 0, address, type), GOPT_SUCCESS);
    EXPECT_EQ(address, expected);
  }
}

TEST(L1Allocator, AnL1OfOneByteIsFreeAfterSetup) {
  L1Alloc l1;
  l1.setupInfo(1);
  EXPECT_EQ(l1.freeBytes(), 1u);
  // Starts as 1, so that the 0 expected below has to come from the allocator.
  uint32_t address = 1;
  EXPECT_EQ(l1.allocBuffer("byte", 1, 1, address, L1AllocType::kHigh), GOPT_SUCCESS);
  EXPECT_EQ(address, 0u);
}

TEST_F(L1InUse, ASecondSetupForgetsEverything) {
  l1.setupInfo(500);
  EXPECT_EQ(l1.totalBytes(), 500u);
  EXPECT_EQ(l1.freeBytes(), 500u);
  EXPECT_EQ(l1.systemBytes(), 0u);
  EXPECT_EQ(l1.addSystemBuffer("system", 500, 0), GOPT_SUCCESS);
  // The code shows that space ran out, and not that the name is still taken, which would give
  // GOPT_INVALID_BUFFER.
  EXPECT_EQ(l1.allocBuffer("parent", 1, 1, address, L1AllocType::kLow), GOPT_L1_ALLOC_FAIL);
}

TEST(Placement, AnExactFitPassesAndOneByteMoreFails) {
  const TestKernel kernel{
      .sizes = {.constPoolSize = 128, .argTableSize = 256, .argTablePreload = true, .programSize = 1}};
  // What the constant pool and the argument table of the single launch leave for a buffer. The
  // cases for half of L1 take another kL1Size / 2 away.
  const uint64_t roomInL1 = kL1Size - 128 - 256;
  const struct {
    BufferType type;
    uint64_t size;
    ErrorCode code;
    PlanningMode mode = PlanningMode::kSections;
  } cases[] = {
      {BufferType::kL1, roomInL1, GOPT_SUCCESS},
      {BufferType::kL1, roomInL1 + 1, GOPT_L1_ALLOC_FAIL},
      {BufferType::kL1, roomInL1, GOPT_SUCCESS, PlanningMode::kPerLaunch},
      {BufferType::kL1, roomInL1 - kL1Size / 2, GOPT_SUCCESS, PlanningMode::kPerLaunchHalfL1},
      {BufferType::kL1, roomInL1 - kL1Size / 2 + 1, GOPT_L1_ALLOC_FAIL, PlanningMode::kPerLaunchHalfL1},
      {BufferType::kL1, UINT64_MAX - 10, GOPT_L1_ALLOC_FAIL},
      {BufferType::kTcm, kGeometry.tcmSize, GOPT_SUCCESS},
      {BufferType::kTcm, kGeometry.tcmSize + 1, GOPT_INVALID_VALUE},
      {BufferType::kTcm, (uint64_t{1} << 32) + 1, GOPT_INVALID_VALUE},
      {BufferType::kTcm, UINT64_MAX, GOPT_INVALID_VALUE},
  };
  for (const auto& [type, size, code, mode] : cases) {
    TestGraph graph({.planningMode = mode});
    // Oversized buffers get an alignment of 256, to which UINT64_MAX - 10 would round up as 0 in
    // 64 bits. Cut to 32 bits, (1 << 32) + 1 would pass as 1. Both have to be refused all the
    // same.
    graph.addBuffer("buffer", type, size, size > kL1Size ? 256 : 1);
    EXPECT_EQ(graph.schedule({launch({}, kernel)}), code) << size;
  }
}

TEST(Placement, KernelSizesThatWouldWrapDoNotFit) {
  // With 64 lanes the private memory of the first would come to 2^64 bytes, which is 0 in 64 bits.
  // In the second, UINT64_MAX + 9 would wrap to 8.
  const TestKernel kernels[] = {
      {.sizes = {.privateMemPerLane = uint64_t{1} << 58, .programSize = 1}},
      {.sizes = {.localMemSize = UINT64_MAX, .localMemPreload = true, .argTableSize = 9, .programSize = 1}},
  };
  for (const TestKernel& kernel : kernels) EXPECT_EQ(TestGraph().schedule({launch({}, kernel)}), GOPT_L1_ALLOC_FAIL);
}

TEST(Placement, BuffersFillL1FromTheChosenEndAndTheTcmFromItsStart) {
  const TestKernel kernel{.sizes = {.constPoolSize = 100, .programSize = 1}, .poolHash = 0xAB};
  // Orders 0 and 2 fill L1 from its end, with "new" in the topmost slot. Order 1 starts at the low
  // end with "old", at 128 because the constant pool has bytes 0 to 99 and the buffers are aligned
  // to 128.
  const std::pair<uint32_t, Numbers> cases[] = {
      {0, {kL1Size - 256, kL1Size - 128}}, {1, {128, 256}}, {2, {kL1Size - 256, kL1Size - 128}}};
  for (const auto& [order, addresses] : cases) {
    TestGraph graph({.l1PlacementOrder = L1PlacementOrder{order}});
    graph.addBuffer("old", BufferType::kL1, 100, 128);
    graph.addBuffer("new", BufferType::kL1, 100, 128);
    graph.addBuffer("first", BufferType::kTcm, 100);
    graph.addBuffer("second", BufferType::kTcm, 100);
    ASSERT_EQ(graph.schedule({launch({}, kernel)}), GOPT_SUCCESS);
    EXPECT_EQ(graph.addressOf("AB00000000000000_cpool"), 0u);
    EXPECT_EQ((Numbers{graph.addressOf("old"), graph.addressOf("new")}), addresses);
    EXPECT_EQ((Numbers{graph.addressOf("first"), graph.addressOf("second")}), (Numbers{0, 128}));
    // The 28 bytes that alignment leaves beside each buffer, towards its end of L1, stay with it.
    EXPECT_EQ(graph.scheduler().l1PeakUsage(), (L1PeakUsage{.user = 256, .kernel = 100, .free = kL1Size - 356}));
  }
}

TEST(Placement, ASubBufferReportsItsParentAndAnArgumentAddsItsOffset) {
  TestGraph graph;
  graph.addBuffer("dram", BufferType::kDram, 64);
  graph.addBuffer("l1", BufferType::kL1, 4096);
  graph.addSubBuffer("l1 window", BufferType::kL1Sub, "l1", 128);
  // Pushes "tcm" up to 128, so that its window's address can be told from 0 and, had the offset of
  // 32 been added, from 160.
  graph.addBuffer("filler", BufferType::kTcm, 1);
  graph.addBuffer("tcm", BufferType::kTcm, 4096);
  graph.addSubBuffer("tcm window", BufferType::kTcmSub, "tcm", 32);
  const cl_kernel kernel = graph.declare(kSmallKernel);
  ASSERT_EQ(graph.optimiser.setKernelArg(kernel, "a", MemType::kConstant, 1, "l1 window"), GOPT_SUCCESS);
  ASSERT_EQ(graph.optimiser.setKernelArg(kernel, "b", MemType::kFastGlobal, 64, "dram"), GOPT_SUCCESS);
  ASSERT_EQ(graph.schedule({launch()}), GOPT_SUCCESS);

  // A window reports where its parent starts. Its offset of 128 appears in the address of the
  // constant argument below.
  EXPECT_EQ(graph.addressOf("l1 window"), kL1Size - 4096);
  EXPECT_EQ(graph.addressOf("tcm window"), 128u);
  EXPECT_EQ(graph.ndr(0).sMem.constant.at(0).address, kL1Size - 4096 + 128);
  // Binding it as a fast-global argument has brought it into L1.
  EXPECT_EQ(graph.ndr(0).sMem.fastGlobal.at(0).address, kL1Size - 4096 - 64);
}

TEST(Placement, ASubBufferNeedsItsParent) {
  for (const BufferType type : {BufferType::kL1Sub, BufferType::kTcmSub}) {
    const zvec_host::LogCapture log;
    TestGraph graph;
    graph.addSubBuffer("orphan", type, "gone", 0);
    EXPECT_EQ(graph.schedule({edma()}), GOPT_INVALID_VALUE);
    EXPECT_TRUE(log.contains("set sub-buffer(orphan) fail, parent buffer(gone) not exist!"));
  }
  // A parent in another memory is no parent either.
  const struct {
    BufferType type;
    BufferType parentType;
    ErrorCode code;
  } elsewhere[] = {
      {BufferType::kL1Sub, BufferType::kDram, GOPT_INVALID_BUFFER},
      {BufferType::kL1Sub, BufferType::kTcm, GOPT_INVALID_BUFFER},
      {BufferType::kTcmSub, BufferType::kDram, GOPT_INVALID_VALUE},
      {BufferType::kTcmSub, BufferType::kL1, GOPT_INVALID_VALUE},
  };
  // A parent in the wrong memory gives a code that depends on the window: GOPT_INVALID_BUFFER for
  // L1 and GOPT_INVALID_VALUE for TCM, whereas a missing parent gives GOPT_INVALID_VALUE for both.
  for (const auto& [type, parentType, code] : elsewhere) {
    const zvec_host::LogCapture quiet;
    TestGraph graph;
    graph.addBuffer("parent", parentType, 64);
    graph.addSubBuffer("window", type, "parent", 0);
    EXPECT_EQ(graph.schedule({edma()}), code) << uint32_t(type) << " in " << uint32_t(parentType);
  }
}

TEST(Placement, ABufferCannotShareItsNameWithWorkingMemory) {
  const TestKernel kernel{.sizes = {.argTableSize = 128, .argTablePreload = true, .programSize = 1}};
  // The launch's argument table is placed under the first name, so a user buffer called the same
  // gets in its way. Nothing in this graph needs the second name.
  const std::pair<const char*, ErrorCode> cases[] = {
      {"k:c0:k:arg_table_0", GOPT_INVALID_BUFFER},
      {"k:c0:k:arg_table_1", GOPT_SUCCESS},
  };
  for (const auto& [name, code] : cases) {
    const zvec_host::LogCapture quiet;
    TestGraph graph;
    graph.addBuffer(name, BufferType::kL1, 64);
    EXPECT_EQ(graph.schedule({launch({}, kernel)}), code) << name;
  }
}

// Every local argument is placed with its size, so one of no bytes, which was never set, stops the launch.
TEST(Placement, ALocalArgumentOfNoBytesIsRefused) {
  const TestKernel kernel{.sizes = {.argTableSize = 100, .argTablePreload = true, .programSize = 1},
                          .localArgs = {64, 0}};
  const zvec_host::LogCapture quiet;
  TestGraph graph;
  EXPECT_EQ(graph.schedule({launch({}, kernel)}), GOPT_INVALID_VALUE);
}

TEST(Placement, InstancesAreTheWorkGroupsUpToTheLimit) {
  // The limit is 2 cores times 3 instances, so 6. The first launch has 4 groups and stays below
  // it, the second has 32. The last two products are 2^32 and 2^64, which would wrap to 0 in 32
  // and 64 bits.
  const std::pair<std::array<size_t, 3>, uint32_t> cases[] = {
      {{2, 1, 2}, 4}, {{4, 4, 2}, 6}, {{2048, 2048, 1024}, 6}, {{size_t{1} << 32, size_t{1} << 32, 1}, 6}};
  for (const auto& [groups, instances] : cases) {
    TestGraph graph(kInOrder, {.coreCount = 2, .instancesPerCore = 3});
    ASSERT_EQ(graph.schedule({{.kernel = &kSmallKernel, .groups = groups}}), GOPT_SUCCESS);
    EXPECT_EQ(graph.ndr(0).instanceCount, instances);
  }
}

TEST(Placement, LaunchesPreloadAtAlternateEndsAndThePeakIsTheFullestMoment) {
  const TestKernel kernel{.sizes = {.constPoolSize = 512,
                                    .localMemSize = 128,
                                    .argTableSize = 512,
                                    .argTablePreload = true,
                                    .privateMemPerLane = 8,
                                    .privateMemPreload = true,
                                    .programSize = 100}};
  TestGraph graph;
  ASSERT_EQ(graph.scheduler().addSystemBuffer(0, "system", BufferType::kL1, 512, false, false, 0), GOPT_SUCCESS);
  graph.addBuffer("user", BufferType::kL1, 1000, 512);
  ASSERT_EQ(graph.schedule({launch({}, kernel), edma(), launch({}, kernel), launch({}, kernel)}), GOPT_SUCCESS);

  using Preloads = std::vector<DmaDescriptor>;
  // The system holds the first 512 bytes, and the user buffer takes 1024 at the end of L1. The
  // first launch preloads from 512 upwards: pool, argument table, then private memory.
  EXPECT_EQ(graph.ndr(0).dmaDescriptors, (Preloads{{PreloadKind::kConstPool, BufferType::kL1, 512, 512},
                                                   {PreloadKind::kArgTable, BufferType::kL1, 1024, 512},
                                                   {PreloadKind::kPrivateMem, BufferType::kL1, 1536, 512},
                                                   {PreloadKind::kKernelInstruction, BufferType::kItcm, 0, 100}}));
  // The second launch preloads at the other end, just below the user buffer. It needs neither pool
  // nor code, as the first launch of the same kernel has loaded them.
  EXPECT_EQ(graph.ndr(2).dmaDescriptors, (Preloads{{PreloadKind::kArgTable, BufferType::kL1, kL1Size - 2048, 512},
                                                   {PreloadKind::kPrivateMem, BufferType::kL1, kL1Size - 1536, 512}}));
  // The third is back at the low end.
  const InstanceAddr& third = graph.ndr(3).instanceAddrs.at(0);
  EXPECT_EQ((Numbers{third.argTable, third.pmem}), (Numbers{1024, 1536}));
  // Counts the pool once, 512 bytes each of argument table and private memory for two neighbouring
  // launches, and one local memory of 128, which makes 2688.
  constexpr uint64_t kKernelBytes = 512 + 2 * 1024 + 128;
  EXPECT_EQ(graph.scheduler().l1PeakUsage(),
            (L1PeakUsage{.user = 1024, .kernel = kKernelBytes, .system = 512, .free = kL1Size - 1536 - kKernelBytes}));
}

TEST(Placement, WithoutALaunchThePeakIsAnEmptyL1) {
  TestGraph graph;
  graph.addBuffer("user", BufferType::kL1, 1000);
  ASSERT_EQ(graph.schedule({edma()}), GOPT_SUCCESS);
  // The peak is taken over launches, so in a graph without one even the user buffer does not
  // count.
  EXPECT_EQ(graph.scheduler().l1PeakUsage(), L1PeakUsage{.free = kL1Size});
}

}  // namespace
}  // namespace zvec_test
