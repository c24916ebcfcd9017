/*
 * Checks the optimiser's debugging aids: dependency graphs as DOT text, the L1 usage report, the
 * files and folders these go to, and the log listings. The graph and report tests build a
 * TestGraph and compare the returned texts directly. The DebugOutput tests run in a fresh process,
 * because they change the working folder, PATH or the log settings, and two of them search the
 * output that this process hands back.
 */
#include <filesystem>
#include <fstream>

#include "services/optimizer/src/gopt_instance_ids.h"
#include "services/optimizer/src/gopt_l1_placement.h"
#include "services/optimizer/src/gopt_tool.h"
#include "services/test_graph.h"
#include "support/fresh_process.h"
#include "zvec_host/log.h"
#include "zvec_host/settings.h"

namespace zvec_test {
namespace {

using namespace gopt;
using testing::HasSubstr;
using zvec_host::ScopedSetting;

constexpr Config kAllDumps{kDrawGraphs | kReportL1Usage};

// In the log the hash appears lowest byte first, so 0x1F is expected as 1F00000000000000.
const TestKernel kFullKernel{.sizes = {.constPoolSize = 128,
                                       .argTableSize = 128,
                                       .argTablePreload = true,
                                       .privateMemPerLane = 2,
                                       .privateMemPreload = true,
                                       .programSize = 100},
                             .poolHash = 0x1F};

GraphTexts draw(const TestGraph& graph) { return DebugTool(kAllDumps, 0).drawDependencies(graph.commands()); }

TEST(DebugBits, ComeFromThreeSettings) {
  const ScopedSetting noDebugInfo(ConfigKey::kDebugInfo, 0), noProgramInfo(ConfigKey::kDumpProgramInfo, 0);
  const ScopedSetting bits(ConfigKey::kOptimiserDebugBits, 0x40);
  EXPECT_EQ(Config::read().debugMask, 0x40u);
  // The settings add up while their scopes overlap: debug info brings 0x804, so 0x40 becomes
  // 0x844, and program info brings 0x100, which makes 0x944.
  const ScopedSetting debugInfo(ConfigKey::kDebugInfo, 1);
  EXPECT_EQ(Config::read().debugMask, 0x844u);
  const ScopedSetting programInfo(ConfigKey::kDumpProgramInfo, 1);
  EXPECT_EQ(Config::read().debugMask, 0x944u);
}

TEST(DebugGraph, ShowsTheScheduleInBothForms) {
  TestGraph graph(outOfOrder());
  // Five commands from here get the ids 65533 to 65537 and so cross the 16-bit limit. Above 65535
  // the graph shows the low 16 bits with the full id behind them, as in 0(65536).
  graph.firstInstanceId = 65533;
  TestCommand first = launch({0, 1}, kFullKernel), signalling = glsu({3});
  // The product of the three, 4 * 3 * 1, is the global=12 in the comment of node c2.
  first.groups = {4, 3, 1};
  first.usesSemaphore = signalling.usesSemaphore = true;
  ASSERT_EQ(graph.schedule({edma(), edma(), first, launch(), signalling}), GOPT_SUCCESS);
  const GraphTexts texts = draw(graph);

  // Edges run from the waiting command to the one it waits for. The second launch was recorded
  // without waits, so its orange edge to c2 is one that scheduling added, while the black edge of
  // c4 comes from its own wait on 3.
  EXPECT_EQ(texts[kProfilerForm], R"dot(/* version: 1.0 (for Quillprobe Profiler use only) */
digraph {
    "c0" [label="\N\nkid=65535,jid=65533.\nFAF_before:jid=65535.",style=filled,color=cyan,id="kid=65535,jid=65533"];
    "c1" [label="\N\nkid=65535,jid=65534.\nmerged_to:jid=65533.",style=filled,color=lightcyan,id="kid=65535,jid=65534"];
    "c2" [label="\N\nkid=7,jid=65535.\nkernel=k\npreload=ConstPool,ArgTable,PrivateMem,KernelInstruction",style=filled,color=yellow,id="kid=7,jid=65535",comment="global=12,local=1"];
    "c3" [label="\N\nkid=7,jid=0(65536).\nkernel=k\npreload=KernelInstruction",style=filled,color=yellow,id="kid=7,jid=0(65536)",comment="global=1,local=1"];
    "c4" [label="\N\nkid=65535,jid=1(65537).\nneed_wait_compute_done",style=filled,color=hotpink,id="kid=65535,jid=1(65537)"];
    "c2" -> "c0";
    "c2" -> "c1";
edge [color=orange];
    "c3" -> "c2";
edge [color=black];
    "c4" -> "c3";
}
)dot");
  EXPECT_THAT(texts[kUserForm], testing::StartsWith("/* version: 1.1 (for user debugging) */\ndigraph {\nrankdir=BT;"));
  // A step is a cluster named after the instance id of its head. Copy c1 is merged into c0, so it
  // is drawn in cluster 65533 and the launch with id 65535 opens step #1.
  EXPECT_THAT(texts[kUserForm],
              HasSubstr("  subgraph cluster_65533 {\n  label=\"#0.\"; style=rounded; color=lightgrey; "
                        "bgcolor=lightgrey;\n    \"c1\" ["));
  EXPECT_THAT(texts[kUserForm], HasSubstr("  subgraph cluster_65535 {\n  label=\"#1.\";"));
  EXPECT_THAT(texts[kUserForm], testing::EndsWith("    \"c4\" -> \"c3\";\n  }\n}\n"
                                                  "\"kernel cmd\" -> \"cluster legend anchor\" [style=invis];\n"
                                                  "\"c0\" -> \"cluster dependencies anchor\" [style=invis];\n}\n"));
  // Without the drawing bit both forms stay empty.
  EXPECT_EQ(DebugTool(Config{}, 0).drawDependencies(graph.commands()), GraphTexts{});
}

TEST(DebugGraph, QuotesNamesAndRefusesRepeatedInstanceIds) {
  TestGraph graph;
  graph.add(edma());
  // Instance id 0 is already that of the first copy. The call bypasses graph.add() so that the
  // test can choose both the id and a name with a quote and a backslash.
  ASSERT_EQ(graph.optimiser.addCopyBuffer(&graph, R"(a"b\)", {}, {}, {.instanceId = 0}, 0, nullptr), GOPT_SUCCESS);
  const zvec_host::LogCapture log;
  const GraphTexts texts = draw(graph);
  EXPECT_THAT(texts[kProfilerForm], HasSubstr(R"(    "a\"b\\" [label)"));
  // The user form names its clusters by instance id, so a repeated id leaves it empty, while the
  // profiler form is still made.
  EXPECT_EQ(texts[kUserForm], "");
  EXPECT_TRUE(log.contains("cluster_instance_id should not exist!"));
}

TEST(DebugGraph, TextsAndLinksFollowTheNewInstanceIdsOnce) {
  TestGraph graph;
  graph.addAll({edma(), edma()});
  // The ids are now 70000 and 1, out of order. Renumbering deals them out in ascending order along
  // the list, so the two commands swap: 70000 becomes 1 and 1 becomes 70000.
  graph.command(0).cmdInfo.instanceId = 70000;
  // A link to what is no instance id becomes 0.
  graph.command(0).endBefore = {1, 5};
  graph.command(1).mergeTargetInstanceId = 70000;
  // Only an id that follows a comma and ends in a full stop or a quote is replaced. The longer
  // number 11, the link after FAF_before and the unterminated last entry stay as they are. 70000
  // is written 4464(70000), as 70000 - 65536 = 4464.
  std::string texts[] = {R"dot(,jid=1. ,jid=4464(70000)" ,jid=1" ,jid=11. FAF_before:jid=1. ,jid=1)dot", ""};
  // Because the ids swap, replacing them one after the other would turn 1 into 70000 and then back
  // into 1. Each place has to be rewritten once, from its old value.
  resetInstanceId(graph.commands(), texts);
  EXPECT_THAT(graph.command(0).endBefore, testing::ElementsAre(70000u, 0u));
  EXPECT_EQ(graph.command(1).mergeTargetInstanceId, 1u);
  EXPECT_EQ(texts[0], R"dot(,jid=4464(70000). ,jid=1" ,jid=4464(70000)" ,jid=11. FAF_before:jid=1. ,jid=1)dot");
  EXPECT_EQ(texts[1], "");
}

TEST(L1Report, HasALineForEachLaunch) {
  TestGraph graph;
  graph.firstInstanceId = 65535;
  graph.addAll({launch({}, kFullKernel), launch()});
  L1Alloc l1;
  l1.setupInfo(1024);
  ASSERT_EQ(l1.addSystemBuffer("system", 64, 0), GOPT_SUCCESS);
  BufferMap buffers{{"user", {.name = "user", .type = BufferType::kL1, .size = 100}}};
  L1Placement placement(kAllDumps, graph.geometry, l1, buffers, graph.commands());
  ASSERT_EQ(placement.resolveBaseAddresses(L1PlacementOrder::kFromHighEnd), GOPT_SUCCESS);
  // Of the 1024 bytes, 100 go to the user buffer and 64 to the system buffer. The full kernel
  // takes 256 more, which leaves 604; the plain launch takes none, which leaves 860.
  EXPECT_EQ(
      placement.usageText(),
      "instance id, ndr name, kernel, free, user=100, system=64\n65535, k:c0, 256, 604\n0(65536), k:c1, 0, 860\n");
}

// Up to 9 999 commands a graph gets a picture, and one that the layout tool fails to make is reported.
TEST(DebugOutput, AGraphGetsAPictureBelowTenThousandCommands) {
  runInFreshProcess({}, [] {
    namespace fs = std::filesystem;
    // A picture left by an earlier run would satisfy the check for the .svg file, so the folder
    // starts empty.
    fs::remove_all("picture_run");
    fs::create_directories("picture_run/tools");
    fs::create_directories("picture_run/failing_tools");
    fs::current_path("picture_run");
    // Stand in for the layout tool: one writes the file named after -o, the other fails.
    std::ofstream("tools/dot")
        << "#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = -o ] && echo svg > \"$2\"; shift; done\n";
    std::ofstream("failing_tools/dot") << "#!/bin/sh\nexit 1\n";
    // Files written by ofstream are not executable, and the shell could not start the scripts
    // without this.
    for (const char* tool : {"tools/dot", "failing_tools/dot"}) fs::permissions(tool, fs::perms::owner_all);
    // Kept from before the loop, so that each row puts just its own tool folder in front of the
    // original PATH.
    const std::string path = std::getenv("PATH");

    TestGraph graph;
    ASSERT_EQ(graph.schedule({edma()}), GOPT_SUCCESS);
    const struct {
      size_t commandCount;
      const char* tools;
      bool picture;
      bool reported;
    } cases[] = {
        {9'999, "tools", true, false},
        {10'000, "tools", false, false},
        {9'999, "failing_tools", false, true},
    };
    for (const auto& row : cases) {
      // The row index, 0 to 2, doubles as the graph id. Each row thus has file names of its own,
      // and the picture from row 0 cannot be taken for one from a later row.
      const uint32_t graphId = &row - cases;
      SCOPED_TRACE(graphId);
      setenv("PATH", (fs::absolute(row.tools).string() + ":" + path).c_str(), 1);
      const zvec_host::LogCapture log;
      // The command count is passed separately from the texts, so one small graph can stand for
      // 9,999 or 10,000 commands.
      DebugTool(kAllDumps, graphId).printDependencies(GraphStage::kScheduled, draw(graph), row.commandCount);
      const std::string stem = "./debug_opt/dep_dots_new/dependencies_optimized_new_" + std::to_string(graphId);
      EXPECT_EQ(fs::exists(stem + ".svg"), row.picture);
      EXPECT_EQ(log.contains("err = GOPT_RT_ERROR, a failure to make the file: " + stem + ".svg\n"), row.reported);
    }
  });
}

TEST(DebugOutput, ASwitchedOnRunListsEveryStepAndMakesItsFolders) {
  const Settings settings = {{ConfigKey::kLogBits, kLogErrors | kLogWarnings | kLogInformation | kLogOptimiser},
                             {ConfigKey::kOptimiserDebugBits, kAllDumps.debugMask}};
  const std::string output = runInFreshProcess(settings, [] {
    namespace fs = std::filesystem;
    fs::remove_all("switched_on_run");
    fs::create_directory("switched_on_run");
    fs::current_path("switched_on_run");

    Option option = outOfOrder();
    option.graphId = 5;
    TestGraph graph(option);
    // The listing places these 100 bytes at 0xfff80 to 0xfffe4 and a back reserve of 28 bytes
    // behind them, up to the end of L1 at 0x100000: 128 bytes in all.
    graph.addBuffer("near", BufferType::kL1, 100, 128);
    graph.addBuffer("far", BufferType::kTcm, 100);
    // No launch needs copy 1, so it moves behind launch 2 instead of waiting for compute. The
    // launch then changes its instance id from 2 to 1 and the copy gets 2, as the expected lines
    // show.
    graph.addAll({launch({}, kFullKernel), edma({0}), launch()});
    graph.optimiser.addCopyBuffer(&graph, "store", {"near"}, {"far"}, {.instanceId = 3}, 0, nullptr);
    EXPECT_EQ(graph.schedule(), GOPT_SUCCESS);
    // 10,000 commands are one too many for a picture, so the log gives the dot command to run by
    // hand. Graph id 6 tells this file from that of the schedule above.
    DebugTool(kAllDumps, 6).printDependencies(GraphStage::kScheduled, draw(graph), 10'000);
    for (const char* folder : {"debug_opt/dep_dots", "debug_opt/dep_dots_new", "runtime_log"}) {
      EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }

    // A schedule that fails still leaves the folders of its drawings.
    fs::current_path("..");
    fs::remove_all("failed_run");
    fs::create_directory("failed_run");
    fs::current_path("failed_run");
    TestGraph tooLarge;
    // One byte more than L1 holds, so no placement can succeed.
    tooLarge.addBuffer("huge", BufferType::kL1, kGeometry.l1Size + 1);
    EXPECT_EQ(tooLarge.schedule(), GOPT_L1_ALLOC_FAIL);
    for (const char* folder : {"debug_opt/dep_dots", "debug_opt/dep_dots_new"}) {
      EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }

    TestGraph covered;
    // The system buffer fills L1 before scheduling starts. The launch must be one with a full
    // kernel, since a plain one takes no L1 and would find nothing lacking.
    ASSERT_EQ(covered.scheduler().addSystemBuffer(0, "system", BufferType::kL1, kGeometry.l1Size, false, false, 0),
              GOPT_SUCCESS);
    EXPECT_EQ(covered.schedule({launch({}, kFullKernel)}), GOPT_L1_ALLOC_FAIL);
  });
  // The texts are searched for one by one, so their order in the output is not checked.
  for (const char* text : {
           "[GOPT_DBG] GraphId=5 Start!\n",
           "kernel name(k) to const pool hash(1F00000000000000)\n",
           "EnqueueCmd id=0 add NDR dependency to EnqueueCmd id=2\n",
           "EnqueueCmds index layer(summation area): 0 1 2 3 4\n",
           "  BeginAddr=0x80, EndAddr=0x100, Size=128, BufferName=k:c0:k:arg_table_0\n",
           "  BeginAddr=0xfffe4, EndAddr=0x100000, Size=28, BufferName=near:back_reserve\n",
           "store: Src L1=near, addr=0xfff80, size=100; Dst dram=far;\n",
           "  BeginOffset=0x0, EndOffset=0x80, Size=128, BufferName=far\n",
           "  BeginOffset=0x80, EndOffset=0xc0, Size=64, BufferName=k:1, BufferPreload=Y, WaitCompute=N\n",
           "Command(jid=1) is copy(EDMA)\n",
           "Post processing: copy command(jid=1) will move behind to command(jid=2)\n",
           "change Instance ID from: 2 to: 1\n",
           "EnqueueCmd id=1, name=c1, jid=2\n",
           "    pre kernel command=N/A\n",
           "    wait(k:c0):\n",
           "GraphId=5 End!\n",
           "not suitable to run:\ndot -T svg ./debug_opt/dep_dots_new/dependencies_optimized_new_6.dot -o ",
           "[GOPT_WARN] fail to allocate L1 memory for huge, size=1048577\n",
           "[GOPT_ERR] services/optimizer/src/gopt_schedule:",
           "[GOPT_ERR] schedule: err = GOPT_L1_ALLOC_FAIL, fail to allocate L1 memory.\n",
           "  BeginAddr=0x0, EndAddr=0x0, Size=0\n\n",
       }) {
    EXPECT_THAT(output, HasSubstr(text));
  }
}

// Whole listings need the main logger's information lines as well as the optimiser's debug lines.
TEST(DebugOutput, ListingsNeedTheMainLoggerToo) {
  // Leaves out kLogInformation, the one log bit by which this run differs from the switched-on
  // one.
  const Settings settings = {{ConfigKey::kLogBits, kLogErrors | kLogWarnings | kLogOptimiser}};
  const std::string output = runInFreshProcess(settings, [] {
    Option option = outOfOrder();
    option.graphId = 5;
    TestGraph graph(option);
    graph.addBuffer("far", BufferType::kTcm, 100);
    graph.addAll({launch({}, kFullKernel), edma({0}), launch()});
    EXPECT_EQ(graph.schedule(), GOPT_SUCCESS);
  });
  // Shows that the optimiser's debug lines did come out; without it, the absences below would also
  // hold for an empty log.
  EXPECT_THAT(output, HasSubstr("[GOPT_DBG] GraphId=5 Start!\n"));
  for (const char* listed : {"TCM memory display", "BufferName=far", "EnqueueCmds index layer", "BufferPreload="}) {
    EXPECT_THAT(output, Not(HasSubstr(listed))) << listed;
  }
}

}  // namespace
}  // namespace zvec_test
