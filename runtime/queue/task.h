#pragma once

#include <exception>
#include <functional>

#include "core/error.h"

// A piece of work for a thread pool, or for the calling thread through run().
class rtTask {
 public:
  enum class Type { kWork, kKill };  // a kill task ends the worker that runs it

  explicit rtTask(Type type = Type::kWork) : mType(type) {}
  rtTask(const rtTask&) = delete;
  rtTask& operator=(const rtTask&) = delete;
  virtual ~rtTask() = default;

  Type taskType() const { return mType; }

  // Calls onExecuteBegin, execute and onExecuteEnd. An exception skips what is left and goes to one handler.
  void run() noexcept;

  // Called in place of run() by a pool that is stopping.
  virtual void abort() {}

 protected:
  virtual void onExecuteBegin() {}
  virtual void execute() {}
  virtual void onExecuteEnd() {}

  // Here they only log.
  virtual void handleException(const rtException& exception);
  virtual void handleException(const PlatformException& exception);
  virtual void handleException(const std::exception& exception);
  virtual void handleException();

 private:
  const Type mType;
};

class rtCallbackTask final : public rtTask {
 public:
  explicit rtCallbackTask(std::function<void()> callback) : mCallback(std::move(callback)) {}

 private:
  void execute() override { mCallback(); }

  const std::function<void()> mCallback;
};

// Has the callback pool call a function of the application. Once shut-down has stopped that pool, it is dropped.
void rtPostCallback(std::function<void()> callback);
