// What configures one run of the optimiser: the debug switches, the options of the graph and the device's geometry.
#pragma once

#include <cstdint>

namespace gopt {

// The bits of ConfigKey::kOptimiserDebugBits.
enum DebugBit : uint32_t {
  kDrawGraphs = 0x4,
  kLogL1Status = 0x40,
  kProgramInfoDump = 0x100,  // switches nothing in the optimiser
  kReportL1Usage = 0x800,
};

struct Config {
  uint32_t debugMask = 0;

  // The debug bits of the settings, and those that the run-time's own dumps imply.
  static Config read();
  bool has(DebugBit bit) const { return (debugMask & bit) != 0; }
};

// Any other value sorts as kById.
enum class SortMethod : uint32_t {
  kById = 0,           // the order of recording
  kLongestPath = 1,    // by depth in the graph
  kKernelGrouped = 2,  // each launch close to its producers and consumers
  kEngineGrouped = 3,  // EDMA copies as early as possible, then GLSU copies, then launches
};

// How kernel code is laid out in the ITCM. Any higher value plans as kWholeGraph.
enum class PlanningMode : uint32_t {
  kPerLaunch = 0,
  kPerLaunchHalfL1 = 1,  // also leaves the upper half of L1 unused
  kSections = 2,         // all launches together, split into marked sections where their code does not fit
  kWholeGraph = 3,       // the same without the marks
};

// Where the batch's L1 buffers go. Any other value places as kFromHighEnd.
enum class L1PlacementOrder : uint32_t {
  kFromHighEnd = 0,  // the newest buffer highest
  kFromLowEnd = 1,   // the oldest buffer lowest, just above the constant pools
};

struct Option {
  uint32_t graphId = 0;            // for log lines and the names of debug files
  bool alternateStaticL1 = false;  // mark fast-global buffers kStaticL1Alternate, not kStaticL1
  bool outOfOrder = false;         // only the wait lists order the commands
  SortMethod sortMethod = SortMethod::kById;
  bool useItcm = false;  // without it all code runs from DRAM
  PlanningMode planningMode = PlanningMode::kSections;
  L1PlacementOrder l1PlacementOrder = L1PlacementOrder::kFromHighEnd;
};

// Sizes and alignments are bytes; alignments are powers of two.
struct ZVEC2Info {
  // A launch runs as at most coreCount * instancesPerCore instances.
  uint32_t coreCount = 1;
  uint32_t instancesPerCore = 1;
  uint32_t lanes = 64;  // of one instance

  uint32_t l1Size = 0;
  uint32_t usableL1Size = 0;  // set by GOPT::setupInfo
  uint32_t l1Align = 1;
  uint32_t ciArgTableAlign = 1;  // of an argument table that carries the kernel's local memory
  uint32_t privateMemAlign = 1;

  uint32_t itcmSize = 0;  // GOPT::setupInfo reduces it to what kernel code may use
  uint32_t itcmAlign = 1;
  uint32_t superloopSize = 0;  // the part of the ITCM that kernel code may not use

  uint32_t tcmSize = 0;
  uint32_t tcmAlign = 1;
};

}  // namespace gopt
