/*
 * Runs part of a test in a second process of the same executable. The parent starts a shell
 * command with a marker variable and a filter for the current test, so the child reaches the same
 * call, sees the marker, runs the body and exits. Text comes back through a pipe; byte results
 * travel in files in the working directory, which the child writes and the parent reads and
 * removes.
 */
#include "support/fresh_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zvec_common/text.h"

namespace zvec_test {
namespace {

using zvec_common::concat;

constexpr const char* kChildVariable = "ZVEC_TEST_CHILD";

std::string childCommand(Settings settings) {
  std::string config = "$ZVEC_CONFIG";
  // The shell expands the inherited configuration, and each setting is appended to it: key 3 with
  // value 1 adds ",3=1".
  for (const auto& [key, value] : settings) config += concat(',', static_cast<uint32_t>(key), '=', value);
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  // A cross-compiled test needs the emulator that started it.
  return concat(kChildVariable, "=1 ZVEC_CONFIG=\"", config, "\" $ZVEC_TEST_EMULATOR ",
                std::filesystem::read_symlink("/proc/self/exe"), " --gtest_filter=", test.test_suite_name(), '.',
                test.name(), " 2>&1");
}

}  // namespace

std::string runInFreshProcess(Settings settings, const std::function<void()>& body) {
  if (std::getenv(kChildVariable) != nullptr) {
    body();
    std::exit(testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
  }
  FILE* child = popen(childCommand(settings).c_str(), "r");
  if (child == nullptr) throw std::runtime_error("cannot start a process");
  std::string output;
  char block[4096];
  while (const size_t count = std::fread(block, 1, sizeof block, child)) output.append(block, count);
  EXPECT_EQ(pclose(child), 0) << output;
  return output;
}

std::vector<Bytes> makeInFreshProcess(const std::function<std::vector<Bytes>()>& make) {
  const auto path = [](size_t index) {
    return testing::UnitTest::GetInstance()->current_test_info()->name() + ("." + std::to_string(index));
  };
  runInFreshProcess({}, [&] {
    size_t index = 0;
    for (const Bytes& bytes : make()) {
      std::ofstream(path(index++), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  });

  std::vector<Bytes> made;
  // The files are numbered from 0 without gaps, so the first that cannot be opened ends the loop.
  // Each is removed while open, which on Linux leaves its contents readable through the stream.
  while (std::ifstream file{path(made.size()), std::ios::binary}) {
    std::filesystem::remove(path(made.size()));
    made.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return made;
}

}  // namespace zvec_test
