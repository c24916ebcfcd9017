/*
 * Decides for each launch whether its code runs from the ITCM, at which offset, and whether it
 * must be loaded first. The constructor gives launches of the same kernel one shared code record
 * and sends code that is too large to DRAM. plan() then cuts the launches into ranges; within a
 * range, frequent code stays resident at the bottom, and the rest alternates between two places
 * above it, ping and pong. The counters and flags in the code records serve one range at a time
 * and are cleared after it.
 */
#include "services/optimizer/src/gopt_inst_optimizer.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {

InstOptimizer::InstOptimizer(const ZVEC2Info& info, PlanningMode mode, const CommandList& cmds)
    : mInfo(info), mMode(mode) {
  mCodes.reserve(cmds.size());
  mLaunches.reserve(cmds.size());
  std::map<std::tuple<uint32_t, uint64_t, std::string_view>, size_t> codeOfKernel;
  for (const auto& cmd : cmds) {
    NDR* launch = asNdr(*cmd);
    if (launch == nullptr) continue;
    const Kernel& kernel = launch->kernel;
    const auto [entry, isNew] =
        codeOfKernel.try_emplace({kernel.variant, kernel.programSize, kernel.name}, mCodes.size());
    if (isNew) {
      // The padded size is what all fitting checks use: 1000 bytes with an alignment of 64 count
      // as 1024.
      mCodes.push_back({kernel.name, kernel.variant, Checked(kernel.programSize).alignedUp(info.itcmAlign).value()});
    }
    launch->runsFromDram = mCodes[entry->second].alignedSize > info.itcmSize;
    mLaunches.push_back({launch, entry->second});
  }
}

void InstOptimizer::plan() {
  if (mMode < PlanningMode::kSections) {
    for (size_t i = 0; i < mLaunches.size(); ++i) {
      mLaunches[i].ndr->perLaunchPlan = true;
      // In a range of one launch the code becomes resident at offset 0 and is loaded anew each
      // time, unless it runs from DRAM.
      instSchedule({i, i + 1});
    }
  } else if (!mLaunches.empty()) {
    findSectionLimits();
    splitIntoSections();
  }
  if (wantsListing()) display();
}

uint64_t InstOptimizer::sizeInItcm(size_t launch) const {
  return mLaunches[launch].ndr->runsFromDram ? 0 : mCodes[mLaunches[launch].code].alignedSize;
}

// With these, neither testing a range nor splitting it has to walk it.
void InstOptimizer::findSectionLimits() {
  const size_t count = mLaunches.size();
  size_t fitsUntil = count;
  size_t nextInItcm = count;
  for (size_t i = count; i-- > 0;) {
    inst_cmd_info& launch = mLaunches[i];
    if (!launch.ndr->runsFromDram) {
      const bool codeChanges = nextInItcm < count && mLaunches[nextInItcm].code != launch.code;
      // Two different neighbours that do not fit together end the range. With 64 KiB and code of
      // 40, 20 and 50 KiB, the last two need 70, so a range from the first launch may reach up to
      // the third but not include it.
      if (codeChanges && sizeInItcm(i) + sizeInItcm(nextInItcm) > mInfo.itcmSize) fitsUntil = nextInItcm;
      nextInItcm = i;
    }
    launch.fitsUntil = fitsUntil;

    // The links to the right are already set, so the search jumps over code that is not larger.
    // For sizes 20, 10 and 30, the first launch goes from the second straight to the third.
    size_t larger = i + 1;
    while (larger < count && sizeInItcm(larger) <= sizeInItcm(i)) larger = mLaunches[larger].nextLarger;
    launch.nextLarger = larger;
  }
}

// The first launch with the largest code, from the third of the range on; the second when there is no such launch.
size_t InstOptimizer::splitPoint(Range range) const {
  // A range of one launch always fits, so there are at least two here and neither part of the
  // split is empty.
  const size_t second = range.begin + 1;
  size_t largest = second + 1;
  if (largest >= range.end) return second;
  while (mLaunches[largest].nextLarger < range.end) largest = mLaunches[largest].nextLarger;
  return sizeInItcm(largest) == 0 ? second : largest;
}

void InstOptimizer::splitIntoSections() {
  std::vector<Range> pending{{0, mLaunches.size()}};
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.pop_back();
    if (range.end <= mLaunches[range.begin].fitsUntil) {
      instSchedule(range);
    } else {
      const size_t split = splitPoint(range);
      pending.push_back({split, range.end});
      // The front part goes on top, so that sections are planned in launch order. markSection()
      // reads the offset that the launch before its section was given.
      pending.push_back({range.begin, split});
    }
  }
}

void InstOptimizer::instSchedule(Range section) {
  const std::vector<inst_freq_info*> byFrequency = freqInfoSetup(section);
  assignPlaces(section, chooseResidents(section, byFrequency));
  if (mMode == PlanningMode::kSections) markSection(section);
  // Without this reset the next range would count on top of old launches and take code for loaded
  // that it has to load itself.
  for (inst_freq_info* code : byFrequency) {
    code->launchCount = 0;
    code->isResident = false;
    code->residentOffset.reset();
  }
}

// The code that the section runs from the ITCM: the most frequent first, then the smallest.
std::vector<InstOptimizer::inst_freq_info*> InstOptimizer::freqInfoSetup(Range section) {
  std::vector<inst_freq_info*> codes;
  for (size_t i = section.begin; i < section.end; ++i) {
    inst_freq_info& code = mCodes[mLaunches[i].code];
    if (!mLaunches[i].ndr->runsFromDram && code.launchCount++ == 0) codes.push_back(&code);
  }
  std::sort(codes.begin(), codes.end(), [](const inst_freq_info* a, const inst_freq_info* b) {
    if (a->launchCount != b->launchCount) return a->launchCount > b->launchCount;
    if (a->alignedSize != b->alignedSize) return a->alignedSize < b->alignedSize;
    return a->key() < b->key();
  });
  return codes;
}

// Makes code resident for as long as the rest can still alternate above it. Returns the bytes that it takes.
uint64_t InstOptimizer::chooseResidents(Range section, const std::vector<inst_freq_info*>& byFrequency) {
  uint64_t residentBytes = 0;
  for (inst_freq_info* code : byFrequency) {
    // Set before the check, because checkPingPong() passes over resident code. Take 64 KiB and
    // launches A B A C A of 20, 30 and 30 KiB: keeping A leaves 44, but B and C need 60, so A is
    // not kept and the search ends.
    code->isResident = true;
    // The last check has shown that this code fits into what is left.
    if (!checkPingPong(section, mInfo.itcmSize - residentBytes - code->alignedSize)) {
      code->isResident = false;
      break;
    }
    residentBytes += code->alignedSize;
  }
  return residentBytes;
}

// Whether each kernel that is not resident fits into `capacity` together with the last other one before it.
bool InstOptimizer::checkPingPong(Range section, uint64_t capacity) const {
  const inst_freq_info* previous = nullptr;
  for (size_t i = section.begin; i < section.end; ++i) {
    const inst_freq_info& code = mCodes[mLaunches[i].code];
    // Code that repeats the last alternating one is still in place and needs no further room.
    if (code.isResident || &code == previous || code.alignedSize > mInfo.itcmSize) continue;
    if (code.alignedSize + (previous == nullptr ? 0 : previous->alignedSize) > capacity) return false;
    previous = &code;
  }
  return true;
}

void InstOptimizer::assignPlaces(Range section, uint64_t residentBytes) {
  uint64_t nextResidentOffset = 0;
  const inst_freq_info* inPing = nullptr;
  const inst_freq_info* inPong = nullptr;
  bool pingIsNext = true;
  for (size_t i = section.begin; i < section.end; ++i) {
    NDR& launch = *mLaunches[i].ndr;
    inst_freq_info& code = mCodes[mLaunches[i].code];
    if (launch.runsFromDram) continue;
    if (code.isResident) {
      // The first launch of resident code in the range loads it, and later ones reuse its offset.
      // Offsets thus follow the order of first use, not the frequency.
      launch.instPreload = !code.residentOffset;
      if (launch.instPreload) {
        code.residentOffset = nextResidentOffset;
        nextResidentOffset += code.alignedSize;
      }
      launch.itcmOffset = *code.residentOffset;
    } else {
      launch.instPreload = &code != inPing && &code != inPong;
      launch.ping = launch.instPreload ? pingIsNext : &code == inPing;
      launch.pong = !launch.ping;
      // Ping starts right above the residents and pong ends at the top, so the two may differ in
      // size. With 64 KiB and 16 resident, a ping of 20 covers 16 to 36 and a pong of 24 covers 40
      // to 64.
      launch.itcmOffset = launch.ping ? residentBytes : mInfo.itcmSize - code.alignedSize;
      (launch.ping ? inPing : inPong) = &code;
      // The next load goes to the side that this launch does not use, also after a reuse, so it
      // never overwrites the alternating code that ran last.
      pingIsNext = launch.pong;
    }
  }
}

// The first load of a section may land on the code that is still running, and must then wait for it.
void InstOptimizer::markSection(Range section) {
  NDR& first = *mLaunches[section.begin].ndr;
  first.sectionStart = true;
  mLaunches[section.end - 1].endsSection = true;
  if (section.begin == 0 || !first.instPreload) return;

  const NDR& previous = *mLaunches[section.begin - 1].ndr;
  // Two ranges overlap when each starts before the other ends. A load to 0 to 32 KiB waits for
  // code at 16 to 40, but not for code at 32 to 64.
  first.waitCompute = !previous.runsFromDram &&
                      first.itcmOffset < previous.itcmOffset + sizeInItcm(section.begin - 1) &&
                      previous.itcmOffset < first.itcmOffset + sizeInItcm(section.begin);
}

void InstOptimizer::display() const {
  GOPT_DEBUG("ITCM memory display");
  GOPT_LIST(kUseMapHeading);
  size_t sections = 0;
  for (const inst_cmd_info& entry : mLaunches) {
    const NDR& launch = *entry.ndr;
    // The listing shows the program's real size, so an end offset leaves out the padding.
    const uint64_t size = launch.kernel.programSize;
    const std::string key = mCodes[entry.code].key();
    if (launch.sectionStart) {
      ++sections;
      GOPT_LIST(" ---- Section(", sections, ") ---- ");
    }
    if (launch.runsFromDram) {
      GOPT_LIST("  BeginOffset=DRAM, EndOffset=DRAM, Size=", size, ", BufferName=", key);
    } else {
      GOPT_LIST("  BeginOffset=0x", Hex{launch.itcmOffset}, ", EndOffset=0x", Hex{launch.itcmOffset + size},
                ", Size=", size, ", BufferName=", key, ", BufferPreload=", yesOrNo(launch.instPreload),
                ", WaitCompute=", yesOrNo(launch.waitCompute));
    }
    if (entry.endsSection) GOPT_LIST(kListingRule);
  }
  GOPT_LIST(kListingRule);
  GOPT_LIST("  ITCM available size=", mInfo.itcmSize);
  GOPT_LIST("  superloop BeginAddr=0x0, EndAddr=0x", Hex{mInfo.superloopSize}, ", size=", mInfo.superloopSize);
  GOPT_LIST(kListingRule);
}

}  // namespace gopt
