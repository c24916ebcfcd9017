// What a batch binary tells the engine library that reads it, beyond what the run-time itself takes back from it.
#include "core/context.h"
#include "support/batches.h"
#include "zvec_pattern/pattern_manager.h"

namespace zvec_test {
namespace {

using BinaryContentsTest = BatchTest;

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
    const Bytes binary = queryArray<uint8_t>(clGetBatchInfoQBX, mBatch.get(), CL_BATCH_BINARY_QBX);
    const auto read =
        rtContext::get(mContext)->patternManager()->createPatternTemplate(binary.data(), binary.size(), "read");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getSubCmdParameter().at(dravix_subcmd_param_type::kVlmUsedSize), used) << sizes.size();
  }
}

}  // namespace
}  // namespace zvec_test
