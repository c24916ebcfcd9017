#include "core/logging.h"

#include "zvec_util/config.h"

namespace rt_logger {
namespace {

std::pair<bool, std::string> switchedBy(LogBit bit, const char* prefix) {
  return {(cfgReadKeyU32(ConfigKey::kLogBits) & bit) != 0, prefix};
}

}  // namespace

Logger createLogger() {
  return {kTag,
          {{LogType::kError, switchedBy(kLogErrors, "[RT_ERROR] ")},
           {LogType::kWarning, switchedBy(kLogWarnings, "[RT_WARNING] ")},
           {LogType::kInfo, switchedBy(kLogInformation, "[RT_INFO] ")}}};
}

Logger createApiLogger() { return {kTag, {{LogType::kApi, switchedBy(kLogApiCalls, "[RT_API] ")}}}; }

// The optimiser streams its own marker as the first item of a line.
Logger createGoptLogger() {
  return {kTag,
          {{LogType::kError, switchedBy(kLogErrors, "")},
           {LogType::kWarning, switchedBy(kLogWarnings, "")},
           {LogType::kInfo, switchedBy(kLogOptimiser, "")}}};
}

}  // namespace rt_logger

cl_int refuse(cl_int code, const char* format, ...) noexcept {
  if (!rt_logger::isOn(LogType::kError)) return code;
  va_list arguments;
  va_start(arguments, format);
  rt_logger::Loggers::current()->main.logList(LogType::kError, format, arguments);
  va_end(arguments);
  return code;
}
