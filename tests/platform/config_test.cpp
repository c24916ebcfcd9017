/*
 * Checks settings lookup, a hash, overflow-tracking arithmetic and a bounds-checked byte reader
 * against exact values and failure cases. The settings test puts its entries in the environment
 * before it starts a fresh process, because the lookups happen there, and then examines the log
 * that the process returns. The arithmetic and the reader meet in the last test, where an
 * overflowed Checked passed to the reader ends in the same exception as a read past the end.
 */
#include <gmock/gmock.h>

#include <cstdlib>

#include "support/fresh_process.h"
#include "support/random.h"
#include "zvec_android/system.h"
#include "zvec_common/byte_reader.h"
#include "zvec_host/settings.h"
#include "zvec_util/hash.h"

namespace zvec_test {
namespace {

using zvec_common::Checked;
using zvec_util::v3::genHash::genHash;

TEST(Settings, ComeFromTheEnvironmentAndSurviveMalformedEntries) {
  setenv("ZVEC_CONFIG", "44=0,53=0x10,nonsense,22=out,999=1,43=x,timeout_ms=7,some.property=yes", 1);
  const std::string log = runInFreshProcess({}, [] {
    EXPECT_EQ(cfgReadKeyU32(ConfigKey::kMergeCopies), 0u);
    EXPECT_EQ(cfgReadKeyU32(ConfigKey::kStackSize), 16u);
    // No usable entry sets a key to 1, since 999=1 is reported as ignored, so this is the value
    // the key has when nothing overrides it.
    EXPECT_EQ(cfgReadKeyU32(ConfigKey::kUseItcm), 1u);
    EXPECT_EQ(cfgReadKeyStr(ConfigKey::kDumpFolder), "out");
    EXPECT_EQ(zvec_host::semaphoreTimeout().count(), 7);
    char value[kPropertyValueSize];
    // The result is the length of the value, 3 for "yes".
    EXPECT_EQ(property_get("some.property", value, "no"), 3);
    property_get("other.property", value, "no");
    EXPECT_STREQ(value, "no");
  });
  unsetenv("ZVEC_CONFIG");
  EXPECT_THAT(log, testing::ContainsRegex("ignoring \"nonsense\"\n[^\n]*\"999=1\"\n[^\n]*\"43=x\"\n"));
}

// Stored binaries hold these hashes, so the answers must never change.
TEST(Hash, GivesItsKnownAnswers) {
  EXPECT_EQ(genHash("", 0), 0xba9f73ec50cd3171u);
  EXPECT_EQ(genHash("\0", 1), 0x93db264b0672dafbu);
  EXPECT_EQ(genHash("ZVEC run-time", 13), 0xcac2b06bf432bc86u);
}

TEST(Hash, EveryInputBitReachesEveryOutputBit) {
  Random random(1);
  constexpr int kTrials = 200;
  for (size_t bit = 0; bit < 19 * 8; ++bit) {
    std::array<int, 64> flips{};
    for (int trial = 0; trial < kTrials; ++trial) {
      Bytes data = random.bytes(19);
      // Captures data by reference, so the second call hashes the bytes with the bit flipped.
      const auto hash = [&] { return genHash(reinterpret_cast<const char*>(data.data()), data.size()); };
      const uint64_t before = hash();
      // The remainder binds tighter than the shift: bit 10 is in byte 1 with mask 1 << 2 = 4.
      data[bit / 8] ^= 1 << bit % 8;
      const uint64_t changed = before ^ hash();
      for (size_t i = 0; i < flips.size(); ++i) flips[i] += (changed >> i) & 1;
    }
    // Each output bit must flip in 51 to 149 of the 200 trials, a wide band around the ideal 100.
    ASSERT_THAT(flips, testing::Each(testing::AllOf(testing::Gt(kTrials / 4), testing::Lt(kTrials * 3 / 4)))) << bit;
  }
}

TEST(Checked, RemembersAnOverflow) {
  EXPECT_TRUE((Checked(3) * 4 + 1).fitsIn(13));
  EXPECT_FALSE((Checked(3) * 4 + 2).fitsIn(13));
  // Multiplying by zero must not make an overflowed number valid again.
  EXPECT_FALSE(((Checked(UINT64_MAX) + 1) * 0).valid());
  // The product is 2^64, which wraps to 0; adding 1 would give a harmless-looking 1 if the
  // overflow were forgotten.
  EXPECT_FALSE((1 + Checked(1ull << 32) * (1ull << 32)).fitsIn(UINT64_MAX));
  EXPECT_FALSE((Checked(1) - 2).valid());
  EXPECT_FALSE(Checked(UINT64_MAX - 1).alignedUp(16).valid());
  EXPECT_EQ(Checked(32).alignedUp(16).value(), 32u);
}

TEST(ByteReader, RefusesToPassTheEnd) {
  const Bytes bytes = {2, 0, 0, 0, 1, 2, 3};
  zvec_common::ByteReader reader(bytes);
  // The count 2 would need 2 * 2 = 4 bytes, but only 3 follow it. The refusal leaves the position
  // at the start, so the next call reads the same count.
  EXPECT_THROW(reader.readCount(2), zvec_common::MalformedBytes);
  EXPECT_EQ(reader.readCount(1), 2u);
  EXPECT_THROW(reader.read<uint32_t>(), zvec_common::MalformedBytes);
  EXPECT_THROW(reader.take(Checked(UINT64_MAX) + 2), zvec_common::MalformedBytes);
  EXPECT_THROW(reader.seek(8), zvec_common::MalformedBytes);
  // None of the failed calls moved the reader, so it still stands at offset 4, on the bytes 1 and
  // 2.
  EXPECT_EQ(reader.read<uint16_t>(), 0x0201);
}

}  // namespace
}  // namespace zvec_test
