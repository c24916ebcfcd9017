// The public API, made short for tests.
#pragma once

#include <CL/cl_ext_qbx.h>
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "zvec_host/hooks.h"
#include "zvec_host/log.h"
#include "zvec_host/settings.h"

#define ASSERT_CL(call) ASSERT_EQ(call, CL_SUCCESS)
#define EXPECT_CL(call) EXPECT_EQ(call, CL_SUCCESS)

namespace zvec_test {

// Holds the application's reference to an object, and passes for its API value.
template <typename Api, cl_int (*kRelease)(Api)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Api value) : mValue(value) {}
  Owned(Owned&& other) noexcept : mValue(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    std::swap(mValue, other.mValue);
    return *this;
  }
  ~Owned() { reset(); }

  operator Api() const { return mValue; }
  Api get() const { return mValue; }
  // For a function that returns the object through a pointer.
  Api* out() {
    reset();
    return &mValue;
  }
  // Gives up the reference without releasing it.
  Api release() { return std::exchange(mValue, nullptr); }
  void reset() {
    if (mValue != nullptr) {
      EXPECT_CL(kRelease(release()));
    }
  }

 private:
  Api mValue = nullptr;
};

using Context = Owned<cl_context, clReleaseContext>;

// The answer of a query as items of type T: queryArray<size_t>(clGetDeviceInfo, device, CL_DEVICE_MAX_WORK_ITEM_SIZES).
template <typename T, typename Query, typename... Args>
std::vector<T> queryArray(Query getInfo, const Args&... args) {
  size_t size = 0;
  EXPECT_CL(getInfo(args..., 0, nullptr, &size));
  EXPECT_EQ(size % sizeof(T), 0u);
  std::vector<T> items(size / sizeof(T));
  EXPECT_CL(getInfo(args..., items.size() * sizeof(T), items.data(), nullptr));
  return items;
}

// The answer of a query, which must be exactly one T, or a terminated text for std::string.
template <typename T, typename Query, typename... Args>
T query(Query getInfo, const Args&... args) {
  if constexpr (std::is_same_v<T, std::string>) {
    const std::vector<char> text = queryArray<char>(getInfo, args...);
    EXPECT_TRUE(!text.empty() && text.back() == '\0');
    return text.empty() ? "" : std::string(text.begin(), text.end() - 1);
  } else {
    const std::vector<T> items = queryArray<T>(getInfo, args...);
    EXPECT_EQ(items.size(), 1u);
    return items.empty() ? T() : items.front();
  }
}

// A value of an API type that never named an object, and that cannot be read through.
template <typename Api>
Api bogus() {
  return reinterpret_cast<Api>(uintptr_t{0x10});
}

inline cl_platform_id thePlatform() {
  cl_platform_id platform = nullptr;
  EXPECT_CL(clGetPlatformIDs(1, &platform, nullptr));
  return platform;
}

inline cl_device_id theDevice() {
  cl_device_id device = nullptr;
  EXPECT_CL(clGetDeviceIDs(thePlatform(), CL_DEVICE_TYPE_DEFAULT, 1, &device, nullptr));
  return device;
}

inline Context makeContext() {
  cl_int err = CL_INVALID_VALUE;
  Context context(clCreateContextFromType(nullptr, CL_DEVICE_TYPE_DEFAULT, nullptr, nullptr, &err));
  EXPECT_CL(err);
  return context;
}

inline bool applicationHoldsHandles() {
  const zvec_host::LogCapture log;
  clCheckLibQBX();
  return log.contains("Having reachable HDL");
}

// A test with a context. It fails if it leaves a handle or device memory behind, so fixtures built on it release
// their objects in their destructors.
class ContextTest : public testing::Test {
 protected:
  ~ContextTest() override {
    mContext.reset();
    EXPECT_FALSE(applicationHoldsHandles());
    EXPECT_TRUE(zvec_host::waitForLiveDramBlocks(mDramBlocksBefore)) << "device memory was left behind";
  }

  const size_t mDramBlocksBefore = zvec_host::liveDramBlocks();
  const cl_device_id mDevice = theDevice();
  Context mContext = makeContext();
};

}  // namespace zvec_test
