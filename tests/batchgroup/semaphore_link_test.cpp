// Which links a semaphore takes, up to the finalisation of their batches.
#include <thread>

#include "support/kernels.h"
#include "support/semaphores.h"

namespace zvec_test {
namespace {

// Joins commands of separate batches through semaphores and checks where a bad combination is
// refused: at the link itself, at the finalisation of a batch, or only when a batch runs. The
// fixture's use() turns a role into a recorded command, so a test can describe a semaphore by the
// list of its users. A semaphore made without an id needs both its ends by the time a batch with
// one of them is finalised, while one with an id can do with a single end. Links are open only
// until finalisation, so the order of linking, finalising and running matters throughout.
constexpr cl_int kBadLink = CL_INVALID_SEMAPHORE_QBX;
constexpr size_t kSize = 64;

class SemaphoreLinkTest : public BatchTest {
 protected:
  // A kernel argument does not say which end it is, so kArgument can stand for a wait or a wake.
  enum Role { kWait, kWake, kArgument };

  // Returns the event of the fill, so that a test can put several links on one command.
  BatchEvent recordWork(cl_batch_qbx batch, const Recording& how = {}) {
    return recordFill(batch, mTarget, cl_uint{1}, kSize, how);
  }

  // Records a command that uses the semaphore.
  cl_int use(cl_batch_qbx batch, Role role, cl_semaphore_qbx semaphore) {
    // The fill is recorded before the link is tried, so a refused link still leaves a command in
    // the batch.
    if (role != kArgument) return (role == kWait ? linkWait : linkWake)(batch, recordWork(batch), semaphore);
    // A refused argument returns here, before the launch, and records nothing.
    if (const cl_int err = setArg(mKernel, 0, semaphore)) return err;
    const size_t items = 1;
    return clBatchNDRangeKernelQBX(batch, mKernel, 1, nullptr, &items, nullptr, 0, nullptr, nullptr, nullptr);
  }

  const Buffer mTarget = buffer(kSize);
  const Kernel mKernel = makeKernel(mContext, {.name = "user", .parameters = {zvec_host::semaphore("s")}});
};

TEST_F(SemaphoreLinkTest, OnlyLiveValuesNameASemaphore) {
  cl_int err = CL_SUCCESS;
  EXPECT_EQ(clCreateSemaphoreQBX(bogus<cl_context>(), nullptr, &err), nullptr);
  EXPECT_EQ(err, CL_INVALID_CONTEXT);

  // The handle leaves its owner, so that the explicit release is the one that ends it and the
  // stale value can be tried afterwards.
  const cl_semaphore_qbx released = makeSemaphore(mContext).release();
  EXPECT_CL(clReleaseSemaphoreQBX(released));
  // A stale handle, a null one and a live handle of another kind are refused alike. As a kernel
  // argument they give CL_INVALID_ARG_VALUE, since use() then stops at setArg().
  for (const cl_semaphore_qbx value : {released, {}, reinterpret_cast<cl_semaphore_qbx>(mBatch.get())}) {
    EXPECT_EQ(clReleaseSemaphoreQBX(value), kBadLink);
    EXPECT_EQ(use(mBatch, kWait, value), kBadLink);
    EXPECT_EQ(use(mBatch, kArgument, value), CL_INVALID_ARG_VALUE);
  }
}

// Without an id a surplus user may pass at the link and fail only at finalisation: two wakes link,
// but the first batch is refused. With id 40 the second wake is refused at once, and the first
// batch can then no longer be finalised.
TEST_F(SemaphoreLinkTest, ASemaphoreHasTwoEnds) {
  const struct {
    std::optional<cl_uint> id;
    std::vector<Role> users;  // each in a batch of its own
    cl_int lastLink;
    cl_int firstBatch;
  } cases[] = {
      {{}, {kWait, kWake}, CL_SUCCESS, CL_SUCCESS},
      {{}, {kArgument, kWait}, CL_SUCCESS, CL_SUCCESS},
      {{}, {kWake, kArgument}, CL_SUCCESS, CL_SUCCESS},
      {{}, {kArgument, kArgument}, CL_SUCCESS, CL_SUCCESS},
      {{}, {kWait}, CL_SUCCESS, kBadLink},
      {{}, {kArgument}, CL_SUCCESS, kBadLink},
      {{}, {kWake, kWake}, CL_SUCCESS, kBadLink},
      {{}, {kArgument, kWait, kWake}, CL_SUCCESS, kBadLink},
      {{}, {kArgument, kArgument, kWait}, kBadLink, kBadLink},
      {{}, {kArgument, kArgument, kArgument}, kBadLink, kBadLink},
      {40, {kWait}, CL_SUCCESS, CL_SUCCESS},
      {40, {kArgument}, CL_SUCCESS, CL_SUCCESS},
      {40, {kWake, kArgument}, CL_SUCCESS, CL_SUCCESS},
      {40, {kWait, kWait}, kBadLink, kBadLink},
      {40, {kWake, kWake}, kBadLink, kBadLink},
      {40, {kWait, kWake, kArgument}, kBadLink, kBadLink},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const Semaphore semaphore = makeSemaphore(mContext, row.id);
    // Keeps the batches alive until the finalisation below, because a semaphore without an id does
    // not accept a peer whose batch is gone.
    std::vector<Batch> batches;
    for (const Role role : row.users) {
      batches.push_back(makeBatch(mContext));
      // Only the last user may be refused. For two arguments and a wait, the first two must give
      // CL_SUCCESS and the third kBadLink.
      EXPECT_EQ(use(batches.back(), role, semaphore), batches.size() == row.users.size() ? row.lastLink : CL_SUCCESS);
    }
    EXPECT_EQ(clFinalizeBatchQBX(batches.front()), row.firstBatch);
  }
}

TEST_F(SemaphoreLinkTest, TheEndsLieInDifferentBatches) {
  const zvec_host::LogCapture log;
  // Both links are taken, as the second command might have been in any batch; finalisation is what
  // finds the two ends together.
  for (const auto& [first, second] : {std::pair{kWake, kWait}, {kArgument, kArgument}, {kArgument, kWait}}) {
    const Semaphore semaphore = makeSemaphore(mContext);
    const Batch batch = makeBatch(mContext);
    ASSERT_CL(use(batch, first, semaphore));
    ASSERT_CL(use(batch, second, semaphore));
    EXPECT_EQ(clFinalizeBatchQBX(batch), kBadLink);
  }
  EXPECT_TRUE(log.contains("in the same batch"));

  const Semaphore semaphore = makeSemaphore(mContext);
  const BatchEvent command = recordWork(mBatch);
  ASSERT_CL(linkWait(mBatch, command, semaphore));
  // A repeated wait of one command is refused at the link, whereas its wake is taken and fails
  // only at finalisation, like the pairs above.
  EXPECT_EQ(linkWait(mBatch, command, semaphore), kBadLink);
  ASSERT_CL(linkWake(mBatch, command, semaphore));
  EXPECT_EQ(finalize(), kBadLink);
}

// The refused second link leaves the semaphore with one waiting command, so the pair is whole.
TEST_F(SemaphoreLinkTest, ACommandLinkedTwiceCountsOnce) {
  const Semaphore semaphore = makeSemaphore(mContext);
  const BatchEvent command = recordWork(mBatch);
  ASSERT_CL(linkWait(mBatch, command, semaphore));
  EXPECT_EQ(linkWait(mBatch, command, semaphore), kBadLink);
  const Batch waker = makeBatch(mContext);
  ASSERT_CL(use(waker, kWake, semaphore));
  EXPECT_CL(finalize());
}

// The semaphore with id 40 would pass alone, but the other has one end and no id, so the
// finalisation fails as a whole.
TEST_F(SemaphoreLinkTest, FinalisationClosesAllSemaphoresOfACommandOrNone) {
  const Semaphore whole = makeSemaphore(mContext, 40);
  const Semaphore half = makeSemaphore(mContext);
  const BatchEvent command = recordWork(mBatch);
  ASSERT_CL(linkWait(mBatch, command, whole));
  ASSERT_CL(linkWake(mBatch, command, half));
  ASSERT_EQ(finalize(), kBadLink);
  // Still accepts a user, which shows that the failed finalisation did not close it.
  EXPECT_CL(setArg(mKernel, 0, whole));

  const Batch waker = makeBatch(mContext);
  const BatchEvent waking = recordWork(waker);
  ASSERT_CL(linkWake(waker, waking, whole));
  ASSERT_CL(clFinalizeBatchQBX(waker));
  // The waker's finalisation has closed the semaphore, even though mBatch, which holds the other
  // end, is still open.
  EXPECT_EQ(setArg(mKernel, 0, whole), kBadLink);
  // Here the batch of the command is what is closed, hence a different code from that of a closed
  // semaphore.
  EXPECT_EQ(linkWaitId(waker, waking, 41), CL_INVALID_BATCH_OBJECT_QBX);

  const zvec_host::LogCapture log;
  EXPECT_EQ(use(makeBatch(mContext), kWait, whole), kBadLink);
  EXPECT_TRUE(log.contains("has linked with finalized batch"));
}

TEST_F(SemaphoreLinkTest, AReleasedPeerIsAcceptedOnlyWithAnId) {
  for (const auto& [id, code] : {std::pair<std::optional<cl_uint>, cl_int>{{}, kBadLink}, {40, CL_SUCCESS}}) {
    const Semaphore semaphore = makeSemaphore(mContext, id);
    const Batch batch = makeBatch(mContext);
    ASSERT_CL(use(batch, kWait, semaphore));
    // The temporary batch is gone at the end of this statement, so the wake has no living batch
    // when the waiting one is finalised.
    ASSERT_CL(use(makeBatch(mContext), kWake, semaphore));
    EXPECT_EQ(clFinalizeBatchQBX(batch), code);
  }
}

// One category of handles holds every kind of event, so the plain event call reaches a batch event's own properties.
TEST_F(SemaphoreLinkTest, ThePlainEventCallSetsTheSemaphoresOfABatchEvent) {
  constexpr cl_uint kId = 46;
  const BatchEvent command = recordWork(mBatch);
  cl_event asEvent = reinterpret_cast<cl_event>(command.get());
  cl_uint ready = 1, id = kId;
  cl_event_wake_properties_qbx wake{1, &ready, &id};
  // A missing property structure is refused without spoiling the command, which takes the real one
  // next.
  EXPECT_EQ(clSetEventPropertyQBX(mContext, &asEvent, CL_EVENT_WAKE_PROPERTY_QBX, nullptr), CL_INVALID_VALUE);
  ASSERT_CL(clSetEventPropertyQBX(mContext, &asEvent, CL_EVENT_WAKE_PROPERTY_QBX, &wake));
  ASSERT_CL(finalize());
  EXPECT_EQ(clSetEventPropertyQBX(mContext, &asEvent, CL_EVENT_WAKE_PROPERTY_QBX, &wake), CL_INVALID_BATCH_OBJECT_QBX);

  ASSERT_CL(run());
  const zvec_host::ScopedSetting noPatience("timeout_ms", "0");
  const Batch waiter = makeBatch(mContext);
  ASSERT_CL(linkWaitId(waiter, recordWork(waiter), kId));
  ASSERT_CL(clFinalizeBatchQBX(waiter));
  // Succeeds with a timeout of zero only because the run of mBatch has already woken id 46, so the
  // plain call did set the wake.
  EXPECT_CL(runBatch(mQueue, waiter));
}

TEST_F(SemaphoreLinkTest, EmptyListsAndIdsThatAreNotReadyAreRefused) {
  const BatchEvent command = recordWork(mBatch);
  const auto set = [&](cl_event_property_type type, auto value) {
    return setEventProperty(mBatch, command, type, value);
  };
  cl_semaphore_qbx none = nullptr;
  // The second entry marks id 41 as not ready. The calls with a count of one stop before it and
  // fail for their null pointer instead.
  cl_uint ready[] = {1, 0};
  cl_uint ids[] = {40, 41};

  EXPECT_EQ(set(CL_EVENT_WAIT_SEMAPHORE_QBX, cl_semaphore_list_qbx{0, &none}), CL_INVALID_VALUE);
  EXPECT_EQ(set(CL_EVENT_WAKE_SEMAPHORE_QBX, cl_semaphore_list_qbx{1, nullptr}), CL_INVALID_VALUE);
  EXPECT_EQ(set(CL_EVENT_WAIT_PROPERTY_QBX, cl_event_wait_properties_qbx{0, ready, ids}), CL_INVALID_VALUE);
  EXPECT_EQ(set(CL_EVENT_WAIT_PROPERTY_QBX, cl_event_wait_properties_qbx{1, nullptr, ids}), CL_INVALID_VALUE);
  EXPECT_EQ(set(CL_EVENT_WAKE_PROPERTY_QBX, cl_event_wake_properties_qbx{1, ready, nullptr}), CL_INVALID_VALUE);
  // The pairs are taken in order: id 40 is linked, then id 41 is refused, and the call reports the
  // error without undoing the first.
  EXPECT_EQ(set(CL_EVENT_WAKE_PROPERTY_QBX, cl_event_wake_properties_qbx{2, ready, ids}), CL_INVALID_VALUE);

  // The id before the refused one is linked, and no other.
  ASSERT_CL(finalize());
  ASSERT_CL(run());
  const zvec_host::ScopedSetting noPatience("timeout_ms", "0");
  // The run has woken id 40, so its waiter passes; nothing wakes id 41, and its waiter runs out of
  // time.
  for (const auto& [id, code] : {std::pair{ids[0], CL_SUCCESS}, {ids[1], CL_ENGINE_FAILURE_QBX}}) {
    const Batch waiter = makeBatch(mContext);
    ASSERT_CL(linkWaitId(waiter, recordWork(waiter), id));
    ASSERT_CL(clFinalizeBatchQBX(waiter));
    EXPECT_EQ(runBatch(mQueue, waiter), code);
  }
}

// Either the link came first, and the waker is half of a pack, or it is refused and the waker runs alone.
TEST_F(SemaphoreLinkTest, AWaitForAnotherBatchMayRaceWithItsFinalisation) {
  const zvec_host::LogCapture quiet;
  for (int round = 0; round < 100; ++round) {
    const Batch waker = makeBatch(mContext);
    const Batch waiter = makeBatch(mContext);
    const BatchEvent event = recordWork(waker);
    const cl_batch_event_qbx after = event;
    const cl_uint pattern = 0;
    cl_int linked = CL_SUCCESS;
    {
      // The thread is joined at the end of this block, so the waker is finalised before the checks
      // and the run below.
      const std::jthread finalizer([&] { EXPECT_CL(clFinalizeBatchQBX(waker)); });
      // Goes on until the finalisation overtakes it or the attempts run out; each accepted fill
      // adds one more command that waits for the waker.
      for (int attempt = 0; attempt < 30 && linked == CL_SUCCESS; ++attempt) {
        linked = clBatchFillBufferQBX(waiter, mTarget, &pattern, sizeof pattern, 0, kSize, 1, &after, nullptr, nullptr);
      }
    }
    EXPECT_TRUE(linked == CL_SUCCESS || linked == CL_INVALID_BATCH_OBJECT_QBX) << linked;
    // The last code alone does not tell: if three fills are taken and the fourth is refused,
    // linked holds an error, yet the waker has a peer. The count of commands is 3 then, and 0 only
    // if the very first was refused.
    const bool isAlone = query<cl_uint>(clGetBatchInfoQBX, waiter, CL_BATCH_NUM_COMMANDS_QBX) == 0;
    EXPECT_EQ(runBatch(mQueue, waker), isAlone ? CL_SUCCESS : CL_INVALID_SCHEDULER_QBX);
  }
}

}  // namespace
}  // namespace zvec_test
