#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <span>

#include "engine/host/dram.h"
#include "support/random.h"
#include "zvec_host/hooks.h"
#include "zvec_host/settings.h"
#include "zvec_sys/session.h"

namespace zvec_test {
namespace {

using zvec_sys::memory::MemProperty;

std::span<uint8_t> bytesOf(const ZvecMem& memory) {
  return {static_cast<uint8_t*>(memory->getVA()), memory->getSize()};
}

// Takes and drops blocks at random. Each must be new, filled with `fill`, aligned, apart from the others and found by
// its address.
void churn(const std::function<ZvecMem(uint32_t size, uint32_t align)>& allocate, uint8_t fill = 0) {
  Random random(7);
  std::vector<ZvecMem> live(40);
  for (int round = 0; round < 3000; ++round) {
    ZvecMem& slot = random.pick(live);
    slot.reset();
    const uint32_t size = random.oneIn(8) ? 0 : random.below(3000);
    const uint32_t align = 1 << random.below(11);
    const ZvecMem block = allocate(size, align);
    ASSERT_EQ(block->getSize(), size);
    ASSERT_EQ(block->getPA() % align, 0u);
    ASSERT_EQ(block->getParent(), nullptr);
    ASSERT_EQ(std::count(bytesOf(block).begin(), bytesOf(block).end(), fill), size);
    for (const ZvecMem& other : live) {
      if (!other) continue;
      const auto [low, high] = std::minmax(block, other, [](auto& a, auto& b) { return a->getPA() < b->getPA(); });
      ASSERT_LE(low->getPA() + std::max<uint64_t>(low->getSize(), 1), high->getPA());
    }
    const ZvecMem found = zvec_host::findDram(block->getPA(), size);
    ASSERT_EQ(bytesOf(found).data() + (block->getPA() - found->getPA()), block->getVA());
    std::fill(bytesOf(block).begin(), bytesOf(block).end(), 0xff);
    slot = block;
  }
}

TEST(Dram, HandsOutDistinctZeroedBlocks) {
  Session session;
  const auto allocate = [&](uint32_t size, uint32_t align) {
    return session.memAlloc(size, align, "", MemProperty::kCached, true);
  };
  const uint64_t lowest = allocate(1, 1)->getPA();
  churn(allocate);
  EXPECT_EQ(zvec_host::liveDramBlocks(), 0u);
  // The free ranges have joined up again: a block larger than all of those together starts where the first did.
  EXPECT_EQ(allocate(1 << 20, 1)->getPA(), lowest);
}

TEST(Dram, ReusesAddressesAndKnowsItsLimits) {
  Session session;
  const zvec_host::ScopedSetting limit(ConfigKey::kGlobalMemorySize, 8 << 20);
  const auto allocate = [&](uint32_t size, MemProperty property) {
    return session.memAlloc(size, 1, "", property, true);
  };
  ZvecMem block = allocate(8 << 20, MemProperty::kCached);
  const uint64_t address = block->getPA();
  EXPECT_FALSE(block->isHighAddr());
  EXPECT_EQ(allocate(1, MemProperty::kCached), nullptr);
  EXPECT_EQ(zvec_host::findDram(address + 1, 8 << 20), nullptr);
  block.reset();
  EXPECT_EQ(zvec_host::findDram(address, 1), nullptr);
  EXPECT_EQ(allocate(1, MemProperty::kCached)->getPA(), address);
  EXPECT_TRUE(allocate(1, MemProperty::kCachedHighAddress)->isHighAddr());
}

TEST(Dram, ImportsShareTheFileAndLeaveItOpen) {
  Session session;
  const int fd = memfd_create("import", 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  EXPECT_EQ(session.memImport(fd, 101, "", true), nullptr);
  EXPECT_EQ(session.memImport(-1, 1, "", true), nullptr);
  bytesOf(session.memImport(fd, 100, "", true))[99] = 'x';
  char last = 0;
  EXPECT_EQ(pread(fd, &last, 1, 99), 1);
  EXPECT_EQ(last, 'x');
  close(fd);
}

TEST(Pools, GrowInStepsAndTakeTheirBlocksBack) {
  Session session;
  const auto pool = session.createMemPool(1024, "pool");
  EXPECT_EQ(pool->getSize(), 1024u);
  const auto acquire = [&](uint32_t size, uint32_t align) { return pool->acquire(size, align, ""); };
  for (const bool poisons : {false, true}) {
    const zvec_host::ScopedSetting poison("poison", poisons ? "1" : "0");
    churn(acquire, poisons ? zvec_host::kPoisonByte : 0);
  }
  EXPECT_EQ(pool->getUsedSize(), 0u);
  EXPECT_LT(pool->getSize(), 40 * 8192u) << "freed blocks are not reused";

  const uint64_t before = pool->getSize();
  pool->setExtendSize(1 << 20);
  const ZvecMem block = pool->acquire(10'000, 256, "");
  EXPECT_EQ(pool->getSize(), before + (1 << 20));
  EXPECT_EQ(pool->getUsedSize(), 10'000u);
}

TEST(Windows, NameTheMemoryTheyWereCutFrom) {
  Session session;
  const ZvecMem view = session.tcmAlloc(256, 100, "view");
  const ZvecMem outer = session.subMemAlloc(view, 10, 90, "outer");
  const ZvecMem inner = session.subMemAlloc(outer, 90, 0, "inner");
  EXPECT_EQ(inner->getParent(), outer);
  EXPECT_EQ(inner->getPA(), zvec_sys::memory::TcmMemory::localToPhysicalAddr(356));
  EXPECT_EQ(session.subMemAlloc(outer, 90, 1, ""), nullptr);
}

}  // namespace
}  // namespace zvec_test
