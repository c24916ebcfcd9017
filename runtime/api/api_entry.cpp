#include "api/api_entry.h"

#include "core/error.h"

namespace {

const Logger& apiLogger() { return rt_logger::Loggers::current()->api; }

// Empty when there is no memory to format it.
std::string elapsedSince(timeval start) noexcept {
  try {
    return formatDuration(timeNow(), start);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void ApiEntry::logElapsed(timeval start) const noexcept {
  apiLogger().log(LogType::kApi, " %s elapsed %s\n", mName, elapsedSince(start).c_str());
}

void ApiEntry::logElapsed(timeval start, const void* object) const noexcept {
  apiLogger().log(LogType::kApi, " %s elapsed %s, return:%p\n", mName, elapsedSince(start).c_str(), object);
}

void ApiEntry::logFailure(cl_int code) const noexcept {
  RT_ERROR("%s: Error code : %s(%d)\n", mSignature, rtGetErrorString(code), code);
}

cl_int ApiEntry::codeOfCurrentException() const noexcept {
  try {
    throw;
  } catch (const rtException& exception) {
    return refuse(exception.code(), "%s: %s\n", mSignature, exception.what());
  } catch (const PlatformException& exception) {
    return refuse(CL_INTERNAL_ERROR_QBX, "%s: %s\n", mSignature, exception.what());
  } catch (const std::exception& exception) {
    return refuse(CL_STANDARD_EXCEPTION_QBX, "%s: %s\n", mSignature, exception.what());
  } catch (...) {
    return refuse(CL_STANDARD_EXCEPTION_QBX, "%s: Caught an unknown exception \n", mSignature);
  }
}
