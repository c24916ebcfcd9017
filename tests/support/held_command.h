#pragma once

#include <optional>

#include "support/buffers.h"

namespace zvec_test {

// A command that is running, and stays so until it is let go: the first write to a buffer, held at its allocation.
// Nothing else may allocate device memory while one is being made.
class HeldCommand {
 public:
  enum Outcome { kSucceeds, kFails };  // a failure is CL_OUT_OF_RESOURCES

  HeldCommand(cl_context context, cl_command_queue queue, Outcome outcome = kSucceeds)
      : mBuffer(makeBuffer(context, sizeof kByte)) {
    if (outcome == kFails) mFailure.emplace(zvec_host::kAllocationStep);
    EXPECT_CL(clEnqueueWriteBuffer(queue, mBuffer, CL_FALSE, 0, sizeof kByte, &kByte, 0, nullptr, mEvent.out()));
    mGate.waitUntilReached();
  }

  cl_event event() const { return mEvent; }
  void letGo() { mGate.open(); }

 private:
  static constexpr uint8_t kByte = 1;

  Buffer mBuffer;
  Event mEvent;
  std::optional<zvec_host::Failure> mFailure;
  zvec_host::Gate mGate{zvec_host::kAllocationStep};
};

}  // namespace zvec_test
