#pragma once

#include <type_traits>

#include "core/helpers.h"
#include "core/logging.h"
#include "core/trace.h"

// The frame around every exported function: it logs the call, traces it, and turns whatever the operation throws into
// a code. With API logging and tracing off it only tests a few flags in a call that succeeds.
class ApiEntry {
 public:
  // `entryFormat` has "%s" for the name, then one conversion for each of the logged arguments.
  constexpr ApiEntry(const char* name, const char* entryFormat, const char* signature)
      : mName(name), mEntryFormat(entryFormat), mSignature(signature) {}

  const char* name() const { return mName; }
  const char* signature() const { return mSignature; }

  // For a function that returns a code. An operation that returns nothing succeeds unless it throws.
  template <typename Operation, typename... Logged>
  cl_int call(Operation operation, Logged... logged) const noexcept {
    logEntry(logged...);
    const timeval start = timeNow();
    cl_int code = CL_SUCCESS;
    guard(code, [&] {
      if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
      } else {
        code = operation();
      }
    });
    if (logsCalls()) logElapsed(start);
    if (code != CL_SUCCESS) logFailure(code);
    return code;
  }

  // For a function that returns an object. The operation takes a cl_int&, which starts as CL_SUCCESS.
  template <typename Operation, typename... Logged>
  auto create(cl_int* errcodeRet, Operation operation, Logged... logged) const noexcept {
    logEntry(logged...);
    const timeval start = timeNow();
    cl_int code = CL_SUCCESS;
    decltype(operation(code)) object = nullptr;
    guard(code, [&] { object = operation(code); });
    if (logsCalls()) logElapsed(start, object);
    if (code != CL_SUCCESS) logFailure(code);
    if (errcodeRet != nullptr) *errcodeRet = code;
    return object;
  }

  template <typename... Logged>
  void logEntry(Logged... logged) const noexcept {
    if (logsCalls()) rt_logger::Loggers::current()->api.log(LogType::kApi, mEntryFormat, mName, logged...);
  }

 private:
  template <typename Body>
  void guard(cl_int& code, Body body) const noexcept {
    const rt_trace::Section section(mName);
    try {
      body();
    } catch (...) {
      code = codeOfCurrentException();
    }
  }

  static bool logsCalls() { return rt_logger::isOn(LogType::kApi, &rt_logger::Loggers::api); }
  void logElapsed(timeval start) const noexcept;
  void logElapsed(timeval start, const void* object) const noexcept;
  void logFailure(cl_int code) const noexcept;
  cl_int codeOfCurrentException() const noexcept;

  const char* mName;
  const char* mEntryFormat;
  const char* mSignature;
};

// For an argument that is logged with "%s" and may be null.
inline const char* printable(const char* text) { return text != nullptr ? text : "(null)"; }

// The result of a creating function that is refused outside the frame.
inline std::nullptr_t noObject(cl_int* errcodeRet, cl_int code) {
  if (errcodeRet != nullptr) *errcodeRet = code;
  return nullptr;
}
