#pragma once

#include <cstdint>
#include <vector>

// Asks the system for performance on behalf of a set of threads. Nothing takes effect before activate(). Every int
// result is 0 on success. One thread at a time.
class ZvecQos {
 public:
  // Must succeed before anything else is called.
  bool initialize();

  int setThreads(const std::vector<int32_t>& threadIds);
  int unsetThreads(const std::vector<int32_t>& threadIds);

  int setScenarioHint(int scenario);
  int setCPUBoost(short boost);
  int setDDRBoost(short boost);

  int activate();
};
