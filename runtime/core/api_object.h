#pragma once

#include <memory>

#include "core/handle_table.h"
#include "core/object_base.h"

// The base of every class that the application names by a value of type `Api`, and the one way from such a value to
// its object and back. `kInvalidValue` is the code for a value that names no such object. The class says which object
// types it answers to:
//
//   class rtContext : public rtApiObject<rtContext, cl_context, CL_INVALID_CONTEXT> {
//    public:
//     static constexpr rtHandle::handleType kHandleTypes{HDL_CONTEXT};
template <typename Derived, typename Api, cl_int kInvalidValue>
class rtApiObject : public rtObjectBase, public std::enable_shared_from_this<Derived> {
 public:
  // The object, or null. A subclass with narrower kHandleTypes is asked for by name: rtBatchBase::get<rtBatch>(value).
  template <typename T = Derived>
  static std::shared_ptr<T> get(Api value) {
    return std::static_pointer_cast<T>(rtHandle::instance().get(value, T::kHandleTypes));
  }

  // The result of a member function of the object, or kInvalidValue: with(value, &rtContext::getInfo, param, reply).
  template <typename T, typename Function, typename... Args>
  static cl_int with(Api value, Function T::*member, Args&&... args) {
    const std::shared_ptr<T> object = get<T>(value);
    return object ? (*object.*member)(std::forward<Args>(args)...) : kInvalidValue;
  }

  static cl_int retain(Api value) {
    return rtHandle::instance().retain(value, Derived::kHandleTypes) ? CL_SUCCESS : kInvalidValue;
  }

  static cl_int release(Api value) {
    return rtHandle::instance().release(value, Derived::kHandleTypes) ? CL_SUCCESS : kInvalidValue;
  }

  // Hands the object to the application, with one reference. On failure: null, and `err` is CL_OUT_OF_HOST_MEMORY.
  static Api allocateHdl(const std::shared_ptr<Derived>& object, cl_int& err) {
    if (rtHandle::instance().allocate(object) != kInvalidHandle) return object->apiValue();
    err = CL_OUT_OF_HOST_MEMORY;
    return nullptr;
  }

  Api apiValue() const { return static_cast<Api>(const_cast<void*>(handleAddress())); }

  // The application's references; 0 once it has released them all.
  cl_uint referenceCount() const {
    return static_cast<cl_uint>(rtHandle::instance().getRefCount(handleAddress(), Derived::kHandleTypes));
  }

 protected:
  using rtObjectBase::rtObjectBase;
};

// The result of a create() that fails.
inline std::nullptr_t failCreation(cl_int& err, cl_int code) {
  err = code;
  return nullptr;
}
