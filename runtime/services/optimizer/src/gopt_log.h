// How the optimiser reports. The items of a line are streamed one after the other, and are not evaluated while its log
// type is off.
//
//   GOPT_DEBUG("GraphId=", option.graphId, " Start!");
//   if (size == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid buffer size = 0!");
//   GOPT_TRY(checkEvents(numEvents, events));
//
// A failure also goes to a standard stream, whatever is switched on, with the position of the report. A file that
// reports failures names its component in a constant kSource.
#pragma once

#include <cstdint>
#include <ostream>

#include "core/logging.h"
#include "services/optimizer/src/gopt_error.h"
#include "zvec_common/text.h"

namespace gopt {

using zvec_common::Hex;

inline bool isLogged(LogType type) { return rt_logger::isOn(type, &rt_logger::Loggers::gopt); }
inline bool isDebugLogged() { return isLogged(LogType::kInfo); }

// Whole listings are debug lines that the main logger must ask for as well, by having `mainType` on.
inline bool wantsListing(LogType mainType = LogType::kInfo) { return isDebugLogged() && rt_logger::isOn(mainType); }

// The line that ends a listing, or a part of one.
inline constexpr const char* kListingRule = " ---------------- ";
inline constexpr const char* kUseMapHeading = " ---- UseMap ---- ";

inline const char* yesOrNo(bool flag) { return flag ? "Y" : "N"; }

// Streams an instance id. The profiler shows only 16 bits of it, so a larger one is written as "low bits(whole)".
struct IdText {
  uint32_t id;
};
std::ostream& operator<<(std::ostream& out, IdText text);

// These serve the macros.
template <typename... Items>
[[gnu::cold, gnu::noinline]] void writeLogLine(LogType type, const Items&... items) {
  (rt_logger::Loggers::current()->gopt.logSStream(type) << ... << items) << "\n";
}
[[gnu::cold]] ErrorCode traceError(const char* source, int line, ErrorCode code);
[[gnu::cold]] ErrorCode traceWarning(const char* source, int line, ErrorCode code);

}  // namespace gopt

#define GOPT_LOG(type, ...) (gopt::isLogged(type) ? gopt::writeLogLine(type, __VA_ARGS__) : void())

#define GOPT_DEBUG(...) GOPT_LOG(LogType::kInfo, "[GOPT_DBG] ", __VA_ARGS__)
#define GOPT_WARNING(...) GOPT_LOG(LogType::kWarning, "[GOPT_WARN] ", __VA_ARGS__)
// A debug line without a marker, inside a listing.
#define GOPT_LIST(...) GOPT_LOG(LogType::kInfo, __VA_ARGS__)

// Reports a failure that was found here. Its value is `code`.
#define GOPT_FAIL(code, operation, ...)                                                                            \
  (gopt::traceError(kSource, __LINE__, code),                                                                      \
   GOPT_LOG(LogType::kError, "[GOPT_ERR] ", operation, ": err = ", gopt::getErrorString(code), ", ", __VA_ARGS__), \
   code)

// Return the failure of a call, after adding this position to standard error or, as a warning, to standard output.
#define GOPT_TRY(call) GOPT_PASS_ON(gopt::traceError, call)
#define GOPT_TRY_OR_WARN(call) GOPT_PASS_ON(gopt::traceWarning, call)
#define GOPT_PASS_ON(trace, call)                                                                                     \
  do {                                                                                                                \
    if (const gopt::ErrorCode result = (call); result != gopt::GOPT_SUCCESS) return trace(kSource, __LINE__, result); \
  } while (false)
