// The three loggers, and the statements that write to the main one.
//
//   RT_ERROR("%s: Failed to create session.\n", kSignature);
//   RT_INFO("Command %s is completed\n", name.c_str());
//   if (size == 0) return refuse(CL_INVALID_VALUE, "%s: size is 0\n", kSignature);
//
// An error line begins with the signature of the reporting function, a constant named kSignature at its top.
#pragma once

#include "core/types.h"
#include "zvec_util/logger.h"

using zvec_util::v1::zvec_logger::Logger;
using zvec_util::v1::zvec_logger::LogType;

namespace rt_logger {

inline constexpr const char* kTag = "zvec_rt_31_s";

// ConfigKey::kLogBits, as it is at the call, decides for good which types are on.
Logger createLogger();
Logger createApiLogger();
Logger createGoptLogger();

// The loggers of the process, a part of the CL global record. Nothing is logged before or after their life.
class Loggers {
 public:
  Loggers() { sCurrent = this; }
  Loggers(const Loggers&) = delete;
  Loggers& operator=(const Loggers&) = delete;
  ~Loggers() { sCurrent = nullptr; }

  static const Loggers* current() { return sCurrent; }

  const Logger main = createLogger();
  const Logger api = createApiLogger();
  const Logger gopt = createGoptLogger();

 private:
  static inline const Loggers* sCurrent = nullptr;
};

// Whether lines of this type are written. Ask before building a listing or a label that only a log would show.
inline bool isOn(LogType type, const Logger Loggers::*logger = &Loggers::main) {
  const Loggers* loggers = Loggers::current();
  return loggers != nullptr && (loggers->*logger).isEnabled(type);
}

}  // namespace rt_logger

// The arguments are evaluated only while the type is on, and an exception from them loses the line and nothing else.
#define RT_LOG(type, ...)                                           \
  do {                                                              \
    if (rt_logger::isOn(type)) [[unlikely]] {                       \
      try {                                                         \
        rt_logger::Loggers::current()->main.log(type, __VA_ARGS__); \
      } catch (...) {                                               \
      }                                                             \
    }                                                               \
  } while (false)

#define RT_ERROR(...) RT_LOG(LogType::kError, __VA_ARGS__)
#define RT_WARNING(...) RT_LOG(LogType::kWarning, __VA_ARGS__)
#define RT_INFO(...) RT_LOG(LogType::kInfo, __VA_ARGS__)

// Logs an error line and returns `code`.
[[nodiscard, gnu::cold, gnu::format(printf, 2, 3)]] cl_int refuse(cl_int code, const char* format, ...) noexcept;
