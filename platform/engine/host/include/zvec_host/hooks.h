// Ways for a test to watch the host engine, make it fail, or hold it still.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zvec_host {

// The points at which the engine can be stopped; they combine with |.
enum Step : uint32_t {
  kSessionStep = 1 << 0,     // opening a session
  kAllocationStep = 1 << 1,  // any request for memory: DRAM, a pool or a block of one, an import, a view, a window
  kRunStep = 1 << 2,         // running a device command
  kQosStep = 1 << 3,         // any call of a ZvecQos
};

struct Hook;

// Makes the `nth` of the given steps from now on fail, counting from 1 over all threads.
class Failure {
 public:
  explicit Failure(uint32_t steps, uint32_t nth = 1);
  Failure(const Failure&) = delete;
  Failure& operator=(const Failure&) = delete;
  ~Failure();

  bool happened() const;

 private:
  std::shared_ptr<Hook> mHook;
};

// Holds the thread that reaches the `nth` of the given steps from now on, until the gate is opened or destroyed.
class Gate {
 public:
  explicit Gate(uint32_t steps, uint32_t nth = 1);
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate();

  void waitUntilReached() const;
  void open();

 private:
  std::shared_ptr<Hook> mHook;
};

// While it lives, notes the engine calls that have no other effect on a workstation, and the pattern library's
// applying of arguments. One at a time.
class CallRecorder {
 public:
  CallRecorder();
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;
  ~CallRecorder();

  // The calls since the last take, as in "setCPUBoost(5)". A list of threads shows as its length.
  std::vector<std::string> take();
};

// The DRAM blocks that are alive in the whole process, imports and the reserves of pools included.
size_t liveDramBlocks();

// Waits until no more than `count` blocks are alive, since a worker may still be letting go of a finished command.
// False when the host's timeout passes first.
bool waitForLiveDramBlocks(size_t count);

}  // namespace zvec_host
