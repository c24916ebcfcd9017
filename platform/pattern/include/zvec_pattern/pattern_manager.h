#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "zvec_pattern/pattern_template.h"

class Session;

namespace zvec_pattern::pattern_manager {

// The pattern library's state for one engine session, which must outlive it and its templates. Thread-safe.
class PatternManager {
 public:
  explicit PatternManager(Session* session) : mSession(session) {}

  // Null for a binary that cannot be read. The bytes must stay as they are for as long as the template lives.
  std::shared_ptr<PatternTemplate> createPatternTemplate(const void* data, size_t size, const std::string& name) const;

 private:
  Session* mSession;
};

}  // namespace zvec_pattern::pattern_manager
