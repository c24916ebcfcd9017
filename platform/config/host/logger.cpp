#include "zvec_util/logger.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "config/host/log_sink.h"
#include "zvec_host/log.h"
#include "zvec_util/config.h"

namespace zvec_host {
namespace {

constinit std::mutex gLogMutex;
constinit std::string* gCapturedText = nullptr;  // guarded by gLogMutex

}  // namespace

void writeLogLine(std::string_view tag, std::string_view prefix, std::string_view text) noexcept {
  try {
    std::string line;
    line.append(tag).append(": ").append(prefix).append(text);
    if (line.back() != '\n') line += '\n';
    std::scoped_lock lock(gLogMutex);
    if (gCapturedText != nullptr) {
      *gCapturedText += line;
    } else {
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  } catch (const std::bad_alloc&) {
    // There is nowhere left to report it.
  }
}

void logError(std::string_view text) noexcept {
  if (cfgReadKeyU32(ConfigKey::kLogBits) & kLogErrors) writeLogLine(kHostLogTag, kHostErrorPrefix, text);
}

LogCapture::LogCapture() {
  std::scoped_lock lock(gLogMutex);
  mOuterText = std::exchange(gCapturedText, &mText);
}

LogCapture::~LogCapture() {
  std::scoped_lock lock(gLogMutex);
  gCapturedText = mOuterText;
}

std::string LogCapture::text() const {
  std::scoped_lock lock(gLogMutex);
  return mText;
}

}  // namespace zvec_host

namespace zvec_util::v1::zvec_logger {

Logger::Logger(std::string tag, const std::map<LogType, std::pair<bool, std::string>>& config) : mTag(std::move(tag)) {
  for (const auto& [type, setting] : config) {
    const auto& [on, prefix] = setting;
    if (on) mEnabledMask |= static_cast<uint32_t>(type);
    mPrefixes.emplace(type, prefix);
  }
}

const std::string& Logger::mGetPrefix(LogType type) const { return mPrefixes.at(type); }

void Logger::printImpl(LogType type, const std::string& tag, const std::string& prefix, const char* format,
                       va_list arguments) noexcept {
  char* text = nullptr;
  if (vasprintf(&text, format, arguments) < 0) return;
  printImpl(type, tag, prefix, text);
  std::free(text);
}

void Logger::printImpl(LogType, const std::string& tag, const std::string& prefix, std::string_view text) noexcept {
  zvec_host::writeLogLine(tag, prefix, text);
}

}  // namespace zvec_util::v1::zvec_logger
