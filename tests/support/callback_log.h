#pragma once

#include <future>
#include <list>
#include <string>
#include <vector>

#include "support/buffers.h"

namespace zvec_test {

// Notes the callbacks of events and buffers in the order in which the one callback thread runs them.
class CallbackLog {
 public:
  explicit CallbackLog(cl_context context) : mContext(context) {}

  // Noted as the label, a blank and the status.
  void watch(cl_event event, cl_int status, std::string label) {
    const auto notify = [](cl_event value, cl_int now, void* watcher) {
      note(watcher, value, ' ' + std::to_string(now));
    };
    EXPECT_CL(clSetEventCallback(event, status, notify, add(event, std::move(label))));
  }

  void watch(cl_mem buffer, std::string label) {
    const auto notify = [](cl_mem value, void* watcher) { note(watcher, value, ""); };
    EXPECT_CL(clSetMemObjectDestructorCallback(buffer, notify, add(buffer, std::move(label))));
  }

  // What was posted since the last call, once it has run.
  std::vector<std::string> take() {
    std::promise<void> drained;
    const Event last = makeUserEvent(mContext);
    const auto notify = [](cl_event, cl_int, void* promise) {
      std::promise<void>(std::move(*static_cast<std::promise<void>*>(promise))).set_value();
    };
    const std::future<void> done = drained.get_future();
    EXPECT_CL(clSetEventCallback(last, CL_QUEUED, notify, &drained));
    done.wait();
    return std::exchange(mCalls, {});
  }

 private:
  struct Watcher {
    CallbackLog* log;
    const void* object;
    std::string label;
  };

  Watcher* add(const void* object, std::string label) {
    return &mWatchers.emplace_back(Watcher{this, object, std::move(label)});
  }

  static void note(void* userData, const void* object, const std::string& suffix) {
    const auto& watcher = *static_cast<Watcher*>(userData);
    EXPECT_EQ(object, watcher.object);
    watcher.log->mCalls.push_back(watcher.label + suffix);
  }

  const cl_context mContext;
  std::list<Watcher> mWatchers;
  std::vector<std::string> mCalls;
};

}  // namespace zvec_test
