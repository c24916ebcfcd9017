/*
 * Checks the text that the dump functions produce about graphs, kernels and commands, caught in
 * memory through pointers in pCLGbl->dump. The fixture hooks up two char pointers before a test
 * and unhooks them afterwards; in between, a test calls the dump functions and compares what
 * take() hands over. Program information must be opened first and then grows line by line, while
 * the arguments of a kernel gather in an rtGraphDump and come out when that graph is ended.
 */
#include "program/dump.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/helpers.h"

namespace zvec_test {
namespace {

class DumpTest : public testing::Test {
 protected:
  DumpTest() {
    pCLGbl->dump.programInfoOut = &mProgramInfo;
    pCLGbl->dump.kernelArgInfoOut = &mKernelArgs;
    EXPECT_EQ(zvOpenProgramInfoFile(), ZV_OK);
    // Opening sets this text too, to an empty string and not to null. Taking it here leaves the
    // field null, so a test sees just its own output.
    EXPECT_EQ(take(mKernelArgs), "");
  }

  ~DumpTest() override {
    // The global outlives the fixture, so its pointers to these fields must be cleared before the
    // fields go.
    pCLGbl->dump.programInfoOut = nullptr;
    pCLGbl->dump.kernelArgInfoOut = nullptr;
    std::free(mProgramInfo);
  }

  static std::string take(char*& text) {
    // The exchange nulls the field, so a second take with no write in between gives "(not
    // written)", while text that was written but is empty gives "".
    const MallocPtr<char> owner(std::exchange(text, nullptr));
    return owner ? owner.get() : "(not written)";
  }

  char* mProgramInfo = nullptr;
  char* mKernelArgs = nullptr;
};

TEST_F(DumpTest, ProgramInformationGetsOneLineForEachCall) {
  EXPECT_EQ(zvDumpKernelInfoToProgramInfoFile("blur", 5, 3, 1, "blur:a", 16), ZV_OK);
  // Ids are shown in 16 bits: 70000 - 65536 = 4464, followed by the full number in brackets. 65535
  // below still fits and stands alone.
  EXPECT_EQ(zvDumpKernelInfoToProgramInfoFile("blur", 70000, 3, 1, "blur:b", 16), ZV_OK);
  EXPECT_EQ(zvDumpCommandInfoToProgramInfoFile(1, 65535, "in"), ZV_OK);
  EXPECT_EQ(zvDumpCommandInfoToProgramInfoFile(1, 65536, "out"), ZV_OK);
  // The %s must come out as it went in, so the name cannot be used as a format.
  EXPECT_EQ(zvDumpBatchInfoToProgramInfoFile(1, "100%s"), ZV_OK);
  EXPECT_EQ(pCLGbl->dump.programInfoFile, nullptr);
  EXPECT_EQ(take(mProgramInfo),
            "# Process_ID, Thread_ID, GRAPH, Graph_ID, Graph_Name,\n"
            "# Process_ID, Thread_ID, KERNEL, Kernel_ID, Kernel_Name, Graph_ID, Kernel_Instance_ID, "
            "Kernel_Instance_Name, Private_Memory_Size\n"
            "# Process_ID, Thread_ID, CMD, Graph_id, Cmd_Instance_ID, Cmd_Instance_Name\n"
            "KERNEL,003,blur,001,005,blur:a,16\n"
            "KERNEL,003,blur,001,4464(70000),blur:b,16\n"
            "PID-000,TID-000,COMMAND,001,65535,in\n"
            "PID-000,TID-000,COMMAND,001,000(65536),out\n"
            "PID-000,TID-000,GRAPH,001,100%s,\n");
}

TEST_F(DumpTest, KernelArgumentsAreOneArrayOfTheGraphsThatWereFinished) {
  rtGraphDump abandoned, empty, full;
  // Not ended anywhere in the test, so its id 9 must be missing from the array.
  zvDumpGraphIDToKernelArgInfoFileStart(abandoned, 9);
  zvDumpGraphIDToKernelArgInfoFileStart(full, 2);
  zvDumpKernelInfoToKernelArgInfoFileStart(full, "k", 3, "n", 0);
  zvDumpArgInfoToKernelArgInfoFileStart(full, 12, "a", "b", 0xABC, 64);

  // 65537 - 65536 = 1, here without the full number in brackets. This graph starts last but ends
  // first, so it leads the array while full is still open.
  zvDumpGraphIDToKernelArgInfoFileStart(empty, 65537);
  zvDumpKernelInfoToKernelArgInfoFileEnd(empty);
  EXPECT_EQ(zvDumpGraphIDToKernelArgInfoFileEnd(empty), ZV_OK);
  EXPECT_EQ(take(mKernelArgs), "[\n  {\n    \"Graph_ID\" : \"1\",\n    \"Kernels\": [\n    ]\n  }\n]\n");

  zvDumpArgInfoToKernelArgInfoFileStart(full, 13, "c", "d", 0, 1);
  zvDumpArgInfoToKernelArgInfoFileEnd(full);
  zvDumpKernelInfoToKernelArgInfoFileStart(full, "l", 4, "m", 70000);
  zvDumpArgInfoToKernelArgInfoFileEnd(full);
  zvDumpKernelInfoToKernelArgInfoFileEnd(full);
  EXPECT_EQ(zvDumpGraphIDToKernelArgInfoFileEnd(full), ZV_OK);
  EXPECT_EQ(take(mKernelArgs), R"json([
  {
    "Graph_ID" : "1",
    "Kernels": [
    ]
  },
  {
    "Graph_ID" : "2",
    "Kernels": [
      {
        "Kernel_Name" : "k",
        "Kernel_ID" : "3",
        "NDR_Name" : "n",
        "Instance_ID" : "0",
        "info" : [
          {
            "mid" : "12",
            "Arg_Name" : "a",
            "Buf_Name" : "b",
            "Buf_Addr" : "0xabc",
            "Buf_Size" : "64"
          },
          {
            "mid" : "13",
            "Arg_Name" : "c",
            "Buf_Name" : "d",
            "Buf_Addr" : "0x0",
            "Buf_Size" : "1"
          }
        ]
      },
      {
        "Kernel_Name" : "l",
        "Kernel_ID" : "4",
        "NDR_Name" : "m",
        "Instance_ID" : "4464(70000)",
        "info" : [
        ]
      }
    ]
  }
]
)json");
}

TEST_F(DumpTest, AFolderThatCannotBeMadeIsAFailure) {
  namespace fs = std::filesystem;
  // Drops what the constructor's opening wrote, or "(not written)" below would not hold.
  take(mProgramInfo);
  rtGraphDump graph;
  zvDumpGraphIDToKernelArgInfoFileStart(graph, 1);
  zvDumpKernelInfoToKernelArgInfoFileEnd(graph);

  // No folder can be made in a working folder that is gone.
  const fs::path home = fs::current_path();
  const fs::path gone = home / "dump_test_gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  fs::remove(gone);
  EXPECT_EQ(zvOpenProgramInfoFile(), ZV_FILE_OPEN_ERROR);
  EXPECT_EQ(take(mProgramInfo), "(not written)");
  EXPECT_EQ(zvDumpGraphIDToKernelArgInfoFileEnd(graph), ZV_FILE_OPEN_ERROR);
  EXPECT_EQ(take(mKernelArgs), "(not written)");
  // The working folder belongs to the whole process, and later tests need one that exists.
  fs::current_path(home);
}

}  // namespace
}  // namespace zvec_test
