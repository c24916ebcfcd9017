/*
 * Shows a graph to people and tools: as DOT text in two forms, as an SVG picture, as a table of L1
 * usage and as log lines. Drawing and writing are separate calls, so the caller can draw the
 * recorded graph, change the commands, and write the text later. The drawing calls do nothing
 * unless graph drawing is switched on, and the L1 table has a switch of its own. Both forms share
 * the code for nodes and edges; the user's form adds a legend and a cluster around each group of
 * merged copies.
 */
#include "services/optimizer/src/gopt_tool.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "core/file_layer.h"
#include "services/optimizer/src/gopt_log.h"
#include "zvec_android/system.h"

namespace gopt {
namespace {

using zvec_common::concat;

constexpr auto kSource = "services/optimizer/src/gopt_tool";
constexpr auto kDrawOperation = "printDependencies";

// These paths are relative to the working directory of the process. They go unquoted into shell
// commands, so they must hold no spaces or other characters that the shell treats specially.
constexpr auto kProfilerFolder = "./debug_opt/dep_dots/";
constexpr auto kUserFolder = "./debug_opt/dep_dots_new/";
constexpr auto kReportFolder = "./runtime_log/";

// From this size on, laying a graph out takes too long.
constexpr size_t kTooManyCommandsForPicture = 10'000;

constexpr auto kReadme =
    "======= Folder ========\n"
    "dep_dots_new : for user debugging purposes\n"
    "dep_dots     : for Quillprobe Profiler tool use only, user should not read this\n"
    "\n"
    "\n"
    "======= Files =========\n"
    "*.svg : dependency graph files, double click it to open in browser (ctrl +/- to zoom in/out to proper size)\n"
    "*.dot : dependency graph in DOT language (source code)\n"
    "\n"
    "dependencies_origin_new_0    : origin means the dependency user specified through runtime API \n"
    "                               clBatchCopyBufferAdvanceQBX, clBatchNDRangeKernelQBX event_wait_list parameter.\n"
    "dependencies_optimized_new_0 : the result of runtime resolved dependency and optimzed/rescheduled the execution "
    "order.\n";

// It leaves the cluster of the dependencies open.
constexpr auto kLegend = R"(rankdir=BT; labelloc=b;
{rank=same; "cluster legend anchor" [style=invis]; "cluster dependencies anchor" [style=invis];}
subgraph cluster_legend {
"kernel cmd" [style=filled,color=yellow];
"GLSU cmd" [style=filled,color=hotpink];
"merged GLSU cmd" [style=filled,color=lightpink];
"EDMA cmd" [style=filled,color=cyan];
"merged EDMA cmd" [style=filled,color=lightcyan];
subgraph cluster_group {
style=rounded; color=lightgrey; bgcolor=lightgrey;
"merged group" [style=filled,color=lightgrey];
}
"merged group" -> "merged EDMA cmd" [style=invis];
"merged EDMA cmd" -> "EDMA cmd" [style=invis];
"EDMA cmd" -> "merged GLSU cmd" [style=invis];
"merged GLSU cmd" -> "GLSU cmd" [style=invis];
"GLSU cmd" -> "kernel cmd" [style=invis];
}
subgraph cluster_dependencies {
style=invis;
)";

// The order here is the order in the label, not that of the enum. A launch that preloads its code
// and its argument table reads "preload=ArgTable,KernelInstruction".
constexpr std::pair<PreloadKind, const char*> kPreloadNames[] = {
    {PreloadKind::kConstPool, "ConstPool"},
    {PreloadKind::kArgTable, "ArgTable"},
    {PreloadKind::kPrivateMem, "PrivateMem"},
    {PreloadKind::kKernelInstruction, "KernelInstruction"},
};

// Streams a name that the application chose so that it cannot end the DOT string around it.
struct Escaped {
  // Only a view, so the name must outlive the output statement.
  std::string_view text;

  friend std::ostream& operator<<(std::ostream& out, Escaped name) {
    // A backslash goes before each quote and each backslash, so a"b is written as a\"b.
    for (const char c : name.text) out << (c == '"' || c == '\\' ? "\\" : "") << c;
    return out;
  }
};

// Nodes and edges must both take their names from here; an edge whose name differed would make DOT
// create an extra node.
Escaped nodeName(const EnqueueCmd& cmd) { return {Utility::getCmdName(cmd, true)}; }

// The default size of a dimension is 1, so sizes of 64, 8 and 1 give 512.
uint32_t workItems(const WorkRange::Sizes& sizes) { return static_cast<uint32_t>(sizes[0] * sizes[1] * sizes[2]); }

// The colours match those in kLegend, with the paler shade for a merged copy, so a change here
// needs one there.
const char* colourOf(const EnqueueCmd& cmd) {
  if (cmd.isNdr()) return "yellow";
  if (cmd.isCopyOn(Engine::kEdma)) return cmd.merged ? "lightcyan" : "cyan";
  if (cmd.isCopyOn(Engine::kGlsu)) return cmd.merged ? "lightpink" : "hotpink";
  return "none";
}

void drawLaunchLabel(std::ostream& out, const NDR& launch) {
  out << "\\nkernel=" << Escaped{launch.kernel.name};
  // The heading doubles as the first separator: the exchange yields it once and a comma after
  // that. A launch without preloads therefore prints no heading. The doubled backslash leaves \n
  // in the text for DOT to read as a line break.
  const char* separator = "\\npreload=";
  for (const auto& [kind, name] : kPreloadNames) {
    if (launch.hasPreload(kind)) out << std::exchange(separator, ",") << name;
  }
}

void drawCopyLabel(std::ostream& out, const EnqueueCmd& copy) {
  if (copy.waitCompute) out << "\\nneed_wait_compute_done";
  // The list holds at most one id, so its front is all there is to show.
  if (!copy.endBefore.empty()) out << "\\nFAF_before:jid=" << IdText{copy.endBefore.front()} << ".";
  if (copy.merged) out << "\\nmerged_to:jid=" << IdText{copy.mergeTargetInstanceId} << ".";
}

void drawNode(std::ostream& out, const EnqueueCmd& cmd) {
  const NDR* launch = asNdr(cmd);
  const std::string ids = concat("kid=", cmd.kernelNo(), ",jid=", IdText{cmd.cmdInfo.instanceId});
  // DOT replaces \N with the name of the node. A copy has no kernel and shows kNoKernel, so its
  // label reads "kid=65535".
  out << "    \"" << nodeName(cmd) << "\" [label=\"\\N\\n" << ids << ".";
  if (launch != nullptr) {
    drawLaunchLabel(out, *launch);
  } else {
    drawCopyLabel(out, cmd);
  }
  // The quote opened for the id is closed by what comes next: the start of the comment attribute
  // for a launch, or the last line for a copy.
  out << "\",style=filled,color=" << colourOf(cmd) << ",id=\"" << ids;
  if (launch != nullptr) {
    out << "\",comment=\"global=" << workItems(launch->range.globalSizes)
        << ",local=" << workItems(launch->range.localSizes);
  }
  out << "\"];\n";
}

void drawEdges(std::ostream& out, const CommandList& cmds) {
  for (const auto& cmd : cmds) {
    for (const EnqueueCmd* dependency : cmd->dependencies) {
      // DOT's edge statement sets the default for the edges that follow, so the colour is set just
      // before a chained edge and put back to black after it. An edge that belongs to both chains
      // is red. Each edge runs from a command to what it waits for, and with the legend's
      // rankdir=BT the earlier command appears above.
      const bool isChained = dependency == cmd->hsePredecessor || dependency == cmd->ndrPredecessor;
      if (isChained) out << (dependency == cmd->hsePredecessor ? "edge [color=red];\n" : "edge [color=orange];\n");
      out << "    \"" << nodeName(*cmd) << "\" -> \"" << nodeName(*dependency) << "\";\n";
      if (isChained) out << "edge [color=black];\n";
    }
  }
}

// A merged copy opens the cluster of its merge target again, and so is drawn inside it.
ErrorCode drawClusters(std::ostream& out, const CommandList& cmds) {
  std::unordered_map<uint32_t, size_t> numbers;
  for (const auto& cmd : cmds) {
    // Commands that are not merged are numbered from 0 in list order, and each needs an instance
    // id of its own. With ids 5 and 9 the clusters are labelled #0 and #1, and a copy merged into
    // 5 lands in cluster_5. Numbering all of them first means the second loop can look up a target
    // wherever it stands in the list.
    if (!cmd->merged && !numbers.emplace(cmd->cmdInfo.instanceId, numbers.size()).second) {
      return GOPT_FAIL(GOPT_RT_ERROR, kDrawOperation, "cluster_instance_id should not exist!");
    }
  }
  for (const auto& cmd : cmds) {
    const auto cluster = numbers.find(cmd->stepInstanceId());
    // A merged copy whose target is missing, or is itself merged, finds no number and fails the
    // drawing.
    if (cluster == numbers.end()) return GOPT_FAIL(GOPT_RT_ERROR, kDrawOperation, "cluster_instance_id should exist!");
    out << "  subgraph cluster_" << cluster->first << " {\n";
    out << "  label=\"#" << cluster->second << ".\"; style=rounded; color=lightgrey; bgcolor=lightgrey;\n";
    drawNode(out, *cmd);
    out << "  }\n";
  }
  return GOPT_SUCCESS;
}

std::string drawForProfiler(const CommandList& cmds) {
  std::ostringstream out;
  out << "/* version: 1.0 (for Quillprobe Profiler use only) */\ndigraph {\n";
  // There are no clusters in this form; a merge shows only in the colour and label of the copy.
  for (const auto& cmd : cmds) drawNode(out, *cmd);
  drawEdges(out, cmds);
  out << "}\n";
  return std::move(out).str();
}

std::string drawForUser(const CommandList& cmds) {
  std::ostringstream out;
  out << "/* version: 1.1 (for user debugging) */\ndigraph {\n" << kLegend;
  // A half-drawn text is thrown away. The empty result tells printDependencies to write neither
  // the user's file nor a picture.
  if (drawClusters(out, cmds) != GOPT_SUCCESS) return {};
  out << "  subgraph cluster_edge {\n";
  drawEdges(out, cmds);
  // Closes two clusters: the one for the edges, and the one that the legend left open.
  out << "  }\n}\n";
  out << "\"kernel cmd\" -> \"cluster legend anchor\" [style=invis];\n";
  // Invisible edges to the two anchors, which share a rank, keep the legend and the graph side by
  // side. An empty list gives an empty node name, because front() needs at least one command.
  out << "\"" << (cmds.empty() ? Escaped{} : nodeName(*cmds.front()))
      << "\" -> \"cluster dependencies anchor\" [style=invis];\n}\n";
  return std::move(out).str();
}

ErrorCode makeFolder(const char* folder) {
  constexpr int kCouldNotStart = -1;
  // Starting a shell costs far more than scheduling a small graph.
  if (access(folder, F_OK) == 0) return GOPT_SUCCESS;
  // The -p option also makes the missing parent folder, such as ./debug_opt.
  if (std::system(concat("mkdir -p ", folder).c_str()) != kCouldNotStart) return GOPT_SUCCESS;
  return GOPT_FAIL(GOPT_RT_ERROR, "makeFolder", "a failure to make the folder: ", folder);
}

void writeFile(const std::string& path, std::string_view text) {
  RtOfstream file;
  file.open(path.c_str(), std::ios_base::out);
  file << text;
  file.close();
}

// `stem` is the path of the drawing without its extension.
ErrorCode makePicture(const std::string& stem, size_t commandCount) {
  const std::string command = concat("dot -T svg ", stem, ".dot -o ", stem, ".svg");
  // A graph of 9,999 commands is still laid out; from 10,000 on the command is only logged, and
  // that counts as success.
  if (commandCount >= kTooManyCommandsForPicture) {
    GOPT_WARNING("a failure to make the file: ", stem, ".svg\nbecause ", stem,
                 ".dot is too complicated\nnot suitable to run:\n", command);
    return GOPT_SUCCESS;
  }
  // The call returns only when dot has finished, so scheduling waits for the picture. The program
  // dot must be on the search path.
  if (std::system(command.c_str()) == 0) return GOPT_SUCCESS;
  return GOPT_FAIL(GOPT_RT_ERROR, kDrawOperation, "a failure to make the file: ", stem, ".svg");
}

}  // namespace

// The result points into the command's own name and is valid only as long as the command lives.
// `useKernelPart` makes a difference only for a launch: "a:b" then gives "b".
std::string_view Utility::getCmdName(const EnqueueCmd& cmd, bool useKernelPart) {
  if (const NDR* launch = asNdr(cmd)) return useKernelPart ? launch->kernelPart() : launch->name;
  if (!cmd.isEnqueueCopyBuffer()) {
    // A fatal message aborts the process at the end of the statement, so the return below is
    // reached only for a copy.
    android::base::LogMessage(kSource, __LINE__, android::base::FATAL).stream()
        << "Check failed: cmd.isEnqueueCopyBuffer() ";
  }
  return cmd.name;
}

// The folders are made before anything is drawn, so that a schedule that fails later leaves them too.
GraphTexts DebugTool::drawDependencies(const CommandList& cmds) const {
  if (!mConfig.has(kDrawGraphs)) return {};
  GraphTexts texts;
  // A form whose folder cannot be made stays empty, and the other is still drawn.
  if (makeFolder(kProfilerFolder) == GOPT_SUCCESS) texts[kProfilerForm] = drawForProfiler(cmds);
  if (makeFolder(kUserFolder) == GOPT_SUCCESS) texts[kUserForm] = drawForUser(cmds);
  return texts;
}

void DebugTool::printDependencies(GraphStage stage, const GraphTexts& texts, size_t commandCount) const {
  if (!mConfig.has(kDrawGraphs)) return;
  // Nothing is written unless both folders are there. When they exist already, this costs two
  // access calls and no shell.
  if (makeFolder(kProfilerFolder) != GOPT_SUCCESS || makeFolder(kUserFolder) != GOPT_SUCCESS) return;
  writeFile("./debug_opt/README.txt", kReadme);

  const bool isRecorded = stage == GraphStage::kRecorded;
  const char* profilerName = isRecorded ? "dependencies_origin_" : "dependencies_optimized_";
  writeFile(concat(kProfilerFolder, profilerName, mGraphId, ".dot"), texts[kProfilerForm]);
  if (texts[kUserForm].empty()) return;

  const char* userName = isRecorded ? "dependencies_origin_new_" : "dependencies_optimized_new_";
  const std::string stem = concat(kUserFolder, userName, mGraphId);
  writeFile(stem + ".dot", texts[kUserForm]);
  // The result is dropped because makePicture reports its own failure, and a missing picture must
  // not fail the schedule.
  makePicture(stem, commandCount);
}

void DebugTool::printMemoryInfo(const std::string& text) const {
  if (!mConfig.has(kReportL1Usage) || makeFolder(kReportFolder) != GOPT_SUCCESS) return;
  // Graph 3 gives zvec2_l1_memory_usage_3.csv.
  writeFile(concat(kReportFolder, "zvec2_l1_memory_usage_", mGraphId, ".csv"), text);
}

void DebugTool::printLayerIndex(const CommandList& cmds, std::span<const uint64_t> layers) {
  std::ostringstream boundaries;
  for (const uint64_t boundary : layers) boundaries << " " << boundary;
  GOPT_DEBUG("EnqueueCmds index layer(summation area):", boundaries.view());
  // Called right after sorting, so the lines come in the new order, while the id still tells the
  // place in the recording.
  for (const auto& cmd : cmds) {
    GOPT_DEBUG("EnqueueIndex=", cmd->position, ", Id=", cmd->id, ", name=", Utility::getCmdName(*cmd, false));
  }
}

}  // namespace gopt
