#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace zvec_host {

// Thrown out of a wait whose run has failed elsewhere, so that the failure is reported once.
class RunAbandoned : public std::runtime_error {
 public:
  RunAbandoned() : std::runtime_error("the run has failed") {}
};

// The hardware semaphores as one run sees them. Each id is a counter: the low ones are the run's own and start at 0,
// and the others belong to the process. Thread-safe.
class Semaphores {
 public:
  static constexpr uint32_t kRunIdCount = 30;
  static constexpr uint32_t kUnassignedId = 255;

  // The subcommands that run together are counted, so that it shows when all of them are blocked.
  void startPack(size_t members);
  void finishMember(bool succeeded);

  void wake(uint32_t id);
  // Takes one. Throws a Violation when none can come any more, or none came in time.
  void wait(uint32_t id);

 private:
  void waitForRunId(uint32_t id);
  void waitForProcessId(uint32_t id);
  bool everyMemberIsStuck() const;

  // Guarded by the one mutex of all semaphores, except that startPack comes before the members' threads exist.
  std::array<uint64_t, kRunIdCount> mCounts{};
  std::array<size_t, kRunIdCount> mWaiters{};
  size_t mUnfinishedMembers = 0;
  bool mFailed = false;
};

}  // namespace zvec_host
