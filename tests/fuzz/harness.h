// What the fuzzers share. Any error code is a fair answer to an input. A finding is a sanitizer's report, a hang, a
// changed guard byte, a handle or device memory left behind, or any other failed expectation.
#pragma once

#include "support/groups.h"
#include "support/kernels.h"

namespace zvec_test {

// The surroundings of one input: a context of its own, and limits on the time and memory that it may ask for.
class Harness : public QueueTest {
 public:
  // Each fuzzer defines these two.
  // Valid inputs to start from. Each must get as far as a successful run.
  std::vector<Bytes> seeds();
  // Takes an input as far as it goes. True if that included a successful run.
  bool attempt(Bytes input);

  Harness();
  ~Harness() override;

 private:
  // The function behind the seeds' code. It writes to whatever its argument table points at, and to the byte before.
  static constexpr const char* kProbe = "probe";
  static constexpr size_t kWindowSize = 2048;

  void TestBody() override {}

  // Gives every parameter something that it accepts, and launches the kernel by itself and in a batch.
  bool launch(cl_kernel kernel, const std::array<size_t, 3>& localSize = {1, 1, 1});
  void setKernelArguments(cl_kernel kernel);

  // Runs a finalised batch with other arguments, then saves it and runs what loads from that.
  void replay(cl_batch_qbx batch, size_t bufferSize = kWindowSize);
  // Buffer arguments become `buffer`.
  static void setBatchArguments(cl_batch_qbx batch, cl_mem buffer);
  // The first `size` bytes of a window between guard bytes, which the destructor checks.
  Buffer guardedWindow(size_t size = kWindowSize);

  const zvec_host::ScopedSetting mNoWaiting{"timeout_ms", "0"};
  const zvec_host::ScopedSetting mLittleMemory{ConfigKey::kGlobalMemorySize, 2 << 20};
  const zvec_host::ScopedSetting mCheckedSchedules{ConfigKey::kCheckSchedule, 1};
  Buffer mGuarded;
  size_t mLargestWindow = 0;
};

}  // namespace zvec_test
