#pragma once

#include <utility>

namespace zvec_common {

// Runs a function when its scope ends, however it ends, unless it was dismissed. The function must not throw.
template <typename Function>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Function function) : mFunction(std::move(function)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (mArmed) mFunction();
  }

  void dismiss() { mArmed = false; }

 private:
  Function mFunction;
  bool mArmed = true;
};

}  // namespace zvec_common
