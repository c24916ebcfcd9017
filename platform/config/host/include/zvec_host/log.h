#pragma once

#include <string>
#include <string_view>

namespace zvec_host {

// Writes an error line of the host platform itself, unless error logging is off.
void logError(std::string_view text) noexcept;

// While it lives, the log lines of every thread come here and not to standard error. Captures nest.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // The lines so far, each with its line end.
  std::string text() const;
  bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }

 private:
  std::string mText;  // guarded by the log's mutex
  std::string* mOuterText;
};

}  // namespace zvec_host
