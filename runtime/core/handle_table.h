#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/object_base.h"

// The objects that the application holds, with its reference counts. Thread-safe.
//
// An entry is found by its API value alone, which is never read through: a null, released or made-up value is simply
// not in the table. A released one may come back, when a new object gets the same address.
class rtHandle {
 public:
  // The object types that a look-up accepts.
  class handleType {
   public:
    constexpr handleType(std::initializer_list<rt_object_type> types) {
      for (const rt_object_type type : types) mBits |= 1u << type;
    }
    constexpr bool accepts(rt_object_type type) const { return (mBits >> type) & 1; }

   private:
    rt_uint mBits = 0;
  };

  rtHandle();
  // Reports what the application never released, and lets go of it.
  ~rtHandle();

  // The table of the runtime global record.
  static rtHandle& instance();

  // Enters the object with one reference and gives it its handle; kInvalidHandle when it is null or entered already.
  rt_handle allocate(const std::shared_ptr<rtObjectBase>& object);

  // For a value that is not in the table with an accepted type these give null, false and 0.
  std::shared_ptr<rtObjectBase> get(const void* value, handleType types) const;
  bool retain(const void* value, handleType types);
  // The last release erases the entry, then calls onUserDetach with the table unlocked.
  bool release(const void* value, handleType types);
  rt_size getRefCount(const void* value, handleType types) const;

  // Lists the live handles in the log when there are more than `expected`.
  void checkRest(rt_size expected) const;

 private:
  struct handleObject {
    std::shared_ptr<rtObjectBase> object;
    rt_size refCount;  // never 0
  };

  void reportLeaks() const;
  void checkImportBufferLeak() const;

  mutable std::mutex mMutex;
  std::unordered_map<const void*, handleObject> mEntries;  // guarded by mMutex
};
