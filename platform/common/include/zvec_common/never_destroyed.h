#pragma once

#include <utility>

namespace zvec_common {

// Holds process-wide state that must still work in exit handlers:
//
//   static NeverDestroyed<Registry> registry;
template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) : mObject(*new T(std::forward<Args>(args)...)) {}

  T& operator*() const { return mObject; }
  T* operator->() const { return &mObject; }

 private:
  T& mObject;
};

}  // namespace zvec_common
