// What the batch layer reads of a kernel, and its code in device memory.
#include <cstring>
#include <set>
#include <thread>

#include "declarations.h"
#include "memory/buffer_base.h"
#include "program/kernel.h"

namespace zvec_test {
namespace {

using zvec_host::ScopedSetting;

// Reaches behind the cl_kernel handle to the rtKernel, so that tests can compare the parsed
// information and the address of the uploaded code. Both helpers hand out borrowed objects, which
// are good for comparing while a kernel still holds them.
class KernelInfoTest : public ContextTest {
 protected:
  static const KernelInfoBase& infoOf(cl_kernel kernel) { return rtKernel::get(kernel)->info(); }
  static rtBufferBase* codeOf(cl_kernel kernel) { return rtKernel::get(kernel)->getInstructionBuffer().get(); }

  Kernel fromCompiler(const KernelDescription& description) {
    return makeKernel(mContext, description, Toolchain::kCompilerBinary);
  }
};

TEST_F(KernelInfoTest, BothToolchainsCarryTheSizesAndImages) {
  const KernelDescription description{.name = "k",
                                      .constants = Bytes(16, 7),
                                      .elf = {1, 2, 3},
                                      .localMemorySize = 100,
                                      .privateMemorySize = 200,
                                      .stackSize = 300,
                                      .usesOsg = true,
                                      .localData = {4, 5}};
  for (const Toolchain toolchain : kToolchains) {
    const Kernel kernel = makeKernel(mContext, description, toolchain);
    const KernelInfoBase& info = infoOf(kernel);
    EXPECT_EQ(info.getConstPool(), description.constants);
    EXPECT_EQ(info.getConstPoolHash(), rtHash::of(description.constants));
    // The pool of the kernel language is 256 bytes larger than its 16 bytes of constants: 16 + 256
    // = 272. A compiler binary adds nothing.
    EXPECT_EQ(info.getTotalPoolSize(), toolchain == Toolchain::kKernelLanguage ? 272u : 16u);
    EXPECT_EQ(info.getELF(), description.elf);
    EXPECT_EQ(info.getLocalMemorySize(), 100u);
    EXPECT_EQ(info.getPrivateMemorySize(), 200u);
    EXPECT_EQ(info.getRVStackSize(), 300u);
    EXPECT_EQ(info.getOsgMaxCount(), 15u);

    const Kernel bare = makeKernel(mContext, {.name = "bare"}, toolchain);
    // Without constants there is nothing to hash and nothing to add: the hash is 0 and the total
    // is 0, not 256.
    EXPECT_EQ(infoOf(bare).getConstPoolHash().value, 0u);
    EXPECT_EQ(infoOf(bare).getTotalPoolSize(), 0u);
    EXPECT_EQ(infoOf(bare).getOsgMaxCount(), 0u);
  }
  EXPECT_EQ(infoOf(fromCompiler(description)).as<KernelInfoCI>().getLocalSection(), description.localData);
}

TEST_F(KernelInfoTest, TheKernelLanguageTableHasThreeAreas) {
  const KernelDescription description{.name = "k",
                                      .parameters = {value<int8_t>("a"), value<int16_t>("b"), structure<char[10]>("s"),
                                                     longAddress("far"), global("g")},
                                      .registerBytes = 12};
  const Kernel kernel = makeKernel(mContext, description);
  const auto& info = infoOf(kernel).as<KernelInfoCL>();
  // The 32 bytes are 8 for stack arguments, 12 for structures (10 rounded up to whole words) and
  // 12 for registers. The first four parameters fill the register area from 20 on, at 20, 22, 24
  // and 28, and s takes just 4 bytes there. With the registers full, g goes to the stack area, at
  // 4. The private memory of 20 is the 8 and the 12 of the first two areas.
  EXPECT_EQ(info.declaration().stackArgumentSize, 8u);
  EXPECT_EQ(info.declaration().structAreaSize, 12u);
  EXPECT_EQ(info.getArgBufSize(), 32u);
  EXPECT_EQ(info.getPrivateMemorySize(), 20u);
  EXPECT_EQ(tableOffsets(description), (Offsets{20, 22, 24, 28, 4}));
}

TEST_F(KernelInfoTest, ACompilerBinaryTableIsWholeWordsAfterACount) {
  const KernelDescription odd{.name = "k", .parameters = {value<int8_t>("a"), global("b"), declared({11, 5}, 6)}};
  // Each parameter is rounded up to whole words, 4 + 4 + 8 = 16, and the count in front moves the
  // first one to offset 4.
  EXPECT_EQ(infoOf(fromCompiler(odd)).getRegisterArgumentSize(), 16u);
  EXPECT_EQ(tableOffsets(odd, Toolchain::kCompilerBinary), (Offsets{4, 8, 12}));
  // The count and 124 bytes fill 128 exactly. One byte more is rounded up to 128, makes 132 with
  // the count, and needs the next size, 256.
  EXPECT_EQ(infoOf(fromCompiler({.name = "k", .parameters = {declared({11, 5}, 124)}})).getArgBufSize(), 128u);
  EXPECT_EQ(infoOf(fromCompiler({.name = "k", .parameters = {declared({11, 5}, 125)}})).getArgBufSize(), 256u);
}

TEST_F(KernelInfoTest, SettingsOverrideTheStackOfACompilerBinary) {
  // The override counts when it is exactly 1 and the size is not 0. In the other rows the kernel
  // keeps its own 64, even with an override of 2.
  const struct {
    uint32_t override, size, expected;
  } cases[] = {{1, 4096, 4096}, {1, 0, 64}, {0, 4096, 64}, {2, 4096, 64}};
  for (const auto& row : cases) {
    const ScopedSetting override(ConfigKey::kOverrideStackSize, row.override), size(ConfigKey::kStackSize, row.size);
    EXPECT_EQ(infoOf(fromCompiler({.name = "k", .stackSize = 64})).getRVStackSize(), row.expected);
  }
}

TEST_F(KernelInfoTest, CodeReachesDeviceMemoryWithATrailerOnlyFromACompilerBinary) {
  const auto deviceBytes = [](cl_kernel kernel) {
    const auto* bytes = static_cast<const uint8_t*>(codeOf(kernel)->getVA());
    return Bytes(bytes, bytes + codeOf(kernel)->size());
  };
  const KernelDescription description{.name = "k", .code = Random(1).bytes(100), .usesEdma = true};
  Bytes expected = *description.code;
  // The 100 bytes of code are followed by zeros up to 128.
  expected.resize(128);
  const Kernel plain = makeKernel(mContext, description);
  EXPECT_EQ(deviceBytes(plain), expected);
  EXPECT_EQ(codeOf(plain)->name(), "instr:k");

  expected.resize(192);
  std::memcpy(&expected[100], "prot\1", 5);
  // The checksum covers the code and the first 36 bytes of the trailer, so the mark must be in
  // place before it is computed. It ends at 136 + 8 = 144, the size expected of the instruction
  // memory, and zeros fill the block up to 192.
  const rtHash checksum = rtHash::of({expected.data(), 136});
  std::memcpy(&expected[136], &checksum.value, 8);
  const Kernel sealed = fromCompiler(description);
  EXPECT_EQ(deviceBytes(sealed), expected);
  EXPECT_EQ(infoOf(sealed).getInstructionMemory().size(), 144u);
}

TEST_F(KernelInfoTest, EqualCodeIsSharedWithinAContextWhileAKernelHoldsIt) {
  // The two differ in name alone, so sharing must go by the code and not by the name.
  const KernelDescription one{.name = "one", .code = Bytes{1}}, twin{.name = "twin", .code = Bytes{1}};
  const Context otherContext = makeContext();
  for (const Toolchain toolchain : kToolchains) {
    Kernel first = makeKernel(mContext, one, toolchain);
    // The second kernel is a temporary that goes at the end of the statement, so first stays the
    // one holder of the shared copy.
    EXPECT_EQ(codeOf(makeKernel(mContext, twin, toolchain)), codeOf(first));
    EXPECT_NE(codeOf(makeKernel(mContext, {.name = "one", .code = Bytes{2}}, toolchain)), codeOf(first));
    EXPECT_NE(codeOf(makeKernel(otherContext, one, toolchain)), codeOf(first));
    {
      // With sharing off, equal code gets a copy of its own even while first is alive.
      const ScopedSetting unshared(ConfigKey::kShareCode, 0);
      EXPECT_NE(codeOf(makeKernel(mContext, one, toolchain)), codeOf(first));
    }
    // Counted before the reset, so the drop by one shows that the last holder frees the code.
    const size_t blocks = zvec_host::liveDramBlocks();
    first.reset();
    EXPECT_EQ(zvec_host::liveDramBlocks(), blocks - 1);
    // The new copy takes the place of the one that went.
    const Kernel renewed = makeKernel(mContext, twin, toolchain);
    // The name tells the new copy from the old one. An address could not, as freed memory may be
    // given out again.
    EXPECT_EQ(codeOf(renewed)->name(), "instr:twin");
    EXPECT_EQ(codeOf(makeKernel(mContext, one, toolchain)), codeOf(renewed));
  }
}

TEST_F(KernelInfoTest, ThreadsThatCreateKernelsTogetherUploadOnce) {
  const KernelDescription description{.name = "k", .parameters = {value<int32_t>("n")}};
  // Two programs with the same kernel make the threads meet both within one program and across
  // programs.
  const Program programs[] = {makeProgram(mContext, {{description}}), makeProgram(mContext, {{description}})};
  std::array<Kernel, 8> kernels;
  {
    // The threads join when this vector goes, so the handles are read below after the last one is
    // written. Each thread fills its own slot and needs no lock.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < kernels.size(); ++i) {
      threads.emplace_back([&, i] { kernels[i] = Kernel(clCreateKernel(programs[i % 2], "k", nullptr)); });
    }
  }
  std::set<rt_uint> ids;
  for (const Kernel& kernel : kernels) {
    EXPECT_EQ(codeOf(kernel), codeOf(kernels[0]));
    ids.insert(rtKernel::get(kernel)->id());
  }
  EXPECT_EQ(ids.size(), kernels.size());
  // Kernels 0 and 2 both come from programs[0] and share one information object, though their ids
  // differ.
  EXPECT_EQ(&infoOf(kernels[0]), &infoOf(kernels[2]));
}

// A debugger tells kernels apart by their ids, so an id is never given twice, not even after a failure.
TEST_F(KernelInfoTest, EveryAttemptAtAKernelTakesAnId) {
  const Program program =
      makeProgram(mContext, {.kernels = {{.name = "k"}, {.name = "bare", .code = Bytes()}}, .intermediateCode = {{1}}});
  const auto idOfNew = [&] { return rtKernel::get(Kernel(clCreateKernel(program, "k", nullptr)))->id(); };
  const rt_uint first = idOfNew();
  EXPECT_EQ(clCreateKernel(program, "none", nullptr), nullptr);
  // Writing the thin form tries to make the kernel without code.
  EXPECT_EQ(clGetProgramThinBinarySizesQBX(program, 0, nullptr, nullptr), CL_INVALID_VALUE);
  // The unknown name took first + 1 and the thin form's attempt took first + 2.
  EXPECT_EQ(idOfNew(), first + 3);
}

}  // namespace
}  // namespace zvec_test
