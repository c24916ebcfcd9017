// What finalisation tells the two debug dumps, and the folder that a run makes for them. Their texts can be had only
// from inside the library.
#include <filesystem>

#include "core/globals.h"
#include "core/helpers.h"
#include "support/batches.h"
#include "support/kernels.h"
#include "zvec_host/log.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace zvec_host;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

using BatchDumpTest = BatchTest;

TEST_F(BatchDumpTest, DescribesTheCommandsAndTheBuffersOfEachLaunch) {
  const Buffer pixels = makeBuffer(mContext, 48, CL_MEM_READ_WRITE, nullptr, "pixels");
  const Kernel blur = makeKernel(mContext, {.name = "blur", .parameters = {global("image"), global("unused")}});
  setArgs(blur, pixels, cl_mem{});
  recordFill(mBatch, pixels, 0, 48, {.name = "clear"});
  recordLaunch(mBatch, blur, 1, {.name = "first"});

  char* programInfo = nullptr;
  char* kernelArgs = nullptr;
  rtDumpState& dump = pCLGbl->dump;
  dump.isOn = true;
  dump.programInfoOut = &programInfo;
  dump.kernelArgInfoOut = &kernelArgs;
  EXPECT_CL(finalize());
  dump.isOn = false;
  dump.programInfoOut = dump.kernelArgInfoOut = nullptr;

  const MallocPtr<char> lines(programInfo), json(kernelArgs);
  ASSERT_TRUE(lines && json);
  EXPECT_THAT(lines.get(), ContainsRegex("GRAPH[^\n]*batch.*COMMAND[^\n]*clear.*KERNEL[^\n]*blur:first"));
  EXPECT_THAT(json.get(), ContainsRegex("blur:first.*image.*pixels.*48"));
  EXPECT_THAT(json.get(), Not(HasSubstr("unused")));
  const std::string_view text = json.get();
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), std::count(text.begin(), text.end(), ']'));
  EXPECT_EQ(std::count(text.begin(), text.end(), '{'), std::count(text.begin(), text.end(), '}'));
}

// A launch that is refused for its context leaves the queue's context its next automatic batch name.
TEST_F(BatchDumpTest, ARefusedPlainLaunchTakesNoBatchName) {
  const Context other = makeContext();
  const Kernel foreign = makeKernel(other, {.name = "foreign"});
  EXPECT_EQ(clEnqueueTask(mQueue, foreign, 0, nullptr, nullptr), CL_INVALID_CONTEXT);

  const Kernel local = makeKernel(mContext, {.name = "local"}, [](KernelCall&, const Offsets&) {});
  char* programInfo = nullptr;
  rtDumpState& dump = pCLGbl->dump;
  dump.isOn = true;
  dump.programInfoOut = &programInfo;
  EXPECT_CL(clEnqueueTask(mQueue, local, 0, nullptr, nullptr));
  dump.isOn = false;
  dump.programInfoOut = nullptr;
  EXPECT_CL(clFinish(mQueue));

  const MallocPtr<char> lines(programInfo);
  ASSERT_TRUE(lines);
  EXPECT_THAT(lines.get(), ContainsRegex("GRAPH[^\n]*implicit_batch_0"));
}

// The folder is made when the run sets up the batch's work for an engine, and only when the debug setting is 1. A
// folder that cannot be made is reported, and the run goes on without it.
TEST_F(BatchDumpTest, ARunMakesTheirFolderWhenTheDebugSettingIsOne) {
  namespace fs = std::filesystem;
  const Buffer src = bufferWith(Bytes(16, 1)), dst = buffer(16);
  recordCopy(mBatch, src, dst, 16);
  ASSERT_CL(finalize());
  const struct {
    uint32_t setting;
    bool workingFolderIsGone;  // then no folder can be made in it
    bool folderMade;
    bool reported;
  } cases[] = {
      {0, false, false, false},
      {1, false, true, false},
      {2, false, false, false},
      {1, true, false, true},
  };
  const fs::path start = fs::current_path();
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const fs::path folder = start / "debug_setting_run";
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::current_path(folder);
    if (row.workingFolderIsGone) fs::remove(folder);
    const LogCapture log;
    {
      const ScopedSetting debugInfo(ConfigKey::kDebugInfo, row.setting);
      EXPECT_CL(run());
    }
    EXPECT_EQ(fs::is_directory("debug_info"), row.folderMade);
    EXPECT_EQ(log.contains("./debug_info folder create failed!\n"), row.reported);
    fs::current_path(start);
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace zvec_test
