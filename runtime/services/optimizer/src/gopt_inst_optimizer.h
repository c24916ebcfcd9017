#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// Decides where the code of each launch lies, and which launches must load it first.
//
// Code that is larger than the ITCM runs from DRAM. The other launches are cut into sections, in each of which any two
// kernels that follow one another fit the ITCM together. The most frequent kernels of a section stay resident at the
// bottom; the rest alternate between a ping buffer above them and a pong buffer at the top, so that one is loaded while
// the other runs.
class InstOptimizer {
 public:
  // `info` and `cmds` outlive it.
  InstOptimizer(const ZVEC2Info& info, PlanningMode mode, const CommandList& cmds);

  // Writes the plan into the launches. It cannot fail.
  void plan();

 private:
  // The code of a kernel, and what the section being planned knows of it.
  struct inst_freq_info {
    std::string_view kernelName;  // of a kernel record, which outlives the planner
    uint32_t variant;
    uint64_t alignedSize;
    uint64_t launchCount = 0;
    bool isResident = false;
    std::optional<uint64_t> residentOffset;

    // Names it in the listing, and decides between codes that are alike in all else.
    std::string key() const { return std::string(kernelName) + ":" + std::to_string(variant); }
  };

  struct inst_cmd_info {
    NDR* ndr;
    size_t code;  // in mCodes
    // The launches from this one up to, and without, that one can be one section.
    size_t fitsUntil = 0;
    // The first later launch with larger code in the ITCM, or the end of the list.
    size_t nextLarger = 0;
    bool endsSection = false;
  };

  // The launches from `begin` up to, and without, `end`.
  struct Range {
    size_t begin;
    size_t end;
  };

  uint64_t sizeInItcm(size_t launch) const;
  void findSectionLimits();
  size_t splitPoint(Range range) const;
  void splitIntoSections();

  void instSchedule(Range section);
  std::vector<inst_freq_info*> freqInfoSetup(Range section);
  uint64_t chooseResidents(Range section, const std::vector<inst_freq_info*>& byFrequency);
  bool checkPingPong(Range section, uint64_t capacity) const;
  void assignPlaces(Range section, uint64_t residentBytes);
  void markSection(Range section);
  void display() const;

  const ZVEC2Info& mInfo;
  const PlanningMode mMode;
  std::vector<inst_freq_info> mCodes;
  std::vector<inst_cmd_info> mLaunches;
};

}  // namespace gopt
