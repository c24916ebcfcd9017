// Random graphs of launches, copies and fills against a model that runs them one after the other.
#include <cstring>
#include <map>
#include <set>

#include "support/groups.h"
#include "support/kernels.h"

namespace zvec_test {
namespace {

using namespace zvec_host;

constexpr size_t kBlock = 128;  // commands work on whole blocks, and are ordered where they share one
constexpr size_t kBlocks = 8;
constexpr size_t kSize = kBlock * kBlocks;

// The first two are arguments of the batch. The contents of the last four are lost after each run.
constexpr cl_mem_flags kMemories[] = {kBatchArgument, kBatchArgument, CL_MEM_READ_WRITE, kInL1, kInL1, kInTcm, kInTcm};
constexpr size_t kDramMemories = 3;

// Some blocks of one memory.
struct Range {
  size_t memory;
  size_t first;
  size_t blocks;

  size_t offset() const { return first * kBlock; }
  size_t size() const { return blocks * kBlock; }
};

struct Command {
  enum class Kind { kCopy, kFill, kLaunch };

  Kind kind;
  Range src;  // empty for a fill
  Range dst;
  uint32_t value = 0;    // the pattern of a fill, the argument of a launch
  uint8_t constant = 0;  // of a launch's kernel
  std::string name;
};

// What every kernel does to each byte. It depends on the order of the launches.
uint8_t mix(uint8_t src, uint8_t dst, uint32_t value, uint8_t constant) { return src + 3 * dst + value + constant; }

void applyToModel(const Command& command, std::vector<Bytes>& memories) {
  const uint8_t* src = memories[command.src.memory].data() + command.src.offset();
  uint8_t* dst = memories[command.dst.memory].data() + command.dst.offset();
  for (size_t i = 0; i < command.dst.size(); ++i) {
    switch (command.kind) {
      case Command::Kind::kCopy: dst[i] = src[i]; break;
      case Command::Kind::kFill: dst[i] = command.value >> i % 4 * 8; break;
      case Command::Kind::kLaunch: dst[i] = mix(src[i], dst[i], command.value, command.constant); break;
    }
  }
}

class RandomGraph {
 public:
  RandomGraph(cl_context context, cl_command_queue queue, cl_batch_flags_qbx flags, uint64_t seed)
      : mContext(context), mQueue(queue), mRandom(seed), mBatch(makeBatch(context, flags)), mInOrder(flags == 0) {
    for (size_t i = 0; i < std::size(kMemories); ++i) {
      mBuffers.push_back(makeBuffer(context, kSize, kMemories[i], nullptr, nameOf(i).c_str()));
      mModel.push_back(mRandom.bytes(kSize));
      if (i < kDramMemories) writeBuffer(queue, mBuffers[i], mModel[i]);
    }
    // A graph without L1 and the vector engine runs on the EDMA alone.
    mEdmaOnly = mRandom.oneIn(4);
    for (size_t i = 0; i < std::size(kMemories); ++i) {
      if (!mEdmaOnly || kMemories[i] != kInL1) mUsable.push_back(i);
    }
  }

  void record(size_t count) {
    for (const size_t memory : mUsable) {
      if (memory >= kDramMemories)
        add({Command::Kind::kCopy, {mRandom.below(kDramMemories), 0, kBlocks}, {memory, 0, kBlocks}});
    }
    for (size_t i = 0; i < count; ++i) add(randomCommand());
    // What is left on the chip shows in one block each of the last DRAM memory.
    for (const size_t memory : mUsable) {
      if (memory >= kDramMemories)
        add({Command::Kind::kCopy, {memory, mRandom.below(kBlocks), 1}, {kDramMemories - 1, memory, 1}});
    }
    ASSERT_CL(clFinalizeBatchQBX(mBatch));
  }

  void runAndCompare() {
    ASSERT_CL(runBatch(mQueue, mBatch));
    for (const Command& command : mCommands) applyToModel(command, mModel);
    for (size_t i = 0; i < kDramMemories; ++i) ASSERT_EQ(readBuffer(mQueue, mBuffers[i]), mModel[i]) << "memory " << i;
  }

  // The binary has its own copy of the DRAM memory that is no argument, so the recorded batch sees nothing of this.
  void runBinaryAndCompare() {
    const Batch loaded = loadBatch(mContext, binaryOf(mBatch));
    std::vector<Bytes> model = mModel;
    std::map<size_t, Buffer> arguments;
    for (const size_t memory : mUsed) {
      if (kMemories[memory] != kBatchArgument) continue;
      model[memory] = mRandom.bytes(kSize);
      arguments[memory] = makeBufferWith(mContext, model[memory]);
      ASSERT_CL(setBatchArg(loaded, nameOf(memory), arguments[memory]));
    }
    ASSERT_CL(runBatch(mQueue, loaded));
    for (const Command& command : mCommands) applyToModel(command, model);
    for (const auto& [memory, buffer] : arguments) ASSERT_EQ(readBuffer(mQueue, buffer), model[memory]) << memory;
  }

  void changeArguments() {
    const size_t memory = mRandom.below(2);
    if (mUsed.contains(memory)) {
      mModel[memory] = mRandom.bytes(kSize);
      mBuffers[memory] = makeSubBuffer(makeBuffer(mContext, 2 * kSize), kSize, kSize);
      writeBuffer(mQueue, mBuffers[memory], mModel[memory]);
      ASSERT_CL(setBatchArg(mBatch, nameOf(memory), mBuffers[memory]));
    }
    for (Command& command : mCommands) {
      if (command.kind != Command::Kind::kLaunch || !mRandom.oneIn(3)) continue;
      command.value = mRandom.below(256);
      ASSERT_CL(setBatchArg(mBatch, command.name + ":arg2", command.value));
    }
  }

 private:
  // The commands that a later one must wait for if it touches a block.
  struct BlockUsers {
    BatchEvents writer;
    BatchEvents readers;
  };

  static std::string nameOf(size_t memory) { return "memory" + std::to_string(memory); }

  Command randomCommand() {
    const size_t blocks = mRandom.between(1, 3);
    const auto randomRange = [&] { return Range{mRandom.pick(mUsable), mRandom.between(0, kBlocks - blocks), blocks}; };
    Command command{static_cast<Command::Kind>(mRandom.below(mEdmaOnly ? 2 : 3)), randomRange(), randomRange()};
    while (command.src.memory == command.dst.memory) command.src = randomRange();
    if (command.kind == Command::Kind::kFill) command.src.blocks = 0;
    command.value = mRandom.below(UINT32_MAX);
    return command;
  }

  void add(Command command) {
    command.name = "c" + std::to_string(mCommands.size());
    Recording how{.name = command.name.c_str()};
    if (!mInOrder) how.after = dependenciesOf(command);
    if (!mEdmaOnly && mRandom.oneIn(2)) how.engine = CL_DMA_GLSU;

    const bool isLaunch = command.kind == Command::Kind::kLaunch;
    const Buffer dst = view(command.dst, isLaunch, how.dstOffset);
    if (command.kind == Command::Kind::kFill) {
      mEvents.push_back(recordFill(mBatch, dst, command.value, command.dst.size(), how));
    } else if (const Buffer src = view(command.src, isLaunch, how.srcOffset); isLaunch) {
      const cl_kernel kernel = randomKernel(kMemories[command.dst.memory] == kInL1, command.constant);
      setArgs(kernel, src, dst, command.value);
      mEvents.push_back(recordLaunch(mBatch, kernel, command.dst.size(), how));
    } else {
      mEvents.push_back(recordCopy(mBatch, src, dst, command.dst.size(), how));
    }

    for (BlockUsers& users : usersOf(command.src)) users.readers.push_back(mEvents.back());
    for (BlockUsers& users : usersOf(command.dst)) users = {.writer = {mEvents.back()}};
    mCommands.push_back(command);
  }

  std::span<BlockUsers> usersOf(const Range& range) { return {&mUsers[range.memory][range.first], range.blocks}; }

  BatchEvents dependenciesOf(const Command& command) {
    BatchEvents events;
    const auto append = [&](const BatchEvents& more) { events.insert(events.end(), more.begin(), more.end()); };
    for (const BlockUsers& users : usersOf(command.src)) append(users.writer);
    for (const BlockUsers& users : usersOf(command.dst)) {
      append(users.writer);
      append(users.readers);
    }
    return events;
  }

  // A buffer in which the range lies at `offset`: the whole one, or a sub-buffer.
  Buffer view(const Range& range, bool atStart, size_t& offset) {
    const cl_mem whole = mBuffers[range.memory];
    mUsed.insert(range.memory);
    const size_t origin = atStart ? range.offset() : mRandom.between(0, range.first) * kBlock;
    offset = range.offset() - origin;
    if (origin != 0) return makeSubBuffer(whole, origin, offset + range.size());
    EXPECT_CL(clRetainMemObject(whole));
    return Buffer(whole);
  }

  // One of a few kernels of both toolchains, whose code does not all fit the ITCM at once.
  cl_kernel randomKernel(bool writesL1, uint8_t& constantOfKernel) {
    constexpr size_t kCodeSizes[] = {0, 0, 20 << 10, 50 << 10, 70 << 10, 120 << 10};
    const size_t index = mRandom.below(4) * 2 + writesL1;
    constantOfKernel = index % 3;
    Kernel& kernel = mKernels[index];
    if (kernel != nullptr) return kernel;

    const KernelDescription description{
        .name = "mix" + std::to_string(index),
        .parameters = {constant("arg0"), writesL1 ? fastGlobal("arg1") : global("arg1"), value<uint32_t>("arg2")},
        .codeSize = mRandom.pick(kCodeSizes),
        .constants = Bytes(40, constantOfKernel),
        .localMemorySize = static_cast<uint32_t>(mRandom.between(1, 4000))};
    kernel = makeKernel(mContext, description, mRandom.pick(kToolchains), [](KernelCall& call, const Offsets& at) {
      std::fill(call.localMemory.begin(), call.localMemory.end(), 0xEE);
      const auto src = call.buffer<uint8_t>(at[0], call.geometry.globalSize[0]);
      const auto dst = call.buffer<uint8_t>(at[1], call.geometry.globalSize[0]);
      const auto value = call.arg<uint32_t>(at[2]);
      call.forEachItem(
          [&](const WorkId& id) { dst[id[0]] = mix(src[id[0]], dst[id[0]], value, call.constants.back()); });
    });
    return kernel;
  }

  const cl_context mContext;
  const cl_command_queue mQueue;
  Random mRandom;
  const Batch mBatch;
  const bool mInOrder;
  bool mEdmaOnly = false;

  std::vector<size_t> mUsable;
  std::set<size_t> mUsed;
  std::vector<Buffer> mBuffers;
  Kernel mKernels[8];
  std::vector<BatchEvent> mEvents;
  BlockUsers mUsers[std::size(kMemories)][kBlocks];

  std::vector<Command> mCommands;
  std::vector<Bytes> mModel;
};

class RandomGraphTest : public QueueTest, public testing::WithParamInterface<cl_batch_flags_qbx> {};

TEST_P(RandomGraphTest, GivesTheBytesOfTheSerialModel) {
  constexpr uint64_t kSeedsForEachSetting = 8;
  for (uint64_t seed = 0; seed < 16 * kSeedsForEachSetting && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const ScopedSetting itcm(ConfigKey::kUseItcm, seed & 1), merge(ConfigKey::kMergeCopies, seed >> 1 & 1),
        moveBehind(ConfigKey::kMoveCopiesBehind, seed >> 2 & 1), onZvec(ConfigKey::kRunCopiesOnZvec, seed >> 3 & 1);
    RandomGraph graph(mContext, mQueue, GetParam(), seed);
    graph.record(5 + seed % 60);
    graph.runAndCompare();
    graph.runBinaryAndCompare();
    graph.changeArguments();
    graph.runAndCompare();
    ASSERT_CL(clFinish(mQueue));
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, RandomGraphTest, testing::Values(0, 1, 3));

}  // namespace
}  // namespace zvec_test
