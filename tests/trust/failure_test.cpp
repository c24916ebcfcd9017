// One scenario that touches everything, with each of the platform's sessions, allocations and runs failing in turn.
#include <optional>

#include "support/shared_file.h"
#include "trust/workload.h"

namespace zvec_test {
namespace {

using namespace workload;

// The scenario goes on after the failure, by doing again what failed. So it also shows that a failure spoils nothing.
class Scenario {
 public:
  Scenario(Toolchain toolchain, uint32_t failingStep)
      : mToolchain(toolchain),
        mRandom(failingStep),
        mFailure(zvec_host::kSessionStep | zvec_host::kAllocationStep | zvec_host::kRunStep, failingStep) {}

  // False when the scenario has fewer steps than the one that was to fail.
  bool play() {
    attempt("context", [&](cl_int& err) {
      mContext = Context(clCreateContextFromType(nullptr, CL_DEVICE_TYPE_DEFAULT, nullptr, nullptr, &err));
    });
    mQueue = makeQueue(mContext);
    playInContext();
    EXPECT_CL(clFinish(mQueue));
    EXPECT_EQ(usedPoolBytes(), 0u);
    return mFailure.happened();
  }

 private:
  void playInContext() {
    Kernel add;
    attempt("kernel", [&](cl_int& err) { add = tryKernel(mContext, describeAdd(mToolchain), mToolchain, err); });
    plainCommands(add);

    const Stations stations(mContext);
    Batch pipeline;
    attempt("pipeline", [&](cl_int& err) {
      pipeline = Pipeline::record(mContext, add, stations);
      err = clFinalizeBatchQBX(pipeline);
    });
    runPipeline(pipeline);

    Pack pack;
    attempt("pack", [&](cl_int& err) {
      pack = Pack::record(mContext, add, stations);
      err = pack.finalize();
    });
    runChain(pack, pipeline, stations);

    const Batch loaded = saveAndLoad(pipeline);
    runPipeline(loaded);
    runChain({saveAndLoad(pack.producer), saveAndLoad(pack.consumer)}, loaded, stations);
  }

  // Takes a step, which must report an error exactly if the failure strikes in it. It is then taken once more.
  template <typename Step>
  void attempt(const char* name, Step step) {
    const bool happenedBefore = mFailure.happened();
    cl_int err = CL_SUCCESS;
    try {
      step(err);
    } catch (const Refusal& refusal) {
      err = refusal.code;
    }
    EXPECT_EQ(err < CL_SUCCESS, mFailure.happened() && !happenedBefore) << name << " gave " << err;
    if (err == CL_SUCCESS) return;
    step(err = CL_SUCCESS);
    EXPECT_CL(err) << name << " failed again";
  }

  // The same for a step that enqueues a command.
  template <typename Enqueue>
  void attemptCommand(const char* name, Enqueue enqueue) {
    attempt(name, [&](cl_int& err) {
      Event done;
      err = enqueue(done);
      if (err == CL_SUCCESS) err = finalStatusOf(done);
    });
  }

  Bytes read(cl_mem buffer) {
    Bytes bytes(kSize);
    attempt("read", [&](cl_int& err) {
      err = clEnqueueReadBuffer(mQueue, buffer, CL_TRUE, 0, kSize, bytes.data(), 0, nullptr, nullptr);
    });
    return bytes;
  }

  // From a window of a buffer, through an imported one, to one over host memory.
  void plainCommands(cl_kernel add) {
    const Bytes input = mRandom.bytes(kSize);
    const Buffer window = makeSubBuffer(makeBuffer(mContext, 2 * kSize), kSize, kSize);
    attemptCommand("write", [&](Event& done) {
      return clEnqueueWriteBuffer(mQueue, window, CL_FALSE, 0, kSize, input.data(), 0, nullptr, done.out());
    });

    SharedFile file{Bytes(kSize)};
    const Buffer imported = makeBuffer(mContext, kSize, CL_IMPORT_DMA_BUF_QBX, file.fd());
    attemptCommand("copy", [&](Event& done) {
      return clEnqueueCopyBuffer(mQueue, window, imported, 0, 0, kSize, 0, nullptr, done.out());
    });

    Bytes host(kSize);
    const Buffer overHost = makeBuffer(mContext, kSize, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, host.data());
    attemptCommand("launch", [&](Event& done) { return enqueueAdd(mQueue, add, imported, overHost, 1, done); });
    EXPECT_EQ(host, resultOf(input, 1));

    const Buffer filled = makeBuffer(mContext, kSize);
    attemptCommand("fill by the CPU", [&](Event& done) {
      const uint64_t pattern = UINT64_MAX;
      return clEnqueueFillBuffer(mQueue, filled, &pattern, sizeof pattern, 0, kSize, 0, nullptr, done.out());
    });
    EXPECT_EQ(read(filled), Bytes(kSize, UINT8_MAX));
  }

  // Twice, since a second run patches and reuses what the first has built.
  void runPipeline(cl_batch_qbx pipeline) {
    for (const int32_t amount : {2, 3}) {
      const Bytes input = mRandom.bytes(kSize);
      const Buffer out = makeBuffer(mContext, kSize);
      const Buffer in = makeBufferWith(mContext, input);
      attempt("batch arguments", [&](cl_int&) { Pipeline::setArguments(pipeline, in, out, amount); });
      attempt("batch run", [&](cl_int& err) { err = runBatch(mQueue, pipeline); });
      EXPECT_EQ(read(out), resultOf(input, amount));
    }
  }

  void runChain(const Pack& pack, cl_batch_qbx pipeline, const Stations& stations) {
    // A batch from a binary has no buffers of its own, and a group cannot be finalised without them.
    EXPECT_CL(setBufferArgument(pack.producer, Pack::kIn, stations.in));
    EXPECT_CL(setBufferArgument(pack.consumer, Pack::kOut, stations.out));
    std::optional<Chain> chain;
    attempt("group",
            [&](cl_int& err) { err = clFinalizeBatchGroupQBX(chain.emplace(mContext, pack, pipeline).group()); });
    constexpr int32_t kPreparedByTheRun = 4, kPreparedAhead = 5;
    for (const int32_t amount : {kPreparedByTheRun, kPreparedAhead}) {
      const Bytes input = mRandom.bytes(kSize);
      const Buffer out = makeBuffer(mContext, kSize);
      const Buffer in = makeBufferWith(mContext, input);
      attempt("group arguments", [&](cl_int& err) {
        chain->setArguments(in, out, amount);
        if (amount == kPreparedAhead) err = clSetBatchGroupArgDoneQBX(chain->group());
      });
      attempt("group run", [&](cl_int& err) { err = runGroup(mQueue, chain->group()); });
      EXPECT_EQ(read(out), Chain::resultOf(input, amount));
    }
  }

  Batch saveAndLoad(cl_batch_qbx batch) {
    size_t size = 0;
    attempt("save", [&](cl_int& err) { err = clGetBatchInfoQBX(batch, CL_BATCH_BINARY_QBX, 0, nullptr, &size); });
    Batch loaded;
    attempt("load", [&](cl_int& err) { loaded = tryLoadBatch(mContext, binaryOf(batch), err); });
    return loaded;
  }

  const Toolchain mToolchain;
  Random mRandom;
  const zvec_host::Failure mFailure;
  Context mContext;
  Queue mQueue;
};

class PlatformFailure : public testing::TestWithParam<Toolchain> {};

TEST_P(PlatformFailure, EachIsReportedAndLeavesNothingBehind) {
  constexpr uint32_t kFewestSteps = 100;
  uint32_t step = 0;
  for (bool happened = true; happened;) {
    const zvec_host::LogCapture log;
    happened = Scenario(GetParam(), ++step).play();
    EXPECT_FALSE(applicationHoldsHandles());
    EXPECT_TRUE(zvec_host::waitForLiveDramBlocks(0));
    ASSERT_FALSE(HasFailure()) << "with a failure of step " << step << ":\n" << log.text();
  }
  EXPECT_GT(step, kFewestSteps);
}

INSTANTIATE_TEST_SUITE_P(Toolchains, PlatformFailure, testing::ValuesIn(kToolchains));

}  // namespace
}  // namespace zvec_test
