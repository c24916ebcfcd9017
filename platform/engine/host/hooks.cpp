/*
 * Lets a test fail a chosen step, hold it at a gate, or record calls. Failure and Gate each arm a
 * Hook in one shared list; passStep() counts the matching hooks down and acts on those that reach
 * 0. A single mutex and condition variable connect the threads that take steps with the test that
 * waits for them or lets them go on. Two atomic flags let passStep() and recordCall() return
 * without the lock when nothing is armed or recorded.
 */
#include "zvec_host/hooks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/host/hook_points.h"
#include "zvec_common/never_destroyed.h"

namespace zvec_host {

// Guarded by Hooks::mutex.
struct Hook {
  // A mask: the hook counts a step whose bit is set here.
  uint32_t steps;
  uint32_t stepsToGo;  // 0 once the hook was reached
  bool fails;
  bool holding;
};

namespace {

struct Hooks {
  std::atomic<bool> anyArmed = false;
  std::atomic<bool> recording = false;

  std::mutex mutex;  // guards the rest
  std::condition_variable changed;
  std::vector<std::shared_ptr<Hook>> armed;
  std::vector<std::string> calls;
};

Hooks& hooks() {
  static zvec_common::NeverDestroyed<Hooks> instance;
  return *instance;
}

std::shared_ptr<Hook> arm(const Hook& hook) {
  std::scoped_lock lock(hooks().mutex);
  hooks().anyArmed = true;
  return hooks().armed.emplace_back(std::make_shared<Hook>(hook));
}

// Clearing `holding` frees threads that wait in passStep(). A second call, as when a gate is
// opened and then destroyed, finds nothing left to erase.
void disarm(const std::shared_ptr<Hook>& hook) {
  std::scoped_lock lock(hooks().mutex);
  hook->holding = false;
  std::erase(hooks().armed, hook);
  hooks().anyArmed = !hooks().armed.empty();
  hooks().changed.notify_all();
}

}  // namespace

bool passStep(Step step) {
  if (!hooks().anyArmed) return true;
  std::unique_lock lock(hooks().mutex);
  // Waiting releases the mutex, so `armed` may change meanwhile. This list keeps the iteration
  // valid and the hooks alive.
  std::vector<std::shared_ptr<Hook>> reached;
  for (const auto& hook : hooks().armed) {
    // With stepsToGo at 3, two matching steps pass and the third reaches the hook. It then stays
    // at 0, so later steps ignore it.
    if ((hook->steps & step) && hook->stepsToGo > 0 && --hook->stepsToGo == 0) reached.push_back(hook);
  }
  bool passes = true;
  for (const auto& hook : reached) {
    // Wakes waitUntilReached(). A failure does not hold, so its wait returns at once.
    hooks().changed.notify_all();
    hooks().changed.wait(lock, [&] { return !hook->holding; });
    passes &= !hook->fails;
  }
  return passes;
}

void recordCall(const char* name, std::initializer_list<int64_t> arguments) {
  if (!hooks().recording) return;
  std::string list;
  // Built before the lock is taken, to hold it briefly. Arguments 1 and 2 give "1, 2".
  for (const int64_t argument : arguments) list.append(list.empty() ? "" : ", ").append(std::to_string(argument));
  std::scoped_lock lock(hooks().mutex);
  hooks().calls.push_back(std::string(name).append("(").append(list).append(")"));
}

Failure::Failure(uint32_t steps, uint32_t nth)
    : mHook(arm({.steps = steps, .stepsToGo = nth, .fails = true, .holding = false})) {}

Failure::~Failure() { disarm(mHook); }

bool Failure::happened() const {
  std::scoped_lock lock(hooks().mutex);
  return mHook->stepsToGo == 0;
}

Gate::Gate(uint32_t steps, uint32_t nth)
    : mHook(arm({.steps = steps, .stepsToGo = nth, .fails = false, .holding = true})) {}

Gate::~Gate() { open(); }

// Has no timeout: it blocks until the nth matching step arrives, and returns at once if it already
// has.
void Gate::waitUntilReached() const {
  std::unique_lock lock(hooks().mutex);
  hooks().changed.wait(lock, [&] { return mHook->stepsToGo == 0; });
}

void Gate::open() { disarm(mHook); }

CallRecorder::CallRecorder() { hooks().recording = true; }

CallRecorder::~CallRecorder() {
  hooks().recording = false;
  // Discards calls that were not taken.
  take();
}

std::vector<std::string> CallRecorder::take() {
  std::scoped_lock lock(hooks().mutex);
  return std::exchange(hooks().calls, {});
}

}  // namespace zvec_host
