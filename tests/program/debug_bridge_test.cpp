#include "program/debug_bridge.h"

#include <dlfcn.h>

#include <cstdlib>
#include <regex>

#include "core/globals.h"
#include "program/kernel.h"
#include "support/batches.h"
#include "support/fresh_process.h"
#include "support/kernels.h"
#include "zvec_common/scope_exit.h"

// As the stand-in has it.
struct ZVECDbgList {
  void (*duringCall)();
};

namespace zvec_test {
namespace {

using testing::HasSubstr;

// What the stand-ins print in a process that can find them.
std::string callsToStandIns(Settings settings, const std::function<void()>& body) {
  const char* const variable = std::getenv("LD_LIBRARY_PATH");
  const std::string path = variable != nullptr ? variable : "";
  setenv("LD_LIBRARY_PATH", (ZVEC_STAND_IN_FOLDER ":" + path).c_str(), 1);
  const zvec_common::ScopeExit restoring([&] { setenv("LD_LIBRARY_PATH", path.c_str(), 1); });

  const std::string output = runInFreshProcess(settings, body);
  const std::regex call("<(open|alloc|free|add|load|drop|[0-9a-f]+ \\.)[^<>]*>");
  std::string calls;
  for (std::sregex_iterator it(output.begin(), output.end(), call), end; it != end; ++it) calls += it->str();
  return calls;
}

rt_int addImage(std::string_view elf, ZVECDbgList* list, rt_uint kernelId = 2) {
  return zvAddKernelInfoToDbgList(reinterpret_cast<const rt_uchar*>(elf.data()), elf.size(), list, 1, kernelId, 3, 4);
}

TEST(DebugBridge, WithoutItsLibrariesOnlyLogs) {
  const std::string output = runInFreshProcess({{ConfigKey::kDebugInfo, 1}}, [] {
    // Functions of the same names that the process has from elsewhere are not looked up in their place.
    EXPECT_NE(dlopen(ZVEC_STAND_IN_FOLDER "/lib_not_support_zvec_elf.so", RTLD_NOW | RTLD_GLOBAL), nullptr);
    EXPECT_TRUE(pCLGbl->dump.isOn);
    EXPECT_EQ(pCLGbl->debugList, nullptr);
    EXPECT_EQ(addImage("ELF", nullptr), CL_INVALID_VALUE);
  });
  for (const char* missing :
       {"debuginfo.so, dlsym:zvecDbgAlloc", "elf.so, dlsym:zvecELFLoad", "debuginfo.so, dlsym:zvecDbgAddForCU",
        "elf.so, dlsym:zvecELFFree", "debuginfo.so, dlsym:zvecDbgFree"}) {
    EXPECT_THAT(output, HasSubstr(std::string("): failed to dlopen: lib_not_support_zvec_") + missing));
  }
}

TEST(DebugBridge, EntersKernelsInTheListThatLivesFromStartToExit) {
  const std::string calls = callsToStandIns({{ConfigKey::kDebugInfo, 1}}, [] {
    const Context context = makeContext();
    const Kernel bare = makeKernel(context, {.name = "bare"});
    const Kernel kernel = makeKernel(context, {.name = "k", .elf = {'E', 'L', 'F'}});
    EXPECT_EQ(rtKernel::get(bare)->addDbgInfoToList(pCLGbl->debugList, 7, 0, 0), CL_INVALID_KERNEL);
    EXPECT_CL(rtKernel::get(kernel)->addDbgInfoToList(pCLGbl->debugList, 7, 0xa000, 0xb000));
    EXPECT_EQ(addImage("junk", pCLGbl->debugList, 0x10005), CL_INVALID_VALUE);
  });
  EXPECT_EQ(calls,
            "<open><alloc>"
            "<open><load ELF><add 7 1><100070001 .text a000><100070001 .rodata b000><drop E>"
            "<load junk><add 1 5><drop 0>"
            "<free list>");
}

// Finalising places the code and the constants, so that is when a debugger learns where they lie.
TEST(DebugBridge, AFinalisedBatchEntersEachKernelThatItLaunches) {
  const std::string calls = callsToStandIns({{ConfigKey::kDebugInfo, 1}}, [] {
    const Context context = makeContext();
    const Kernel kernel = makeKernel(context, {.name = "k", .elf = {'E', 'L', 'F'}});
    const Batch batch = makeBatch(context);
    recordLaunch(batch, kernel);
    EXPECT_CL(clFinalizeBatchQBX(batch));
  });
  EXPECT_THAT(calls, testing::MatchesRegex("<open><alloc><open><load ELF><add [0-9]+ [0-9]+>"
                                           "<[0-9a-f]+ \\.text [0-9a-f]+><[0-9a-f]+ \\.rodata [0-9a-f]+><drop E>"
                                           "<free list>"));
}

TEST(DebugBridge, ClosesALibraryOnlyWhenAskedToAndIdle) {
  const std::string calls = callsToStandIns({{ConfigKey::kDumpProgramInfo, 1}, {ConfigKey::kDebugInfo, 0}}, [] {
    ZVECDbgList unloadsDuringCall{[] { zvUnloadDbg(/*keep=*/false); }};
    EXPECT_CL(addImage("E", &unloadsDuringCall));
    zvUnloadDbg(/*keep=*/true);
    zvecDbgAlloc();
    zvUnloadDbg(/*keep=*/false);
    zvecDbgAlloc();
  });
  EXPECT_EQ(calls,
            "<open><load E><open><add 1 2><200010001 .text 3><200010001 .rodata 4><drop E>"
            "<alloc>"
            "<open><alloc>");
}

}  // namespace
}  // namespace zvec_test
