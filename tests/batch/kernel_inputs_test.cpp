// What a kernel finds when it runs: its arguments, its constants and its code.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "program/binaries.h"
#include "support/groups.h"
#include "support/kernels.h"
#include "zvec_host/code_image.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace zvec_host;

using Tiny = std::array<uint8_t, 4>;
using Shorts = std::array<int16_t, 4>;  // of which a vector of three uses three
using Floats = std::array<float, 4>;

// Members of two sizes and an array, twelve bytes with no gap between them, so that a structure
// copied at a wrong offset or cut short compares unequal.
struct Pair {
  int32_t first;
  uint16_t second[3];
  uint16_t third;
  bool operator==(const Pair&) const = default;
};

// The values that a kernel-language kernel is given.
struct Values {
  int8_t narrow;
  Tiny tiny;
  // A load copies the three used elements, so the fourth keeps the 0 that Echo starts with. The
  // expected values must have 0 there as well.
  Shorts shorts;
  Pair pair;
  Floats floats;
  uint64_t wide;
  Tiny tail;  // a second structure
  bool operator==(const Values&) const = default;
};

// The values are picked to show damage: there are negative numbers, and the wide one has bit 40
// set, so losing its upper word would leave just 6.
constexpr Values kRecorded{
    -5, {1, 2, 3, 4}, {-1, 2, -300, 0}, {-7, {8, 9, 10}, 11}, {.5f, 1, 2, 3}, 1ull << 40 | 6, {4, 3, 2, 1}};
// Every member differs from its counterpart in kRecorded, so a value that was not replaced, or not
// put back, is noticed.
constexpr Values kChanged{99,        {5, 6, 7, 8}, {9, -9, 900, 0}, {1, {2, 3, 4}, 5}, {-1, -2, -3, -4},
                          ~0ull - 9, {9, 9, 0, 9}};

// What one launch saw.
struct Echo {
  // Starts as zeros, so a part that a body does not load compares as 0.
  Values values{};
  std::array<int32_t, 4> words{};  // the narrow values of a compiler-binary kernel, as they lie in their slots
  Bytes buffers;                   // the first byte behind each address
  Bytes constants;
  Bytes localData;
};

// The ways in which three kernels, launched in turn twice, can have their code placed.
struct Placement {
  const char* name;
  size_t codeSize;
  uint32_t instances = 1;
  // How many bytes of arguments go in registers; the arguments after them are on the stack.
  // Without a value the description leaves it open, and registerEndOf() takes the end of the last
  // parameter.
  std::optional<uint32_t> registerBytes;
  bool stackArgumentsInTable = false;  // then only the structures are copied into private memory
};

// Goes into the kernel's otherFlags and makes it read its stack arguments from the argument table,
// so they need no copy in private memory.
constexpr uint64_t kStackArgumentsInTable = uint64_t{1} << 11;

const Placement kPlacements[] = {
    {"Resident", 0}, {"PingPong", 50 << 10}, {"OneAtATime", 100 << 10}, {"InDram", 120 << 10}, {"TwoInstances", 0, 2},
};

// Kernel bodies call this on the memory they may write, before they read the inputs that could be
// damaged. If that memory overlapped an input, the input would come back as 0xEE.
void scribble(std::span<uint8_t> memory) { std::fill(memory.begin(), memory.end(), 0xEE); }

// Builds kernels that report their inputs instead of computing. When a launch runs, the body for
// its first group appends one Echo to mEchoes, and the bodies of all groups add their work ids to
// mWorkIds. The tests record such launches, finalise and run the batch, then compare the echoes
// with what was set. The bodies hold the fixture's address, so they must not run after it is gone.
class KernelInputsTest : public BatchTest {
 protected:
  Kernel makeLanguageEcho(const std::string& name, const Placement& placement, const Bytes& constants) {
    // The body finds the parameters by their place in this list: at[0] is "dram", at[3] "high",
    // at[12] "none". Adding or moving one means changing those indices and the order in setArgs
    // below as well.
    const KernelDescription description{
        .name = name,
        .parameters = {global("dram"), fastGlobal("l1"), constant("tcm"), longAddress("high"), value<int8_t>("narrow"),
                       value<uint8_t>("tiny", 4), local("scratch"), value<int16_t>("shorts", 3),
                       structure<Pair>("pair"), value<float>("floats", 4), value<uint64_t>("wide"),
                       structure<Tiny>("tail"), global("none")},
        .codeSize = placement.codeSize,
        .constants = constants,
        .localMemorySize = 200,
        .privateMemorySize = 16,
        .stackSize = 256,
        .usesOsg = true,
        .otherFlags = placement.stackArgumentsInTable ? kStackArgumentsInTable : 0,
        .registerBytes = placement.registerBytes};
    // Where the registers end, counted from the start of the table. It is worked out here because
    // the body has the offsets but not the description.
    const size_t tableSize = registerEndOf(description);
    Kernel kernel = makeKernel(mContext, description, [this, tableSize](KernelCall& call, const Offsets& at) {
      noteWorkIds(call);
      // The body runs once for each group, and one echo per launch is enough. The ids have been
      // noted before this, for all the groups.
      if (call.groupId[0] != 0) return;
      // No two kinds of working memory may overlap.
      scribble(call.localMemory.first(200));
      // The local argument, with the 96 bytes that setArgs gives it below.
      scribble(call.buffer<uint8_t>(at[6], 96));
      EXPECT_EQ(call.osgArea.size(), 15 * KernelCall::kOsgEntrySize);
      scribble(call.osgArea);

      // An argument that reaches the end of the table goes on at its start.
      Bytes table(call.argumentTable.begin(), call.argumentTable.begin() + tableSize);
      // Putting the whole table again behind its first tableSize bytes lets one copy read an
      // argument that wraps. If tableSize were 40, 16 bytes from offset 32 would give bytes 32 to
      // 39 and then bytes 0 to 7.
      table.insert(table.end(), call.argumentTable.begin(), call.argumentTable.end());
      const auto load = [&](auto& value, size_t index, size_t size) {
        std::memcpy(&value, &table.at(at[index]), size);
      };

      // The reference stays valid while it is filled, as nothing else is added to mEchoes before
      // the body ends.
      Echo& echo = mEchoes.emplace_back();
      uint64_t high = 0;
      load(high, 3, sizeof high);
      load(echo.values.narrow, 4, 1);
      load(echo.values.tiny, 5, sizeof(Tiny));
      // A vector of three is loaded as its 6 bytes; reading 8 would bring in whatever lies behind
      // it.
      load(echo.values.shorts, 7, 3 * sizeof(int16_t));
      load(echo.values.floats, 9, sizeof(Floats));
      load(echo.values.wide, 10, sizeof(uint64_t));
      // Taken from the last lane, to show that the structure was copied beyond the first. The
      // other structure is read without naming a lane.
      echo.values.pair = call.structure<Pair>(at[8], KernelCall::kLanes - 1);
      echo.values.tail = call.structure<Tiny>(at[11]);
      for (size_t i = 0; i < 3; ++i) echo.buffers.push_back(call.buffer<uint8_t>(at[i], 1)[0]);
      echo.buffers.push_back(call.memory<uint8_t>(high, 1)[0]);
      echo.constants.assign(call.constants.begin(), call.constants.end());
      // The address needs more than 32 bits, so this argument would be useless if half of it were
      // lost.
      EXPECT_GT(high, UINT32_MAX);
      // The null buffer that was set for "none" reaches the kernel as address 0.
      EXPECT_EQ(call.arg<uint32_t>(at[12]), 0u);
    });
    const Values& v = kRecorded;
    setArgs(kernel, mDram, mL1, mTcm, mHigh, v.narrow, v.tiny, LocalMemory{96}, v.shorts, v.pair, v.floats, v.wide,
            v.tail, cl_mem{});
    return kernel;
  }

  // The counterpart for compiler binaries. It has no structures, vectors or stack arguments, but
  // it does have initial data in its local memory, and its narrow values are looked at as whole
  // words.
  Kernel makeCompilerEcho(const std::string& name, const Placement& placement, const Bytes& constants) {
    const KernelDescription description{
        .name = name,
        .parameters = {global("dram"), global("l1"), global("tcm"), value<int8_t>("a"), value<uint8_t>("b"),
                       value<int16_t>("c"), value<uint16_t>("d"), value<uint64_t>("wide")},
        .codeSize = placement.codeSize,
        .constants = constants,
        .localMemorySize = 200,
        .privateMemorySize = 16,
        .localData = kLocalData};
    Kernel kernel =
        makeKernel(mContext, description, Toolchain::kCompilerBinary, [this](KernelCall& call, const Offsets& at) {
          noteWorkIds(call);
          if (call.groupId[0] != 0) return;
          Echo& echo = mEchoes.emplace_back();
          // Must come before the scribbling below, which covers the same first bytes of local
          // memory.
          echo.localData.assign(call.localMemory.begin(), call.localMemory.begin() + kLocalData.size());
          scribble(call.localMemory.first(200));
          scribble(call.privateMemory);
          EXPECT_TRUE(call.osgArea.empty());

          for (size_t i = 0; i < 3; ++i) echo.buffers.push_back(call.buffer<uint8_t>(at[i], 1)[0]);
          // Reads 32 bits for parameters of 8 and 16, so the way in which they were widened can be
          // seen.
          for (size_t i = 0; i < 4; ++i) echo.words[i] = call.arg<int32_t>(at[3 + i]);
          echo.values.wide = call.arg<uint64_t>(at[7]);
          echo.constants.assign(call.constants.begin(), call.constants.end());
          // The table of 128 bytes has 32 words; the first holds the count of the others, so it is
          // 31.
          EXPECT_EQ(call.arg<uint32_t>(0), 31u) << "the words that follow, in a table of 128 bytes";
        });
    // The first two values have the same byte, 0xFE, and differ just in their type. The signed one
    // must arrive as -2 and the unsigned one as 254, so widening without regard to the sign fails
    // for one of them.
    setArgs(kernel, mDram, mL1, mTcm, int8_t{-2}, uint8_t{0xFE}, int16_t{-300}, uint16_t{0xFF00}, kRecorded.wide);
    return kernel;
  }

  // For a kernel whose last parameter is one word.
  static size_t registerEndOf(const KernelDescription& description) {
    const Offsets at = tableOffsets(description);
    return description.registerBytes ? at.front() + *description.registerBytes : at.back() + sizeof(uint32_t);
  }

  void noteWorkIds(const KernelCall& call) {
    call.forEachItem([&](const WorkId& id) { mWorkIds.insert(id); });
  }

  // The contents of the on-chip buffers are written by the batch itself, so this has to be
  // recorded before the launches that read them. The patterns repeat one byte, and a kernel finds
  // 0x22 or 0x33 at any place in them.
  void recordOnChipContents() {
    recordFill(mBatch, mL1, 0x22222222, 128);
    recordFill(mBatch, mTcm, 0x33333333, 128);
  }

  static inline const Bytes kLocalData{7, 7, 1, 2, 3};

  // A sub-buffer in the second half of its parent, so the address that a kernel gets has to
  // include an offset.
  const Buffer mDram = makeSubBuffer(bufferWith(Bytes(256, 0x11)), 128, 128);
  const Buffer mL1 = buffer(128, kInL1);
  const Buffer mTcm = buffer(128, kInTcm);
  // Named "high", so that a test can put another buffer in its place through the batch's
  // arguments.
  const Buffer mHigh = makeBufferWith(mContext, Bytes(16, 0x44), kBatchArgument | CL_MEM_HIGH_ADDR_QBX, "high");
  // One for each launch, in the order in which they ran.
  std::vector<Echo> mEchoes;
  // A multiset, so that an item that ran twice is not mistaken for one that ran once.
  std::multiset<WorkId> mWorkIds;
};

// Runs the same six launches for every row of kPlacements. Where the code lies must make no
// difference to what a kernel finds.
class EchoTest : public KernelInputsTest, public testing::WithParamInterface<Placement> {
 protected:
  static constexpr size_t kKernels = 3;

  // The last kernel shares the constants of the first.
  static Bytes constantsOf(size_t launch) { return Bytes(100, launch % kKernels % 2 + 1); }

  void runEchoes(Toolchain toolchain) {
    // Holds until the end of this function, and so for both the finalisation and the run.
    const ScopedSetting instances(ConfigKey::kKernelInstances, GetParam().instances);
    recordOnChipContents();
    std::vector<Kernel> kernels;
    for (size_t i = 0; i < kKernels; ++i) {
      const std::string name = "echo" + std::to_string(i);
      kernels.push_back(toolchain == Toolchain::kKernelLanguage ? makeLanguageEcho(name, GetParam(), constantsOf(i))
                                                                : makeCompilerEcho(name, GetParam(), constantsOf(i)));
    }
    constexpr size_t kItems = 128;
    // Goes round the kernels twice: 0, 1, 2, 0, 1, 2. By its second turn a kernel's code may have
    // been displaced by the others, and it then has to be brought back.
    for (size_t i = 0; i < 2 * kKernels; ++i) recordLaunch(mBatch, kernels[i % kKernels], kItems);
    ASSERT_CL(finalize());
    ASSERT_CL(run());
    ASSERT_EQ(mEchoes.size(), 2 * kKernels);
    // The echoes are in the order of the launches, so the index of an echo gives the constants
    // that it should have.
    for (size_t i = 0; i < mEchoes.size(); ++i) EXPECT_EQ(mEchoes[i].constants, constantsOf(i));

    std::multiset<WorkId> everyItemOfEachLaunch;
    // 2 * 3 * 128 = 768 entries, in which each id from 0 to 127 occurs six times, once for each
    // launch. The comparison fails for an item left out as well as for one that ran twice.
    for (uint64_t i = 0; i < 2 * kKernels * kItems; ++i) everyItemOfEachLaunch.insert({i % kItems, 0, 0});
    EXPECT_EQ(mWorkIds, everyItemOfEachLaunch);
  }
};

TEST_P(EchoTest, KernelLanguage) {
  runEchoes(Toolchain::kKernelLanguage);
  for (const Echo& echo : mEchoes) {
    EXPECT_EQ(echo.values, kRecorded);
    // In the order in which the body adds them: DRAM, L1, TCM, and last the buffer at the high
    // address.
    EXPECT_EQ(echo.buffers, (Bytes{0x11, 0x22, 0x33, 0x44}));
  }
}

TEST_P(EchoTest, CompilerBinary) {
  runEchoes(Toolchain::kCompilerBinary);
  for (const Echo& echo : mEchoes) {
    // The last word is 65280. Had the unsigned 16-bit value been widened as a signed one, it would
    // be -256.
    EXPECT_THAT(echo.words, testing::ElementsAre(-2, 0xFE, -300, 0xFF00));
    EXPECT_EQ(echo.values.wide, kRecorded.wide);
    EXPECT_EQ(echo.buffers, (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(echo.localData, kLocalData);
  }
}

// The name of the row becomes part of the test's name. GoogleTest wants such names to be unique
// and made of letters and digits, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(, EchoTest, testing::ValuesIn(kPlacements), [](const auto& info) { return info.param.name; });

TEST_F(KernelInputsTest, ArgumentsGoOnAtTheStartOfTheTableWhereverTheRegistersEnd) {
  recordOnChipContents();
  // Between and inside all the arguments, and once where only the alignment of the next reaches the end; with the
  // stack arguments read from the table or copied.
  for (uint32_t registerBytes = 4; registerBytes <= 72; registerBytes += 4) {
    for (const bool inTable : {false, true}) {
      // The suffix gives the two variants of one size different names, so that each launch has a
      // kernel of its own.
      recordLaunch(mBatch, makeLanguageEcho("echo" + std::to_string(registerBytes) + (inTable ? "t" : ""),
                                            {.registerBytes = registerBytes, .stackArgumentsInTable = inTable}, {}));
    }
  }
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  // There are 18 sizes, from 4 to 72 in steps of 4, with two variants each.
  ASSERT_EQ(mEchoes.size(), 36u);
  for (const Echo& echo : mEchoes) {
    // The number leads back to the case: half of it, rounded down, plus one, times 4 gives the
    // register bytes, and an odd number means that the table was used. Launch 11 has 24 bytes and
    // reads its stack arguments from the table.
    EXPECT_EQ(echo.values, kRecorded) << "launch " << &echo - mEchoes.data();
    EXPECT_EQ(echo.buffers, (Bytes{0x11, 0x22, 0x33, 0x44}));
  }
}

TEST_F(KernelInputsTest, EveryKindOfValueCanBeChangedAndGoesBackToWhatWasRecorded) {
  recordOnChipContents();
  // With 24 bytes of registers some of the arguments are on the stack, so both kinds get changed.
  // The launch's name, "l", is the prefix by which its arguments are set below.
  recordLaunch(mBatch, makeLanguageEcho("language", {.registerBytes = 24}, {}), 1, {.name = "l"});
  recordLaunch(mBatch, makeCompilerEcho("compiler", {}, {}), 1, {.name = "c"});
  ASSERT_CL(finalize());

  // An instance takes the batch's arguments when it is added, and is set up only when its group is finalised.
  const Group untouched = groupOf(mContext, {mBatch});

  const Values& v = kChanged;
  const Buffer high = bufferWith(Bytes(16, 0x55), CL_MEM_HIGH_ADDR_QBX);
  // All the calls are made while the list is built, and then their results are checked. Arguments
  // of the language kernel go by their names, and those of the compiler kernel by their positions.
  for (const cl_int result :
       {setBatchArg(mBatch, "high", high), setBatchArg(mBatch, "l:narrow", v.narrow),
        setBatchArg(mBatch, "l:tiny", v.tiny), setBatchArg(mBatch, "l:shorts", v.shorts),
        setBatchArg(mBatch, "l:pair", v.pair), setBatchArg(mBatch, "l:floats", v.floats),
        setBatchArg(mBatch, "l:wide", v.wide), setBatchArg(mBatch, "l:tail", v.tail),
        setBatchArg(mBatch, "c:arg3", int8_t{5}), setBatchArg(mBatch, "c:arg4", uint8_t{0x80}),
        setBatchArg(mBatch, "c:arg5", int16_t{-1}), setBatchArg(mBatch, "c:arg6", uint64_t{0x7777'8001})}) {
    EXPECT_CL(result);
  }
  ASSERT_CL(run());
  // Finalised after the batch was changed and run, which is the moment when a mistaken look at the
  // batch's present arguments would show.
  ASSERT_CL(clFinalizeBatchGroupQBX(untouched));
  ASSERT_CL(runGroup(mQueue, untouched));

  // Two launches from the batch's own run, then two from the group's, each time the language
  // kernel first.
  ASSERT_EQ(mEchoes.size(), 4u);
  EXPECT_EQ(mEchoes[0].values, kChanged);
  EXPECT_EQ(mEchoes[0].buffers.back(), 0x55);
  // The last argument has 16 bits but was set with 0x77778001. Its low half is kept and widened
  // without a sign, to 0x8001.
  EXPECT_THAT(mEchoes[1].words, testing::ElementsAre(5, 0x80, -1, 0x8001));
  EXPECT_EQ(mEchoes[2].values, kRecorded);
  EXPECT_EQ(mEchoes[2].buffers.back(), 0x44);
  EXPECT_THAT(mEchoes[3].words, testing::ElementsAre(-2, 0xFE, -300, 0xFF00));
}

TEST_F(KernelInputsTest, TheToolchainsDoNotShareEqualConstants) {
  const Bytes constants{1, 2, 3, 4};
  recordOnChipContents();
  recordLaunch(mBatch, makeLanguageEcho("language", {}, constants));
  recordLaunch(mBatch, makeCompilerEcho("compiler", {}, constants));
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  ASSERT_EQ(mEchoes.size(), 2u);
  // The pool itself is not looked at. What counts is that both kernels see exactly these four
  // bytes, with neither more nor fewer.
  for (const Echo& echo : mEchoes) EXPECT_EQ(echo.constants, constants);
}

TEST_F(KernelInputsTest, TheLaunchesOfABatchShareEqualConstantsAndOtherBatchesHaveTheirOwn) {
  const auto poolBytes = [&] {
    return query<cl_uint>(clGetRingBufferInfoQBX, mDevice, CL_RING_BUF_CONST_POOL_USED_QBX);
  };
  const auto withConstants = [&](const char* name) {
    return makeKernel(mContext, {.name = name, .constants = Bytes(100, 3)});
  };
  const Kernel first = withConstants("first"), second = withConstants("second");
  const cl_uint before = poolBytes();
  const Batch alone = makeBatch(mContext);
  recordLaunch(alone, first);
  ASSERT_CL(clFinalizeBatchQBX(alone));
  // What one batch with these constants takes. The batch stays alive to the end of the test, so
  // its part is still in the later reading.
  const cl_uint onePool = poolBytes() - before;
  EXPECT_GT(onePool, 0u);

  for (const cl_kernel kernel : {first.get(), second.get(), first.get()}) recordLaunch(mBatch, kernel);
  ASSERT_CL(finalize());
  // One share for the batch above and one for mBatch, with its three launches. If the two kernels
  // of mBatch did not share, the total would be three, and with a share for each launch it would
  // be four.
  EXPECT_EQ(poolBytes() - before, 2 * onePool);
}

// Two names share one copy of their code in DRAM. The first stays in the ITCM; the place of the second is soon reused.
TEST_F(KernelInputsTest, KernelsWithEqualCodeKeepTheirOwnPlaces) {
  std::string ran;
  const auto make = [&](const char* name, char function) {
    // The letter stands in the code image and chooses the function that runs. A kernel sent to a
    // place that holds other code would therefore add the wrong letter.
    registerKernel({function}, [&ran, function](KernelCall&) { ran += function; });
    // At 36 KiB, three kernels take 108 KiB of the 112 and a fourth no longer fits, so with four
    // of them a place has to be used again.
    return makeKernel(mContext, {.name = name, .code = makeCodeImage(std::string{function}, 36 << 10)});
  };
  const Kernel often = make("often", 'a'), twin = make("twin", 'a'), b = make("b", 'b'), c = make("c", 'c');
  for (const cl_kernel kernel : {often.get(), twin.get(), b.get(), c.get(), often.get()}) recordLaunch(mBatch, kernel);
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  // In the order of the launches. "often" and "twin" both add an "a", and the last letter shows
  // that "often" still found its code after "b" and "c" had been loaded.
  EXPECT_EQ(ran, "aabca");
}

TEST_F(KernelInputsTest, ACompilerValueIsWidenedToAWordAndNoFurther) {
  constexpr uint64_t kByValueWithoutScalar = 1 << 11;
  Parameter padded = value<int16_t>("padded"), opaque = value<int32_t>("opaque");
  // Declares eight bytes for a type of 16 bits, so that there is an upper word which widening
  // might wrongly fill.
  padded.size = 8;
  opaque.typeBits = kByValueWithoutScalar;
  std::vector<uint64_t> seen;
  const Kernel kernel =
      makeKernel(mContext, {.name = "odd", .parameters = {padded, opaque, value<int16_t>("high0")}},
                 Toolchain::kCompilerBinary, [&](KernelCall& call, const Offsets& at) {
                   // The first is read with 64 bits to include the word above the widened value.
                   seen = {call.arg<uint64_t>(at[0]), call.arg<uint32_t>(at[1]), call.arg<uint32_t>(at[2])};
                 });
  // Sets the first argument; the other two follow separately.
  setArgs(kernel, int64_t{-2});
  ASSERT_CL(clSetKernelArg(kernel, 1, sizeof(int32_t), nullptr));  // the only way to set it
  ASSERT_CL(setArg(kernel, 2, int16_t{0x12}));                     // signed, with a top byte of 0
  recordLaunch(mBatch, kernel);
  ASSERT_CL(finalize());
  // Each is declared with the size that it is set with.
  EXPECT_THAT(queryArray<cl_ulong>(clGetBatchInfoQBX, mBatch, CL_BATCH_ARG_SIZES_QBX), testing::ElementsAre(8, 4, 2));
  ASSERT_CL(run());
  // -2 becomes 0xFFFFFFFE in its own word, and the word above stays 0 instead of taking the sign.
  // The argument that was set without a value reads as 0.
  EXPECT_THAT(seen, testing::ElementsAre(0xFFFF'FFFE, 0, 0x12));
}

// The host's pools hand out blocks full of the poison byte, as a device pool may hand back what its last user left.
TEST_F(KernelInputsTest, TablesAndConstantsHoldNothingThatTheirPoolLeft) {
  // In force before the batches below are finalised, so the blocks that they take from the pools
  // are full of the poison byte.
  const zvec_host::ScopedSetting poison("poison", "1");
  for (const Toolchain toolchain : {Toolchain::kKernelLanguage, Toolchain::kCompilerBinary}) {
    Bytes table, constants;
    const std::string name = toolchain == Toolchain::kCompilerBinary ? "bare_ci" : "bare_cl";
    const Kernel kernel = makeKernel(mContext, {.name = name, .parameters = {value<int32_t>("v")}, .constants = {1, 2}},
                                     toolchain, [&](KernelCall& call, const Offsets&) {
                                       if (call.groupId[0] != 0) return;
                                       table.assign(call.argumentTable.begin(), call.argumentTable.end());
                                       constants.assign(call.constants.begin(), call.constants.end());
                                     });
    setArgs(kernel, int32_t{7});
    const Batch batch = makeBatch(mContext);
    recordLaunch(batch, kernel);
    ASSERT_CL(clFinalizeBatchQBX(batch));
    ASSERT_CL(runBatch(mQueue, batch));
    // Looks at the whole table and not just at the argument, since the unused parts have to be
    // cleared too.
    EXPECT_EQ(std::count(table.begin(), table.end(), zvec_host::kPoisonByte), 0) << name;
    EXPECT_EQ(constants, (Bytes{1, 2})) << name;
  }
}

// Words of the one kernel record of a packed program binary.
constexpr size_t kRecord = 128;
// Byte offsets from the start of the binary: the table's size, for example, is at 128 + 0x6c =
// 236. The rows below overwrite the words there.
constexpr size_t kPrivateSize = kRecord + 0x44, kStructArea = kRecord + 0x5c, kStackArguments = kRecord + 0x60,
                 kTableSize = kRecord + 0x6c, kPadding = kRecord + 0x8c;

// Starts from a valid binary and changes a word or two of its layout for each row. Finalisation
// has to notice that the arguments no longer fit, before anything is copied by that layout.
TEST_F(KernelInputsTest, ALayoutThatDoesNotHoldTheArgumentsIsRefused) {
  using Block = std::array<uint8_t, 20>;
  // The registers hold the address of the structure and the four integers, 4 + 16 = 20 bytes. With
  // the 20 bytes of the structure itself, that makes 40.
  const KernelDescription description{.name = "layout",
                                      .parameters = {structure<Block>("block"), value<int32_t>("four", 4)}};
  const Bytes valid = writeProgramBinary({.kernels = {description}});  // 20 bytes of structure, 20 of registers
  const Bytes minus20{0xEC, 0xFF, 0xFF, 0xFF};
  // Finds where the binary keeps the structure's offset, by looking for the first -20 as a
  // little-endian word. The rows then put it one byte too low, above zero, and far out of range.
  const size_t structOffset = std::search(valid.begin(), valid.end(), minus20.begin(), minus20.end()) - valid.begin();

  const struct {
    std::vector<std::pair<size_t, int32_t>> words;
    // Refusal is the default, so the rows that name a result are the valid layouts.
    cl_int expected = CL_INVALID_KERNEL_ARGS;
  } kCases[] = {
      {{}, CL_SUCCESS},
      {{{kTableSize, 38}}},  // the last lane would stick out
      {{{kTableSize, 0}}},
      {{{kStructArea, 0}, {kTableSize, 16}}},  // the registers are full, and there is no stack
      {{{kStructArea, 0}, {kTableSize, 0}}},   // no room even for the structure's address
      {{{kStructArea, 0}, {kStackArguments, 8}, {kTableSize, 20}}, CL_SUCCESS},
      {{{kStructArea, 0}, {kStackArguments, 4}, {kTableSize, 16}}},  // the stack would run into the first register
      {{{kStructArea, -4}, {kStackArguments, 24}}},
      {{{kPadding, 24}}},
      {{{kPrivateSize, 16}}},
      {{{structOffset, -21}}},
      {{{structOffset, 1}}},
      {{{structOffset, INT32_MAX}}},
  };
  for (const auto& row : kCases) {
    Bytes binary = valid;
    for (const auto& [offset, word] : row.words) binary = patched(binary, offset, word);
    cl_int err = CL_SUCCESS;
    const Kernel kernel(clCreateKernel(tryProgram(mContext, binary, err), "layout", &err));
    // The kernel can still be created from a changed binary. It is finalisation that judges the
    // layout.
    ASSERT_CL(err);
    // Both arguments are set, so that a refusal cannot come from a missing one.
    setArgs(kernel, Block{}, std::array<int32_t, 4>{});
    const Batch batch = makeBatch(mContext);
    recordLaunch(batch, kernel);
    EXPECT_EQ(clFinalizeBatchQBX(batch), row.expected) << "row " << &row - kCases;
  }
}

// No structure or stack argument needs copying, so no preload is planned for the private memory.
TEST_F(KernelInputsTest, PrivateMemoryWithNothingToHoldRuns) {
  recordLaunch(mBatch,
               makeKernel(mContext, {.name = "bare", .privateMemorySize = 16}, [](KernelCall&, const Offsets&) {}));
  ASSERT_CL(finalize());
  EXPECT_CL(run());
}

// Nor from the constants that are loaded before it.
TEST_F(KernelInputsTest, PrivateMemoryCannotBeFilledWithoutATable) {
  // With and without constants, because they are loaded before the private memory and could be
  // taken for its source.
  for (const Bytes& constants : {Bytes{}, Bytes{1, 2}}) {
    const Bytes valid =
        writeProgramBinary({.kernels = {{.name = "bare", .constants = constants, .privateMemorySize = 16}}});
    cl_int err = CL_SUCCESS;
    mBatch = makeBatch(mContext);
    recordLaunch(mBatch,
                 Kernel(clCreateKernel(tryProgram(mContext, patched(valid, kTableSize, 0), err), "bare", &err)));
    const LogCapture log;
    EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX) << constants.size();
    // Many failures share the code above, and this text shows that it was the preload that was
    // refused.
    EXPECT_THAT(log.text(), testing::HasSubstr("illegal preload"));
  }
}

// Unless the kernel reads them from its table, the arguments past the registers are on the stack of every lane.
TEST_F(KernelInputsTest, StackArgumentsAreCopiedToEachLaneUnlessReadFromTheTable) {
  // A value that is easy to recognise, since the test searches for it instead of knowing where the
  // stack lies.
  constexpr uint32_t kMark = 0xC0FFEE42;
  for (const bool inTable : {false, true}) {
    std::vector<bool> found;
    // Four bytes of registers hold "first" alone, which pushes "stacked" onto the stack. The
    // variants have different names, so each is a kernel of its own.
    const KernelDescription description{.name = inTable ? "stack_in_table" : "stack",
                                        .parameters = {value<int32_t>("first"), value<uint32_t>("stacked")},
                                        .privateMemorySize = 16,
                                        .otherFlags = inTable ? kStackArgumentsInTable : 0,
                                        .registerBytes = 4};
    const Kernel kernel = makeKernel(mContext, description, [&](KernelCall& call, const Offsets&) {
      const size_t perLane = call.privateMemory.size() / KernelCall::kLanes;
      // The first and the last lane stand for all those between them.
      for (const size_t lane : {size_t{0}, KernelCall::kLanes - 1}) {
        bool has = false;
        // Tries every byte offset at which four bytes still fit in the lane's part, so no
        // alignment is assumed.
        for (size_t start = 0; start + sizeof kMark <= perLane; ++start) {
          uint32_t word = 0;
          // A lane's bytes are fetched one at a time and put together with the lowest first, so
          // the test need not know how the lanes are laid out in memory.
          for (size_t i = 0; i < sizeof word; ++i) word |= uint32_t{call.privateByte(lane, start + i)} << 8 * i;
          has |= word == kMark;
        }
        found.push_back(has);
      }
    });
    setArgs(kernel, int32_t{1}, kMark);
    mBatch = makeBatch(mContext);
    recordLaunch(mBatch, kernel);
    ASSERT_CL(finalize());
    ASSERT_CL(run());
    // One result for each of the two lanes: the mark is there when the arguments were copied, and
    // absent when the kernel reads the table.
    EXPECT_THAT(found, testing::ElementsAre(!inTable, !inTable)) << inTable;
  }
}

// The smallest size that is not empty. The bodies copy whole areas and not just the first byte, so
// the sizes that the kernel sees are checked along with the contents.
TEST_F(KernelInputsTest, ALocalMemoryAndAConstantPoolOfOneByteGetTheirData) {
  Bytes local, constants;
  recordLaunch(mBatch, makeKernel(mContext, {.name = "tiny", .constants = {0xC3}, .localData = {0x5A}},
                                  Toolchain::kCompilerBinary, [&](KernelCall& call, const Offsets&) {
                                    local.assign(call.localMemory.begin(), call.localMemory.end());
                                    constants.assign(call.constants.begin(), call.constants.end());
                                  }));
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  EXPECT_EQ(local, Bytes{0x5A});
  EXPECT_EQ(constants, Bytes{0xC3});
}

TEST_F(KernelInputsTest, LocalDataThatIsLongerThanTheLocalMemoryIsRefused) {
  // A compiler binary ends in the hash of all before it.
  constexpr size_t kLocalMemorySize = 8;
  Bytes binary = writeCompilerBinary({.name = "overfull", .localData = kLocalData});
  // Declares 4 bytes of local memory for the 5 bytes of data, one too few.
  poke(binary, kLocalMemorySize, kLocalData.size() - 1);
  const size_t hashed = binary.size() - sizeof(uint64_t);
  // The hash covers the word just changed, so it is computed again over all but the last 8 bytes.
  // Otherwise the binary could be turned down for its hash, and the length would never be tested.
  poke<uint64_t>(binary, hashed, zvec_util::v3::genHash::genHash(reinterpret_cast<const char*>(binary.data()), hashed));

  cl_int err = CL_SUCCESS;
  recordLaunch(mBatch,
               Kernel(ciCreateKernelWithBinaryQBX(mContext, mDevice, "overfull", binary.data(), binary.size(), &err)));
  EXPECT_EQ(finalize(), CL_INVALID_SCHEDULER_QBX);
}

}  // namespace
}  // namespace zvec_test
