#pragma once

#include <memory>

class Session;

namespace zvec_pattern::pattern_manager {

// The pattern library's state for one engine session, which must outlive it. Always held by a shared pointer.
class PatternManager : public std::enable_shared_from_this<PatternManager> {
 public:
  explicit PatternManager(Session* session) : mSession(session) {}

  Session* session() const { return mSession; }

 private:
  Session* mSession;
};

}  // namespace zvec_pattern::pattern_manager
