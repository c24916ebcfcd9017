#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace zvec_util::v1::zvec_logger {

enum class LogType : uint32_t { kError = 1, kWarning = 2, kApi = 4, kInfo = 8 };

// Writes lines of the types that were switched on at its construction. It never changes afterwards, so any number of
// threads may share it. Logging never throws: a line that cannot be written is lost.
class Logger {
 public:
  class LoggerStream;

  // `config` gives, for each type that the logger knows, whether it is on and the text that its lines begin with.
  Logger(std::string tag, const std::map<LogType, std::pair<bool, std::string>>& config);

  bool isEnabled(LogType type) const { return (mEnabledMask & static_cast<uint32_t>(type)) != 0; }

  [[gnu::format(printf, 3, 4)]] void log(LogType type, const char* format, ...) const noexcept {
    va_list arguments;
    va_start(arguments, format);
    logList(type, format, arguments);
    va_end(arguments);
  }

  [[gnu::format(printf, 3, 0)]] void logList(LogType type, const char* format, va_list arguments) const noexcept {
    if (isEnabled(type)) printImpl(type, mTag, mGetPrefix(type), format, arguments);
  }

  // A statement whose items are collected with << and written as one line at the end of the expression.
  LoggerStream logSStream(LogType type) const;

 private:
  const std::string& mGetPrefix(LogType type) const;
  static void printImpl(LogType type, const std::string& tag, const std::string& prefix, const char* format,
                        va_list arguments) noexcept;
  static void printImpl(LogType type, const std::string& tag, const std::string& prefix,
                        std::string_view text) noexcept;

  std::string mTag;
  uint32_t mEnabledMask = 0;
  std::map<LogType, std::string> mPrefixes;
};

class Logger::LoggerStream {
 public:
  LoggerStream(const Logger& logger, LogType type)
      : mLogger(logger),
        mType(type),
        mText(logger.isEnabled(type) ? std::make_unique<std::ostringstream>() : nullptr) {}
  ~LoggerStream() {
    if (mText) printImpl(mType, mLogger.mTag, mLogger.mGetPrefix(mType), mText->view());
  }

  template <typename T>
  LoggerStream& operator<<(const T& item) {
    if (mText) *mText << item;
    return *this;
  }

 private:
  const Logger& mLogger;
  LogType mType;
  std::unique_ptr<std::ostringstream> mText;  // null while the type is off
};

inline Logger::LoggerStream Logger::logSStream(LogType type) const { return {*this, type}; }

}  // namespace zvec_util::v1::zvec_logger
