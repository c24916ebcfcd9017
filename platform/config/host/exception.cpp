#include "zvec_util/exception.h"

#include "config/host/log_sink.h"

namespace zvec_util::v0 {

// A workstation has no crash reporter that could use the module or the kind of fault.
zvec_exception::Exception::Exception(const std::string&, const std::string& message, bool)
    : std::runtime_error(message) {}

zvec_exception::Exception::~Exception() = default;

void zvec_oxu::exception(const std::string& module, const std::string& message) {
  zvec_host::writeLogLine(module, "[EXCEPTION_REPORT] ", message);
}

}  // namespace zvec_util::v0
