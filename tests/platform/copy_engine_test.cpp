// The copy engines on descriptors that no run-time would write, as a batch binary may hold them.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/host/dma/wire.h"
#include "support/random.h"

namespace zvec_test {
namespace {

namespace wire = zvec_host::wire;

// Operands that are each exactly one block of the heap, so that a sanitizer sees a step past either end.
class Port final : public zvec_host::DescriptorPort {
 public:
  std::span<uint8_t> operand(zvec_host::OperandIndex index) override {
    // A damaged descriptor can name any operand, so the index is checked here and refused with an
    // exception that runs() understands.
    if (index >= operands.size()) throw zvec_host::Violation("no such operand");
    return operands[index];
  }
  // Semaphores do nothing here, so a descriptor that waits cannot block the test.
  void waitSemaphore(uint32_t) override {}
  void wakeSemaphore(uint32_t) override {}

  std::vector<Bytes> operands;
};

template <typename Descriptor>
std::vector<uint32_t> wordsOf(const Descriptor& descriptor) {
  // Every word starts out as the opcode, and the copy below then overwrites all but the first,
  // which leaves the opcode followed by the descriptor.
  std::vector<uint32_t> words(1 + sizeof descriptor / sizeof(uint32_t), static_cast<uint32_t>(Descriptor::kOpcode));
  std::memcpy(&words[1], &descriptor, sizeof descriptor);
  return words;
}

constexpr size_t kOperands = 4;
constexpr size_t kOperandSize = 2048;

// Boxes that end with their operand.
constexpr wire::Box box(uint32_t operand, uint32_t width, uint32_t rows) {
  // For width 8 and 4 rows a slice is 32 bytes and the slice pitch is 2048 - 32 = 2016. The second
  // of the two slices thus covers bytes 2016 to 2047, and one step further leaves the operand.
  const uint32_t sliceSize = width * rows;
  return {operand, {{width, rows, 2, 1}, {width, static_cast<uint32_t>(kOperandSize) - sliceSize, 0}}};
}

// The boxes of a descriptor have to agree with each other or it would be refused undamaged. A
// quarter turn of 36 x 20 bytes with 2-byte elements has 18 elements in a row, so its result is 20
// * 2 = 40 bytes wide and 18 rows high. Packing 14 bytes, or seven 16-bit samples, to 10 bits
// takes 70 bits, hence a width of 9 bytes.
std::vector<std::vector<uint32_t>> validDescriptors() {
  using Record = wire::ColorRecord;
  // An image of 8 x 4 pixels: the chroma plane has half the rows but the full width in bytes,
  // because its two components alternate.
  const wire::ConvertColor::Image nv12{
      Record::PlaneKind::kSemiPlanar, Record::Format::kNv12, {box(0, 8, 4), box(1, 8, 2)}};
  const wire::ConvertColor::Image rgba{Record::PlaneKind::kInterleaved, Record::Format::kRgba, {box(2, 32, 4)}};
  const wire::ConvertColor::Image planar{
      Record::PlaneKind::kPlanar, Record::Format::kRgb, {box(0, 8, 4), box(1, 8, 4), box(2, 8, 4)}};
  const wire::ConvertColor::Image ayuv{Record::PlaneKind::kInterleaved, Record::Format::kAyuv, {box(3, 32, 4)}};
  return {
      wordsOf(wire::CopyBytes{0, 1}),
      wordsOf(wire::Copy{box(0, 8, 4), box(1, 8, 4)}),
      wordsOf(wire::Fill{box(0, 8, 4), 4, 0x01020304}),
      wordsOf(wire::Mirror{box(0, 8, 4), box(1, 8, 4), 2, true, true}),
      wordsOf(wire::QuarterTurn{box(0, 36, 20), box(1, 40, 18), 2, true}),
      wordsOf(wire::Transpose{box(0, 32, 16), box(1, 16, 32), 4}),
      wordsOf(wire::Swap{box(0, 8, 4), box(1, 8, 4), 4}),
      wordsOf(wire::Pad{box(0, 8, 4), box(1, 16, 8), 2, 1, 3, 5, 3, true}),
      wordsOf(wire::Split{box(0, 12, 4), {box(1, 4, 4), box(2, 4, 4), box(3, 4, 4)}, 3, 2, 0b111}),
      wordsOf(wire::Merge{{box(1, 4, 4), box(2, 4, 4), box(3, 4, 4)}, box(0, 12, 4), 3, 1}),
      wordsOf(wire::Unpack{box(0, 10, 4), box(1, 16, 4), 10, true}),
      wordsOf(wire::Pack{box(0, 14, 4), box(1, 9, 4), 10, false}),
      wordsOf(wire::ExpandRgb{box(0, 8, 4), box(1, 16, 4), true, true, false, 7}),
      wordsOf(wire::UpsampleChroma{box(0, 8, 4), box(1, 8, 2), box(2, 8, 4), box(3, 16, 4), true}),
      wordsOf(wire::ConvertColor{Record::ConvertType::kYuv420ToRgba, nv12, rgba}),
      wordsOf(wire::ConvertColor{Record::ConvertType::kRgbaToYuv420, rgba, nv12}),
      wordsOf(wire::ConvertColor{Record::ConvertType::kRgbToYuv444_16, planar, ayuv}),
      wordsOf(wire::Semaphores{true, 0}),
  };
}

// Only the two expected kinds of refusal count as a failed run. Another exception escapes and
// fails the test.
bool runs(const std::vector<uint32_t>& words, Port& port) {
  zvec_common::ByteReader stream({reinterpret_cast<const uint8_t*>(words.data()), words.size() * sizeof(uint32_t)});
  try {
    zvec_host::runDescriptor(stream, port);
    return true;
  } catch (const zvec_host::Violation&) {
  } catch (const zvec_common::MalformedBytes&) {
  }
  return false;
}

TEST(CopyEngineTest, ADamagedDescriptorEndsSoonAndWritesNothingWhenItFails) {
  Random random(5);
  Port start;
  for (size_t i = 0; i < kOperands; ++i) start.operands.push_back(random.bytes(kOperandSize));
  for (const std::vector<uint32_t>& valid : validDescriptors()) {
    SCOPED_TRACE(valid.front());
    Port port = start;
    // The undamaged descriptor must run, or the rounds below would only vary something that is
    // refused anyway.
    ASSERT_TRUE(runs(valid, port));
    for (int round = 0; round < 3000; ++round) {
      std::vector<uint32_t> words = valid;
      // The same word may be drawn more than once, and the opcode in front can be hit as well.
      for (size_t changes = random.between(1, 4); changes > 0; --changes) {
        uint32_t& word = random.pick(words);
        // Values near the old one and at the limits of the type probe the range checks. The
        // arithmetic wraps, so a word of 0 gives UINT32_MAX for word - 1.
        const uint32_t values[] = {0,        1,         word - 1, word + 1, word * 2, uint32_t(random.below(20)),
                                   1U << 31, UINT32_MAX};
        word = random.pick(values);
      }
      // An earlier round may have succeeded and written, so every round starts from the same
      // bytes.
      port = start;
      // A damaged descriptor may still be valid and write what it likes within its operands; only
      // a refused one must leave them all unchanged.
      ASSERT_TRUE(runs(words, port) || port.operands == start.operands) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace zvec_test
