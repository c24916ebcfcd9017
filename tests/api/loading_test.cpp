/*
 * Loads the runtime with dlopen, as a plug-in host would, to check what unloading leaves behind
 * and which symbols it exports. Functions are looked up through the library handle, and each test
 * closes the handle that it opened.
 */
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/api.h"

namespace zvec_test {
namespace {

// Counts by thread name, which Linux shows in each task's comm file. A thread that ends during the
// walk leaves the name empty and is not counted.
size_t workerThreads() {
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    count += name == "ZVECRT31POOL";
  }
  return count;
}

// decltype does not evaluate its operand, so the header supplies the type without the test
// referring to the symbol itself.
#define LOAD(library, function) reinterpret_cast<decltype(&function)>(dlsym(library, #function))

TEST(Loading, UnloadingLeavesNoThreadAndNoMemoryBehind) {
  for (int round = 0; round < 5; ++round) {
    void* library = dlopen(ZVEC_RUNTIME_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(workerThreads(), 5u);

    // Never released, so that dlclose has a live context to report and to free.
    cl_context leaked = LOAD(library, clCreateContextFromType)(nullptr, CL_DEVICE_TYPE_ALL, nullptr, nullptr, nullptr);
    cl_device_id device = nullptr;
    ASSERT_CL(LOAD(library, clGetContextInfo)(leaked, CL_CONTEXT_DEVICES, sizeof device, &device, nullptr));
    // The retired workers must be gone before the library's code is.
    ASSERT_CL(LOAD(library, clSetThreadPoolSizeQBX)(device, CL_THREAD_POOL_COMMAND_QBX, 16));
    ASSERT_CL(LOAD(library, clSetThreadPoolSizeQBX)(device, CL_THREAD_POOL_COMMAND_QBX, 1));

    const zvec_host::LogCapture log;
    ASSERT_EQ(dlclose(library), 0);
    // RTLD_NOLOAD yields a handle only if the library is still in memory.
    ASSERT_EQ(dlopen(ZVEC_RUNTIME_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_TRUE(log.contains("is not normal released. (type is HDL_CONTEXT)"));
    EXPECT_EQ(zvec_host::liveDramBlocks(), 0u);
    // The kernel lists a joined thread for a moment longer; one that was left running would hold this loop for ever.
    while (workerThreads() > 0) std::this_thread::yield();
  }
}

TEST(Loading, ExportsCarryTheirVersions) {
  void* library = dlopen(ZVEC_RUNTIME_PATH, RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlvsym(library, "clGetPlatformIDs", "ZVEC_RUNTIME_QBX"), nullptr);
  EXPECT_NE(dlvsym(library, "clVersionQBX", "ZVEC_RUNTIME_QBX_3.5.2"), nullptr);
  // The extension must be found under its own version only, not under the base one as well.
  EXPECT_EQ(dlvsym(library, "clVersionQBX", "ZVEC_RUNTIME_QBX"), nullptr);
  EXPECT_EQ(dlsym(library, "pRtGbl"), nullptr);
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
}  // namespace zvec_test
