#pragma once

#include <stdexcept>
#include <string>

namespace zvec_util::v0::zvec_exception {

// The base of the exceptions of all libraries of the system. what() is the message.
class Exception : public std::runtime_error {
 public:
  // `systemFault` marks a failure of the device or its driver, as opposed to a caller's mistake.
  Exception(const std::string& module, const std::string& message, bool systemFault);
  ~Exception() override;
};

}  // namespace zvec_util::v0::zvec_exception

namespace zvec_util::v0::zvec_oxu {

// Files an exception report with the system, and returns.
void exception(const std::string& module, const std::string& message);

}  // namespace zvec_util::v0::zvec_oxu
