#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

class Utility {
 public:
  // With `useKernelPart`, a launch is called by what follows the colon in its name.
  static std::string_view getCmdName(const EnqueueCmd& cmd, bool useKernelPart);
};

// A graph is drawn in the DOT language in two forms: a compact one for the profiler, and one with a legend and a
// cluster around each engine step for people.
enum GraphForm : size_t { kProfilerForm, kUserForm, kGraphFormCount };
using GraphTexts = std::array<std::string, kGraphFormCount>;

enum class GraphStage { kRecorded, kScheduled };

// The debug files of one graph. Each operation does nothing unless its debug bit is set, and one that fails is reported
// and has no further effect. Paths and shell commands are made of constants and the graph's number alone: no name that
// the application chose gets into one.
class DebugTool {
 public:
  // `config` outlives it.
  DebugTool(const Config& config, uint32_t graphId) : mConfig(config), mGraphId(graphId) {}

  // A form that cannot be drawn stays empty.
  GraphTexts drawDependencies(const CommandList& cmds) const;
  // Writes the drawings of a graph of `commandCount` commands, and has a picture made of the user form.
  void printDependencies(GraphStage stage, const GraphTexts& texts, size_t commandCount) const;
  void printMemoryInfo(const std::string& text) const;

  // Lists the layers and the order in the debug log, whatever the debug bits are.
  static void printLayerIndex(const CommandList& cmds, std::span<const uint64_t> layers);

 private:
  const Config& mConfig;
  const uint32_t mGraphId;
};

}  // namespace gopt
