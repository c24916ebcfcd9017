// Random work that is dealt out to two batches, against a model that runs it in the order of recording. Only the waits
// for events of the other batch keep the two in step.
#include <set>
#include <utility>

#include "batchgroup/group_test_base.h"

namespace zvec_test {
namespace {

// Few enough that a pack never needs more semaphores than there are ids.
constexpr size_t kCommands = 24;
constexpr size_t kDramBuffers = 3;
constexpr size_t kBuffers = 6;  // the others are in shared TCM

struct Command {
  size_t batch;
  size_t from;
  size_t to;
  uint8_t amount;  // 0 makes it a copy, and anything else a launch
  std::set<size_t> after;
  bool wakes = false;
  bool linked = false;  // it waits for the other batch, or that waits for it

  bool conflictsWith(const Command& other) const { return to == other.to || to == other.from || from == other.to; }
};

// A command waits for the last one of the other batch that it conflicts with, and for all such of its own. A linked one
// follows every earlier one of its own, as a batch cannot see what it waits for by way of the other.
void addWaits(std::vector<Command>& commands) {
  for (size_t i = 0; i < commands.size(); ++i) {
    for (size_t earlier = i; earlier-- > 0 && !commands[i].linked;) {
      if (commands[earlier].batch == commands[i].batch || !commands[earlier].conflictsWith(commands[i])) continue;
      // A command wakes only one other; whoever comes later follows that one.
      if (!std::exchange(commands[earlier].wakes, true)) commands[i].after.insert(earlier);
      commands[i].linked = commands[earlier].linked = true;
    }
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    for (size_t earlier = 0; earlier < i; ++earlier) {
      if (commands[earlier].batch != commands[i].batch) continue;
      if (commands[i].linked || commands[earlier].conflictsWith(commands[i])) commands[i].after.insert(earlier);
    }
  }
}

std::vector<Command> randomCommands(Random& random) {
  std::vector<Command> commands;
  for (size_t i = kDramBuffers; i < kBuffers; ++i) commands.push_back({random.below(2), i - kDramBuffers, i});
  while (commands.size() < kCommands) {
    const size_t from = random.below(kBuffers), to = (from + random.between(1, kBuffers - 1)) % kBuffers;
    commands.push_back({random.below(2), from, to, static_cast<uint8_t>(random.oneIn(2) ? 0 : random.below(256))});
  }
  addWaits(commands);
  return commands;
}

class RandomPackTest : public GroupTestBase, public testing::WithParamInterface<cl_batch_flags_qbx> {
 protected:
  Group record(const std::vector<Command>& commands, const std::vector<Buffer>& buffers, Random& random) {
    const Batch batches[] = {makeBatch(mContext, GetParam()), makeBatch(mContext, GetParam())};
    std::vector<BatchEvent> events;
    for (const Command& command : commands) {
      Recording how{.engine = random.oneIn(2) ? cl_uint{CL_DMA_EDMA} : cl_uint{CL_DMA_GLSU}};
      for (const size_t earlier : command.after) how.after.push_back(events[earlier]);
      const Batch& batch = batches[command.batch];
      setArgs(mAdd, buffers[command.from], buffers[command.to], int32_t{command.amount});
      events.push_back(command.amount != 0 ? recordLaunch(batch, mAdd, kSize, how)
                                           : recordCopy(batch, buffers[command.from], buffers[command.to], kSize, how));
    }
    for (const Batch& batch : batches) EXPECT_CL(clFinalizeBatchQBX(batch));
    return finalizedGroupOf({batches[0], batches[1]});
  }
};

TEST_P(RandomPackTest, GivesTheBytesOfTheSerialModel) {
  for (uint64_t seed = 0; seed < 100; ++seed) {
    const zvec_host::ScopedSetting merge(ConfigKey::kMergeCopies, seed & 1),
        moveBehind(ConfigKey::kMoveCopiesBehind, seed >> 1 & 1);
    Random random(seed);
    std::vector<uint8_t> model;
    std::vector<Buffer> buffers;
    for (size_t i = 0; i < kBuffers; ++i) {
      model.push_back(random.below(256));
      buffers.push_back(i < kDramBuffers ? bufferOf(model[i])
                                         : makeBuffer(mContext, kSize, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr,
                                                      std::to_string(i).c_str()));
    }
    const std::vector<Command> commands = randomCommands(random);
    EXPECT_CL(runGroup(mQueue, record(commands, buffers, random)));
    for (const Command& command : commands) model[command.to] = model[command.from] + command.amount;
    for (size_t i = 0; i < kDramBuffers; ++i) ASSERT_EQ(read(buffers[i]), all(model[i])) << "buffer " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, RandomPackTest, testing::Values(0, 1, 3));

}  // namespace
}  // namespace zvec_test
