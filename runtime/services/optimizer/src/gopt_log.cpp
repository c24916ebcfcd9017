/*
 * Writes the position of a failure to standard error, or to standard output for a warning, and
 * returns the code so that a macro can pass it on.
 */
#include "services/optimizer/src/gopt_log.h"

#include <cstdio>

namespace gopt {
namespace {

ErrorCode trace(std::FILE* stream, const char* marker, const char* source, int line, ErrorCode code) {
  std::fprintf(stream, "%s%s:%d %s\n", marker, source, line, getErrorString(code));
  std::fflush(stream);
  return code;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, IdText text) {
  const auto lowBits = static_cast<uint16_t>(text.id);
  out << lowBits;
  // 70000 is written as "4464(70000)", and 5 simply as "5".
  return lowBits == text.id ? out : out << "(" << text.id << ")";
}

ErrorCode traceError(const char* source, int line, ErrorCode code) {
  return trace(stderr, "[GOPT_ERR] ", source, line, code);
}

ErrorCode traceWarning(const char* source, int line, ErrorCode code) {
  return trace(stdout, "[GOPT_WARN] ", source, line, code);
}

}  // namespace gopt
