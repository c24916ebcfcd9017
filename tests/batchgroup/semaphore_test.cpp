// Batches that wait for each other on the device.
#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>

#include "support/fresh_process.h"
#include "support/groups.h"
#include "support/kernels.h"
#include "support/semaphores.h"

namespace zvec_test {
namespace {

using zvec_host::global;
using zvec_host::value;

// A whole message is kRounds balls, so 6 * 128 = 768 bytes.
constexpr size_t kBallSize = 128;
// Has to stay even. The test with two groups takes turns[kRounds] for a serve in ping and
// turns[kRounds + 1] for its catch in pong, and serves are the even turns.
constexpr size_t kRounds = 6;

// What makes a batch's moves. The last two are kernels that wait and wake in their own code.
enum class Player { kEdma, kGlsu, kKernel, kKernelArgument, kCompilerKernelArgument };
// How a turn is handed over: by a semaphore that one move wakes and the next waits for, or by
// making the next move depend on the event of the last one, which lies in the other batch.
enum class Link { kSemaphore, kEvent };

// One copy of kBallSize bytes. A null semaphore means that the move does not wait, or wakes
// nobody; the handles are borrowed, so the caller keeps them alive until the move is recorded.
struct Move {
  cl_mem from;
  cl_uint fromOffset;
  cl_mem to;
  cl_uint toOffset;
  cl_semaphore_qbx wait = nullptr;
  cl_semaphore_qbx wake = nullptr;
  BatchEvents after;
};

// Parameters 0 to 3 are fixed and the semaphores follow, wait before wake. The wait is therefore
// word 4 when present, while the wake is the last word, 4 or 5. The name carries the toolchain and
// both flags, so that kernels with different parameter lists never share a name.
Kernel makeMover(cl_context context, Toolchain toolchain, bool waits, bool wakes) {
  KernelDescription description{
      .name = "move" + std::to_string(static_cast<int>(toolchain)) + (waits ? "_wait" : "") + (wakes ? "_wake" : ""),
      .parameters = {global("from"), value<cl_uint>("fromOffset"), global("to"), value<cl_uint>("toOffset")}};
  if (waits) description.parameters.push_back(zvec_host::semaphore("wait"));
  if (wakes) description.parameters.push_back(zvec_host::semaphore("wake"));
  return makeKernel(context, description, toolchain, [=](KernelCall& call, const Offsets& at) {
    const auto word = [&](size_t index) { return call.arg<cl_uint>(at[index]); };
    // The wait comes before the ball is read and the wake after it is written; in any other order
    // the other player could see or overwrite a ball in the middle of a move.
    if (waits) call.waitSemaphore(word(4));
    const auto from = call.memory<uint8_t>(word(0) + word(1), kBallSize);
    std::copy(from.begin(), from.end(), call.memory<uint8_t>(word(2) + word(3), kBallSize).begin());
    if (wakes) call.wakeSemaphore(word(at.size() - 1));
  });
}

// Records the move with the given player and attaches its semaphores in one of two ways: as kernel
// arguments for the last two players, or as links on the recorded event for the others. Returns
// the event, so that a later move can depend on it.
BatchEvent recordMove(cl_context context, cl_batch_qbx batch, Player player, const Move& move) {
  // The comparisons rely on the order of Player: DMA engines first, then the plain kernel, then
  // the kernels that take semaphores as arguments.
  const bool waitsInCode = player >= Player::kKernelArgument && move.wait != nullptr;
  const bool wakesInCode = player >= Player::kKernelArgument && move.wake != nullptr;
  BatchEvent event;
  if (player < Player::kKernel) {
    const cl_uint engine = player == Player::kEdma ? CL_DMA_EDMA : CL_DMA_GLSU;
    event =
        recordCopy(batch, move.from, move.to, kBallSize,
                   {.after = move.after, .engine = engine, .srcOffset = move.fromOffset, .dstOffset = move.toOffset});
  } else {
    // The comparison picks the index: 1 for kCompilerKernelArgument, 0 for the other two kernel
    // players.
    const Toolchain toolchain = kToolchains[player == Player::kCompilerKernelArgument];
    const Kernel kernel = makeMover(context, toolchain, waitsInCode, wakesInCode);
    setArgs(kernel, move.from, move.fromOffset, move.to, move.toOffset);
    // Follows the parameter order of makeMover. The index advances only for a semaphore that is
    // there, so a kernel that only wakes gets its semaphore as argument 4, the same word that it
    // reads as its last.
    cl_uint index = 4;
    for (const cl_semaphore_qbx argument : {waitsInCode ? move.wait : nullptr, wakesInCode ? move.wake : nullptr}) {
      EXPECT_CL(argument != nullptr ? setArg(kernel, index++, argument) : CL_SUCCESS);
    }
    event = recordLaunch(batch, kernel, 1, {.after = move.after});
  }
  // A semaphore that the kernel handles itself must not be linked as well, or the move would wait
  // or wake twice.
  EXPECT_CL(move.wait != nullptr && !waitsInCode ? linkWait(batch, event, move.wait) : CL_SUCCESS);
  EXPECT_CL(move.wake != nullptr && !wakesInCode ? linkWake(batch, event, move.wake) : CL_SUCCESS);
  return event;
}

// One batch puts a message, a piece at a time, into a shared TCM buffer, and the other takes each piece out. It arrives
// only if they strictly take turns. The application keeps none of the semaphores.
struct Game {
  // Records 2 * kRounds = 12 turns: the even ones serve from source to the ball in ping, the odd
  // ones take the ball to target in pong. The batches are left open, so that a test can still add
  // links. Failures use EXPECT because the fatal assertions return from the function, which a
  // constructor cannot do with a value.
  Game(cl_context context, cl_mem ball, Player server, Player receiver, Link link)
      : source(makeBuffer(context, kRounds * kBallSize, kBatchArgument)),
        target(makeBuffer(context, kRounds * kBallSize, kBatchArgument)),
        ping(makeBatch(context)),
        pong(makeBatch(context)) {
    Semaphore previous;
    for (size_t turn = 0; turn < 2 * kRounds; ++turn) {
      const bool serves = turn % 2 == 0;
      // Both halves of a round use the same piece: turns 4 and 5 give 2 * 128 = 256.
      const cl_uint offset = turn / 2 * kBallSize;
      Move move = serves ? Move{source, offset, ball, 0} : Move{ball, 0, target, offset};
      // The last turn, 11, has nobody to wake, so a game makes 11 semaphores. With events each
      // stays empty, and recordMove links nothing.
      Semaphore next = link == Link::kSemaphore && turn + 1 < 2 * kRounds ? makeSemaphore(context) : Semaphore();
      move.wait = previous;
      move.wake = next;
      // Turns alternate between the batches, so the last recorded event belongs to the other
      // batch.
      if (link == Link::kEvent && turn > 0) move.after = {turns.back()};
      turns.push_back(recordMove(context, serves ? ping : pong, serves ? server : receiver, move));
      // Drops the application's hold on the semaphore just waited for and keeps the new one for
      // the next turn.
      previous = std::move(next);
    }
  }

  // Separate from the constructor because links can be added only while the batches are still
  // being recorded.
  void finalizeBatches() const {
    EXPECT_CL(clFinalizeBatchQBX(ping));
    EXPECT_CL(clFinalizeBatchQBX(pong));
  }

  const Buffer source;
  const Buffer target;
  const Batch ping;
  const Batch pong;
  std::vector<BatchEvent> turns;
};

class SemaphoreTest : public BatchTest {
 protected:
  // For groups that have to finalise. Tests that expect a refusal call clFinalizeBatchGroupQBX
  // themselves.
  Group finalizedGroupOf(std::initializer_list<cl_batch_qbx> batches) {
    Group group = groupOf(mContext, batches);
    EXPECT_CL(clFinalizeBatchGroupQBX(group));
    return group;
  }

  // Draws a new message for each run, so that what an earlier run left in target cannot pass for a
  // success.
  void expectMessageArrives(const Game& game, cl_batch_group_qbx group) {
    const Bytes message = mRandom.bytes(kRounds * kBallSize);
    write(game.source, message);
    EXPECT_CL(runGroup(mQueue, group));
    EXPECT_EQ(read(game.target), message);
  }

  // The second group finds the pack settled.
  void play(Player server, Player receiver, Link link) {
    SCOPED_TRACE(testing::Message() << "players " << static_cast<int>(server) << ", " << static_cast<int>(receiver));
    const Game game(mContext, mBall, server, receiver, link);
    game.finalizeBatches();
    const Group first = finalizedGroupOf({game.ping, game.pong});
    expectMessageArrives(game, first);
    expectMessageArrives(game, finalizedGroupOf({game.pong, game.ping}));
    // Runs the first group again after another one, with its batches in the opposite order, has
    // been finalised and run over the same pair.
    expectMessageArrives(game, first);
  }

  // Enqueues without waiting, which lets two groups be under way together. The caller asks the
  // event for the outcome.
  Event start(cl_command_queue queue, cl_batch_group_qbx group) {
    Event event;
    EXPECT_CL(clEnqueueBatchGroupQBX(queue, group, 0, nullptr, event.out()));
    return event;
  }

  Random mRandom{8};
  // Shared between batches: ping writes it and pong reads it.
  const Buffer mBall = makeBuffer(mContext, kBallSize, kInTcm | CL_MEM_ATTR_SHARED_QBX, nullptr, "ball");
};

TEST_F(SemaphoreTest, PingPongThroughSemaphores) {
  // All 5 * 5 = 25 pairs, since the server and the receiver may signal in different ways.
  const auto players = {Player::kEdma, Player::kGlsu, Player::kKernel, Player::kKernelArgument,
                        Player::kCompilerKernelArgument};
  for (const Player server : players) {
    for (const Player receiver : players) play(server, receiver, Link::kSemaphore);
  }
}

TEST_F(SemaphoreTest, PingPongThroughEventsOfTheOtherBatch) {
  // With events no move has a semaphore, so kKernelArgument would only record the same kernel as
  // kKernel.
  const auto players = {Player::kEdma, Player::kGlsu, Player::kKernel};
  for (const Player server : players) {
    for (const Player receiver : players) play(server, receiver, Link::kEvent);
  }
}

TEST_F(SemaphoreTest, PingPongWithEdmaCopiesInVectorSubcommands) {
  const zvec_host::ScopedSetting onZvec(ConfigKey::kRunCopiesOnZvec, 1);
  play(Player::kEdma, Player::kEdma, Link::kSemaphore);
}

TEST_F(SemaphoreTest, PingPongBetweenBinariesFromAnotherProcess) {
  // The host finds a kernel's function by its name, so this process has to know the receiver's kernels too.
  const Game game(mContext, mBall, Player::kEdma, Player::kKernelArgument, Link::kSemaphore);
  // The batches are finalised inside the other process. In this one the game supplies only its
  // buffers.
  const std::vector<Bytes> binaries = makeInFreshProcess([&] {
    game.finalizeBatches();
    finalizedGroupOf({game.ping, game.pong});
    return std::vector{binaryOf(game.ping), binaryOf(game.pong)};
  });
  ASSERT_EQ(binaries.size(), 2u);
  const Batch ping = loadBatch(mContext, binaries[0]), pong = loadBatch(mContext, binaries[1]);
  // Each batch uses a single buffer made with kBatchArgument, source in ping and target in pong,
  // so either one has id 0 in its own binary.
  ASSERT_CL(setArgById(ping, 0, game.source.get()));
  ASSERT_CL(setArgById(pong, 0, game.target.get()));

  // The binaries' shared buffer keeps apart from the recorded batch's buffer of the same name.
  const Bytes aside = mRandom.bytes(kBallSize);
  const Buffer asideOut = buffer(kBallSize);
  const Batch bystander = makeBatch(mContext);
  // The bystander moves its own bytes through the recorded ball. If that ball shared its place
  // with the one of the binaries, the message or these bytes could be spoilt.
  recordCopy(bystander, bufferWith(aside), mBall, kBallSize);
  recordCopy(bystander, mBall, asideOut, kBallSize);
  ASSERT_CL(clFinalizeBatchQBX(bystander));

  const Group group = finalizedGroupOf({pong, ping, bystander});
  zvec_host::CallRecorder calls;
  expectMessageArrives(game, group);
  // 2 * kBallSize is 256, room for both balls side by side.
  EXPECT_THAT(calls.take(),
              testing::Contains(testing::EndsWith(", 3, " + std::to_string(2 * kBallSize) + ")")).Times(3));
  expectMessageArrives(game, group);
  EXPECT_EQ(read(asideOut), aside);

  const zvec_host::LogCapture quiet;
  // The log is captured because these refusals are expected. A group without pong lacks half of
  // the pair, and naming ping twice does not make up for it.
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {ping})), CL_INVALID_SCHEDULER_QBX);
  EXPECT_EQ(clFinalizeBatchGroupQBX(groupOf(mContext, {ping, ping})), CL_INVALID_SCHEDULER_QBX);
}

// Halfway through, each takes its ball only when the other has served too. Both use the same ids and TCM addresses.
TEST_F(SemaphoreTest, TwoGroupsMeetOnGivenIdsAndDoNotDisturbEachOther) {
  // Game i wakes kIds[i] and waits for the other id: game 0 posts 30 and waits for 254, game 1 the
  // reverse.
  constexpr cl_uint kIds[] = {30, 254};
  const Game games[] = {{mContext, mBall, Player::kEdma, Player::kKernel, Link::kSemaphore},
                        {mContext, mBall, Player::kEdma, Player::kGlsu, Link::kEvent}};
  const Queue queues[] = {makeQueue(mContext), makeQueue(mContext)};
  Bytes messages[2];
  Event runs[2];
  for (const size_t i : {0, 1}) {
    // Turn 6 is the fourth serve and turn 7 its catch. The links have to be made before the
    // batches are finalised.
    ASSERT_CL(linkWakeId(games[i].ping, games[i].turns[kRounds], kIds[i]));
    ASSERT_CL(linkWaitId(games[i].pong, games[i].turns[kRounds + 1], kIds[1 - i]));
    games[i].finalizeBatches();
    messages[i] = mRandom.bytes(kRounds * kBallSize);
    writeBuffer(queues[i], games[i].source, messages[i]);
  }
  // Both runs must be started before either is waited for, as neither can finish without the
  // other's serve. For the same reason each has a queue of its own.
  for (const size_t i : {0, 1}) runs[i] = start(queues[i], finalizedGroupOf({games[i].ping, games[i].pong}));
  for (const size_t i : {0, 1}) {
    EXPECT_CL(finalStatusOf(runs[i]));
    EXPECT_EQ(readBuffer(queues[i], games[i].target), messages[i]);
  }
}

TEST_F(SemaphoreTest, AWaitForAGivenIdEndsWhenItIsPostedOrTheTimeIsUp) {
  constexpr cl_uint kId = 77;
  // With no time to wait, a run whose semaphore has not been posted fails at once instead of
  // holding up the test.
  const zvec_host::ScopedSetting noPatience("timeout_ms", "0");
  const zvec_host::LogCapture quiet;
  for (const Player player : {Player::kEdma, Player::kGlsu, Player::kKernel, Player::kKernelArgument}) {
    const Bytes message = mRandom.bytes(kBallSize);
    const Buffer source = bufferWith(message);
    const Buffer target = buffer(kBallSize);
    const Batch batch = makeBatch(mContext);
    recordMove(mContext, batch, player, {source, 0, target, 0, makeSemaphore(mContext, kId)});
    ASSERT_CL(clFinalizeBatchQBX(batch));

    EXPECT_EQ(runBatch(mQueue, batch), CL_ENGINE_FAILURE_QBX);
    EXPECT_EQ(read(target), Bytes(kBallSize));
    // The post comes before the run and still counts. It is also used up by that run, because the
    // next player starts by failing on the same id.
    zvec_host::postSemaphore(kId);
    EXPECT_CL(runBatch(mQueue, batch));
    EXPECT_EQ(read(target), message);
  }
}

// Two batches of one launch each, whose kernels take the same semaphores as arguments and write out their ids.
struct Tellers {
  static constexpr size_t kCount = 3;

  // One kernel serves both batches: argument 0 is set anew before each launch, while the
  // semaphores stay the same.
  Tellers(cl_context context, cl_kernel tell) {
    for (size_t i = 0; i < kCount; ++i) semaphores.push_back(makeSemaphore(context));
    for (const size_t b : {0, 1}) {
      outs[b] = makeBuffer(context, kCount * sizeof(cl_uint));
      batches[b] = makeBatch(context);
      EXPECT_CL(setArg(tell, 0, outs[b].get()));
      for (cl_uint i = 0; i < kCount; ++i) EXPECT_CL(setArg(tell, 1 + i, semaphores[i].get()));
      recordLaunch(batches[b], tell);
    }
    for (const Batch& batch : batches) EXPECT_CL(clFinalizeBatchQBX(batch));
  }

  // Runs the two in a group of their own, and checks that both kernels were given the same ids, from 0 on.
  void expectIdsFromZero(cl_command_queue queue, cl_context context) const {
    const Group group = groupOf(context, {batches[0], batches[1]});
    ASSERT_CL(clFinalizeBatchGroupQBX(group));
    ASSERT_CL(runGroup(queue, group));
    std::vector<cl_uint> ids[2];
    for (const size_t b : {0, 1}) {
      const Bytes bytes = readBuffer(queue, outs[b]);
      ids[b].resize(kCount);
      std::memcpy(ids[b].data(), bytes.data(), bytes.size());
    }
    // Compared before sorting, so that each semaphore must have the same id in both kernels. Which
    // of them gets which number is left open, hence the sort of one list before the check for 0,
    // 1, 2.
    EXPECT_EQ(ids[0], ids[1]);
    std::sort(ids[0].begin(), ids[0].end());
    EXPECT_THAT(ids[0], testing::ElementsAre(0, 1, 2));
  }

  std::vector<Semaphore> semaphores;
  Buffer outs[2];
  Batch batches[2];
};

// A pack gives the semaphores of its kernels' arguments the same ids in both batches. Each pack of a group counts
// from 0, also in a group that then cannot run because it holds two.
TEST_F(SemaphoreTest, APackNumbersItsSemaphoresFromZero) {
  KernelDescription description{.name = "tell", .parameters = {global("out")}};
  for (size_t i = 0; i < Tellers::kCount; ++i) {
    description.parameters.push_back(zvec_host::semaphore("s" + std::to_string(i)));
  }
  // A semaphore argument reaches the kernel as its id in a cl_uint, which is copied out as it is.
  const Kernel tell = makeKernel(mContext, description, [](KernelCall& call, const Offsets& at) {
    const auto out = call.buffer<cl_uint>(at[0], Tellers::kCount);
    for (size_t i = 0; i < Tellers::kCount; ++i) out[i] = call.arg<cl_uint>(at[1 + i]);
  });
  const Tellers alone(mContext, tell);
  alone.expectIdsFromZero(mQueue, mContext);

  const Tellers first(mContext, tell), second(mContext, tell);
  {
    const zvec_host::LogCapture log;
    EXPECT_EQ(clFinalizeBatchGroupQBX(
                  groupOf(mContext, {first.batches[0], first.batches[1], second.batches[0], second.batches[1]})),
              CL_INVALID_SCHEDULER_QBX);
    EXPECT_TRUE(log.contains("multiple hse group"));
  }
  // The refusal must leave both pairs usable: each still runs in a group of its own and again
  // counts from 0.
  first.expectIdsFromZero(mQueue, mContext);
  second.expectIdsFromZero(mQueue, mContext);
}

TEST_F(SemaphoreTest, BatchesThatWaitForEachOtherFailTheRun) {
  const Game game(mContext, mBall, Player::kEdma, Player::kEdma, Link::kSemaphore);
  // Closes the chain into a ring: turn 0 waits for turn 11, which can only come after turns 0 to
  // 10.
  const Semaphore knot = makeSemaphore(mContext);
  ASSERT_CL(linkWait(game.ping, game.turns.front(), knot));
  ASSERT_CL(linkWake(game.pong, game.turns.back(), knot));
  game.finalizeBatches();

  const zvec_host::LogCapture log;
  EXPECT_EQ(runGroup(mQueue, finalizedGroupOf({game.ping, game.pong})), CL_ENGINE_FAILURE_QBX);
  EXPECT_TRUE(log.contains("nothing is left that could wake"));
}

TEST_F(SemaphoreTest, TheIdIsNotWrittenIntoTheTableOfAReleasedPeer) {
  constexpr cl_uint kId = 50;
  const Bytes message = mRandom.bytes(kBallSize);
  const Buffer source = bufferWith(message);
  const Buffer target = buffer(kBallSize);
  const Semaphore semaphore = makeSemaphore(mContext, kId);
  Batch peer = makeBatch(mContext);
  // The peer waits for id 50 in its kernel's code, and mBatch wakes the same semaphore the same
  // way.
  recordMove(mContext, peer, Player::kKernelArgument, {source, 0, target, 0, semaphore});
  recordMove(mContext, mBatch, Player::kKernelArgument, {source, 0, target, 0, nullptr, semaphore});
  ASSERT_CL(clFinalizeBatchQBX(peer));
  ASSERT_CL(finalize());
  peer.reset();

  // This one inherits the peer's table, and has another id in the same slot.
  const Batch heir = makeBatch(mContext);
  recordMove(mContext, heir, Player::kKernelArgument, {source, 0, target, 0, makeSemaphore(mContext, kId + 1)});
  ASSERT_CL(clFinalizeBatchQBX(heir));
  // A group of the heir alone can be finalised, since a given id may be posted from outside the
  // group.
  finalizedGroupOf({heir});

  const zvec_host::LogCapture quiet;
  const zvec_host::ScopedSetting noPatience("timeout_ms", "0");
  // This run posts 50. Had that id got into the heir's table, the heir's wait would end; as it
  // waits for 51, which nobody posts, it has to fail.
  ASSERT_CL(run());
  EXPECT_EQ(runBatch(mQueue, heir), CL_ENGINE_FAILURE_QBX);
}

TEST_F(SemaphoreTest, ThreadsMayFinaliseGroupsOverOnePackAtOnce) {
  const zvec_host::LogCapture quiet;
  // Each round needs a new game, because only a pack that no group has settled yet leaves the
  // threads something to compete for.
  for (int round = 0; round < 20; ++round) {
    const Game game(mContext, mBall, Player::kKernelArgument, Player::kEdma, Link::kSemaphore);
    game.finalizeBatches();
    const Group groups[] = {groupOf(mContext, {game.ping, game.pong}), groupOf(mContext, {game.pong, game.ping}),
                            groupOf(mContext, {game.pong})};
    // Holds pong without ping, so it is refused whatever the other two threads do. The threads
    // recognise it by address, which works because the loop binds references to the array's
    // elements.
    const Group& half = groups[2];
    {
      // Lets the threads go together once all three have arrived. It is declared before them, so
      // it outlives them: the jthreads join at the end of this block, before the groups run.
      std::latch together(std::size(groups));
      std::vector<std::jthread> threads;
      for (const Group& group : groups) {
        threads.emplace_back([&] {
          together.arrive_and_wait();
          EXPECT_EQ(clFinalizeBatchGroupQBX(group), &group == &half ? CL_INVALID_SCHEDULER_QBX : CL_SUCCESS);
        });
      }
    }
    expectMessageArrives(game, groups[0]);
    expectMessageArrives(game, groups[1]);
  }
}

}  // namespace
}  // namespace zvec_test
