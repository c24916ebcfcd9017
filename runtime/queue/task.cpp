/*
 * Runs a task so that no exception from its steps reaches the thread that called run(), and hands
 * callbacks to a pool as tasks. The handlers are virtual, so a subclass can do more than log.
 */
#include "queue/task.h"

#include "core/globals.h"
#include "queue/thread_pool.h"

void rtTask::run() noexcept {
  try {
    onExecuteBegin();
    execute();
    onExecuteEnd();
  } catch (const rtException& exception) {
    // The handlers run inside a noexcept function, so an override that throws ends the process.
    handleException(exception);
  } catch (const PlatformException& exception) {
    handleException(exception);
  } catch (const std::exception& exception) {
    handleException(exception);
  } catch (...) {
    handleException();
  }
}

void rtTask::handleException(const rtException& exception) {
  constexpr auto kSignature = "virtual void rtTask::handleException(const rtException &)";
  RT_ERROR("%s: %s\n", kSignature, exception.what());
}

void rtTask::handleException(const PlatformException& exception) {
  constexpr auto kSignature = "virtual void rtTask::handleException(const zvec_util::v0::zvec_exception::Exception &)";
  RT_ERROR("%s: %s\n", kSignature, exception.what());
}

void rtTask::handleException(const std::exception& exception) {
  constexpr auto kSignature = "virtual void rtTask::handleException(const std::exception &)";
  RT_ERROR("%s: %s\n", kSignature, exception.what());
}

void rtTask::handleException() {
  constexpr auto kSignature = "virtual void rtTask::handleException()";
  RT_ERROR("%s: Caught an unknown exception \n", kSignature);
}

void rtPostCallback(std::function<void()> callback) {
  // The callback is moved into a task that owns it until it has run. With no globals it is dropped
  // uncalled.
  if (pRtGbl != nullptr) pRtGbl->callbackPool->addTask(std::make_shared<rtCallbackTask>(std::move(callback)));
}
