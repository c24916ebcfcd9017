#include "core/handle_table.h"

#include <bit>
#include <utility>

#include "core/error.h"
#include "core/logging.h"

namespace {

const char* typeName(rt_object_type type) {
  switch (type) {
    RT_NAME_CASE(HDL_CONTEXT);
    RT_NAME_CASE(HDL_DEVICE);
    RT_NAME_CASE(HDL_CMDQ);
    RT_NAME_CASE(HDL_EVENT);
    RT_NAME_CASE(HDL_PROGRAM);
    RT_NAME_CASE(HDL_KERNEL);
    RT_NAME_CASE(HDL_MEM);
    RT_NAME_CASE(HDL_SAMPLER);
    RT_NAME_CASE(HDL_BATCH);
    RT_NAME_CASE(HDL_PATTERN);
    RT_NAME_CASE(HDL_BATCH_GROUP);
    RT_NAME_CASE(HDL_LOMRANGE);
    RT_NAME_CASE(HDL_ACCELERATOR);
    RT_NAME_CASE(HDL_PARAM_MAP);
    RT_NAME_CASE(HDL_KNL_ARG_TBL);
    RT_NAME_CASE(HDL_KNL_INPUT_TBL);
    RT_NAME_CASE(HDL_VMC_TBL);
    RT_NAME_CASE(HDL_STREAM_CNL_TBL);
    RT_NAME_CASE(HDL_TCMRANGE);
    RT_NAME_CASE(HDL_BINARY_TCMRANGE);
    RT_NAME_CASE(HDL_SEMAPHORE);
    default: return "HDL_UNKNOWN";
  }
}

// Distinct for distinct addresses, and kInvalidHandle for null.
rt_handle handleOf(const rtObjectBase* object) {
  const auto address = reinterpret_cast<uintptr_t>(object);
  const auto low = static_cast<rt_uint>(address);
  return address - low + static_cast<rt_uint>(std::rotl(low, 16) + kInvalidHandle);
}

// Handles are logged in the form of pointers.
void* asPointer(rt_handle handle) { return reinterpret_cast<void*>(handle); }

template <typename Entries>
auto* findEntry(Entries& entries, const void* value, rtHandle::handleType types) {
  const auto found = entries.find(value);
  return found != entries.end() && types.accepts(found->second.object->objectType()) ? &found->second : nullptr;
}

void logNoLeaks() { RT_INFO("[Success] all HDL are normal released.\n"); }

void logLeaks(const char* signature) {
  RT_ERROR("%s: [Fail] Having reachable HDL which is not released yet.\n", signature);
}

}  // namespace

rtHandle::rtHandle() { RT_INFO("rtHandle()\n"); }

rtHandle::~rtHandle() {
  RT_INFO("~rtHandle()\n");
  reportLeaks();
  // The destructor of a leaked object may release handles of its own, so the table must still work meanwhile.
  const auto leaked = std::exchange(mEntries, {});
}

rt_handle rtHandle::allocate(const std::shared_ptr<rtObjectBase>& object) {
  constexpr auto kSignature = "rt_handle rtHandle::allocate(std::shared_ptr<rtObjectBase>, rt_object_type)";
  const rt_handle handle = handleOf(object.get());
  const rt_object_type type = object ? object->objectType() : HDL_NONE;
  std::scoped_lock lock(mMutex);
  if (handle == kInvalidHandle || !mEntries.try_emplace(object->handleAddress(), handleObject{object, 1}).second) {
    RT_ERROR("%s: Create Handle Failed: (%p, %u)\n", kSignature, asPointer(handle), type);
    return kInvalidHandle;
  }
  object->mHandle = handle;
  RT_INFO("=>Allocate Handle[%p], type %u, total handle=%zu, element %p\n", asPointer(handle), type, mEntries.size(),
          object.get());
  return handle;
}

std::shared_ptr<rtObjectBase> rtHandle::get(const void* value, handleType types) const {
  std::scoped_lock lock(mMutex);
  const handleObject* entry = findEntry(mEntries, value, types);
  return entry != nullptr ? entry->object : nullptr;
}

bool rtHandle::retain(const void* value, handleType types) {
  std::scoped_lock lock(mMutex);
  handleObject* entry = findEntry(mEntries, value, types);
  if (entry != nullptr) ++entry->refCount;
  return entry != nullptr;
}

bool rtHandle::release(const void* value, handleType types) {
  std::shared_ptr<rtObjectBase> detached;
  {
    std::scoped_lock lock(mMutex);
    handleObject* entry = findEntry(mEntries, value, types);
    if (entry == nullptr) return false;
    if (--entry->refCount > 0) return true;
    detached = std::move(entry->object);
    mEntries.erase(value);
    RT_INFO("=>Free Handle[%p], remain handle=%zu\n", asPointer(detached->handle()), mEntries.size());
  }
  detached->onUserDetach();
  return true;
}

rt_size rtHandle::getRefCount(const void* value, handleType types) const {
  std::scoped_lock lock(mMutex);
  const handleObject* entry = findEntry(mEntries, value, types);
  return entry != nullptr ? entry->refCount : 0;
}

void rtHandle::checkRest(rt_size expected) const {
  constexpr auto kSignature = "void rtHandle::checkRest(rt_size)";
  std::scoped_lock lock(mMutex);
  if (mEntries.size() <= expected) return logNoLeaks();
  for (const auto& [value, entry] : mEntries) {
    const rtObjectBase& object = *entry.object;
    RT_WARNING("HDL %p is not normal released. (type is %s)\n", asPointer(object.handle()),
               typeName(object.objectType()));
  }
  logLeaks(kSignature);
}

void rtHandle::reportLeaks() const {
  constexpr auto kSignature = "virtual rtHandle::~rtHandle()";
  if (mEntries.empty()) return logNoLeaks();
  for (const auto& [value, entry] : mEntries) {
    const rtObjectBase& object = *entry.object;
    RT_ERROR("%s: HDL %p is not normal released. (type is %s)\n", kSignature, asPointer(object.handle()),
             typeName(object.objectType()));
  }
  logLeaks(kSignature);
  checkImportBufferLeak();
}

void rtHandle::checkImportBufferLeak() const {
  constexpr auto kSignature = "void rtHandle::checkImportBufferLeak()";
  bool leaked = false;
  for (const auto& [value, entry] : mEntries) {
    const rtObjectBase& object = *entry.object;
    const std::optional<int> fd = object.getFd();
    if (!fd) continue;
    RT_ERROR("%s: imported memory (HDL(%p), name(%s), fd(%d)) is not released yet.\n", kSignature,
             asPointer(object.handle()), object.name().c_str(), *fd);
    leaked = true;
  }
  if (leaked) rtOxu::dumpOxu("imported buffer leak!");
}
