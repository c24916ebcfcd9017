// What a batch binary tells the engine library that reads it, beyond what the run-time itself takes back from it.
#include <algorithm>

#include "core/context.h"
#include "core/helpers.h"
#include "program/binaries.h"
#include "program/binary_format.h"
#include "support/batches.h"
#include "support/kernels.h"
#include "zvec_common/byte_reader.h"
#include "zvec_host/code_image.h"
#include "zvec_pattern/pattern_manager.h"

namespace zvec_test {
namespace {

class BinaryContentsTest : public BatchTest {
 protected:
  // The binary of the finalised batch, as the pattern library reads it. The reading refers to the bytes, which the
  // fixture keeps.
  std::shared_ptr<zvec_pattern::pattern_manager::PatternTemplate> readBinary() {
    mBinary = queryArray<uint8_t>(clGetBatchInfoQBX, mBatch.get(), CL_BATCH_BINARY_QBX);
    return rtContext::get(mContext)->patternManager()->createPatternTemplate(mBinary.data(), mBinary.size(), "read");
  }

  // The data buffers of an instance of the binary, which the instance keeps while the fixture holds it.
  std::vector<zvec_common::ByteSpan> dataOfAnInstance() {
    const auto read = readBinary();
    if (read == nullptr || (mInstance = read->createInstance()) == nullptr) return {};
    std::vector<zvec_common::ByteSpan> data;
    for (const ZvecMem& memory : read->getBuffer(*mInstance, zvec_pattern::BufferType::kData)) {
      data.emplace_back(static_cast<const uint8_t*>(memory->getVA()), memory->getSize());
    }
    return data;
  }

  Bytes mBinary;
  std::shared_ptr<zvec_pattern::PatternInstance> mInstance;
};

// The TCM that the batch's own buffers take, each rounded up to whole granules. A group places the TCM again and
// overrides it, so only another reader of the binary relies on it.
TEST_F(BinaryContentsTest, SayHowMuchTcmTheBuffersTake) {
  constexpr uint64_t kGranule = zvec_sys::memory::TcmMemory::defaultMemAlign;
  const Buffer in = makeBufferWith(mContext, Bytes(2 * kGranule, 1));
  const std::pair<std::vector<size_t>, uint64_t> cases[] = {{{}, 0}, {{1, kGranule + 1}, 3 * kGranule}};
  for (const auto& [sizes, used] : cases) {
    mBatch = makeBatch(mContext);
    recordCopy(mBatch, in, makeBuffer(mContext, 1), 1);
    std::vector<Buffer> tiles;
    for (const size_t size : sizes) {
      const std::string name = "tile" + std::to_string(tiles.size());
      recordCopy(mBatch, in, tiles.emplace_back(makeBuffer(mContext, size, kInTcm, nullptr, name.c_str())), size);
    }
    ASSERT_CL(finalize());
    const auto read = readBinary();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getSubCmdParameter().at(dravix_subcmd_param_type::kVlmUsedSize), used) << sizes.size();
  }
}

// A binary holds the code of a kernel once, however often the batch launches it.
TEST_F(BinaryContentsTest, HoldTheCodeOfEachKernelOnce) {
  const Kernel twice = makeKernel(mContext, {.name = "twice"}), once = makeKernel(mContext, {.name = "once"});
  for (const cl_kernel kernel : {twice.get(), once.get(), twice.get()}) recordLaunch(mBatch, kernel);
  ASSERT_CL(finalize());
  const std::vector<zvec_common::ByteSpan> data = dataOfAnInstance();
  ASSERT_FALSE(data.empty());
  for (const char* name : {"twice", "once"}) {
    const Bytes code = zvec_host::makeCodeImage(name);
    EXPECT_EQ(std::ranges::count_if(data,
                                    [&](zvec_common::ByteSpan contents) {
                                      return contents.size() >= code.size() &&
                                             std::ranges::equal(contents.first(code.size()), code);
                                    }),
              1)
        << name;
  }
}

// A kernel whose binary gives it an argument table of no bytes has no table, so the batch binary carries no empty data
// buffer for it.
TEST_F(BinaryContentsTest, CarryNoTableOfNoBytes) {
  const Bytes written = zvec_host::writeProgramBinary({.kernels = {{.name = "bare"}}});
  const Bytes binary = patched(written, sizeof(ProgramBinInfo_v4) + offsetof(KernelBinInfo_v4, argBufSize), 0);
  cl_int err = CL_INVALID_VALUE;
  const Program program = tryProgram(mContext, binary, err);
  ASSERT_CL(err);
  const Kernel kernel(clCreateKernel(program, "bare", &err));
  ASSERT_CL(err);
  ASSERT_EQ(query<cl_ulong>(clGetKernelWorkGroupInfo, kernel.get(), theDevice(), CL_KERNEL_ARG_TABLE_SIZE_QBX), 0u);
  recordLaunch(mBatch, kernel);
  ASSERT_CL(finalize());
  const std::vector<zvec_common::ByteSpan> data = dataOfAnInstance();
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(std::ranges::count_if(data, [](zvec_common::ByteSpan contents) { return contents.empty(); }), 0);
}

// A kernel-language pool reaches the device behind a header of 256 bytes: its whole size first, its hash at 240. A
// compiler binary's pool is its bytes alone.
TEST_F(BinaryContentsTest, CarryTheConstantPoolsInTheFormatOfTheirKernels) {
  const Bytes constants(100, 0x5a);
  for (const Toolchain toolchain : {Toolchain::kKernelLanguage, Toolchain::kCompilerBinary}) {
    const bool hasHeader = toolchain == Toolchain::kKernelLanguage;
    mBatch = makeBatch(mContext);
    recordLaunch(mBatch, makeKernel(mContext, {.name = "pool", .constants = constants}, toolchain));
    ASSERT_CL(finalize());

    // The instance's data buffers hold the pool, its bytes where the kernel's kind puts them.
    const size_t at = hasHeader ? 256 : 0;
    std::vector<zvec_common::ByteSpan> pools;
    for (const zvec_common::ByteSpan contents : dataOfAnInstance()) {
      if (contents.size() >= at + constants.size() &&
          std::ranges::equal(contents.subspan(at, constants.size()), constants)) {
        pools.push_back(contents);
      }
    }
    ASSERT_EQ(pools.size(), 1u) << hasHeader;
    if (!hasHeader) continue;
    zvec_common::ByteReader header(pools[0].first(at));
    EXPECT_EQ(header.read<uint64_t>(), 356u);
    EXPECT_EQ(std::ranges::count(header.take(232), 0), 232);
    EXPECT_EQ(header.read<uint64_t>(), rtHash::of(constants).value);
    EXPECT_EQ(std::ranges::count(header.take(8), 0), 8);
  }
}

}  // namespace
}  // namespace zvec_test
