/*
 * Keeps a process-wide map from names to kernel functions, and finds the byte of private memory
 * that belongs to a lane. registerKernel fills the map and findKernel hands out shared ownership
 * of an entry, so a function that is replaced during a run lives until its last caller lets go.
 */
#include "zvec_host/kernel.h"

#include <map>
#include <mutex>

#include "engine/host/descriptor_stream.h"
#include "engine/host/kernel_registry.h"
#include "zvec_common/never_destroyed.h"
#include "zvec_common/text.h"

namespace zvec_host {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const KernelFunction>, std::less<>> functions;  // guarded by mutex
};

Registry& registry() {
  static zvec_common::NeverDestroyed<Registry> instance;
  return *instance;
}

}  // namespace

void registerKernel(const std::string& name, KernelFunction function) {
  auto entry = std::make_shared<const KernelFunction>(std::move(function));
  std::scoped_lock lock(registry().mutex);
  // After the swap `entry` holds the replaced function. It was declared before the lock, so it is
  // destroyed after the mutex is free, and a destructor that registers a kernel cannot deadlock.
  registry().functions[name].swap(entry);
}

std::shared_ptr<const KernelFunction> findKernel(std::string_view name) {
  std::scoped_lock lock(registry().mutex);
  const auto found = registry().functions.find(name);
  if (found == registry().functions.end()) throw Violation(zvec_common::concat("no kernel is registered as ", name));
  return found->second;
}

// The lanes take turns, one 16-bit word each.
uint8_t& KernelCall::privateByte(size_t lane, uint64_t index) const {
  constexpr size_t kWordSize = 2;
  // For lane 3 and index 5 this is word 2, so (2 * 64 + 3) * 2 + 1 = 263.
  const auto offset = (zvec_common::Checked(index / kWordSize) * kLanes + lane) * kWordSize + index % kWordSize;
  if (lane >= kLanes || !(offset + 1).fitsIn(privateMemory.size())) {
    throw Violation(zvec_common::concat("lane ", lane, " has no private byte ", index));
  }
  return privateMemory[offset.value()];
}

}  // namespace zvec_host
