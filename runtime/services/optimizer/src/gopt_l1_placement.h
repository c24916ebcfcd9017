#pragma once

#include <string>
#include <vector>

#include "services/memory/src/l1_alloc.h"
#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// Gives an address to everything that lives in L1.
//
// Constant pools and buffers keep theirs for the whole batch. The working memory of a launch is held only while it
// runs, but the part that is preloaded is taken one launch earlier, since it is filled while that one still runs.
// Successive launches take this part from opposite ends of L1.
class L1Placement {
 public:
  // All of these outlive it. `l1` holds only system buffers, and the launches are in their final order.
  L1Placement(const Config& config, const ZVEC2Info& info, L1Alloc& l1, BufferMap& buffers, const CommandList& cmds)
      : mConfig(config), mInfo(info), mL1(l1), mBuffers(buffers), mCommands(cmds) {}

  // Writes the addresses into the buffers and the launches. Stops at the first that cannot be had.
  ErrorCode resolveBaseAddresses(L1PlacementOrder order);

  const L1PeakUsage& peakUsage() const { return mPeakUsage; }
  // A table with a line for each launch; empty unless kReportL1Usage asks for it.
  const std::string& usageText() const { return mUsageText; }

 private:
  using Names = std::vector<std::string>;
  struct Piece;

  ErrorCode placeWholeBatchBuffers(L1PlacementOrder order);
  ErrorCode placeLaunch(NDR& launch);
  ErrorCode allocateNeedPreloadNonSharedMemory();
  ErrorCode allocateNonSharedMemory(NDR& launch, Names& names, bool preload, bool highEnd);
  ErrorCode allocatePreloadablePieces(NDR& launch, uint32_t instance, Names& names, bool preload, bool highEnd);
  ErrorCode allocateOtherPieces(NDR& launch, uint32_t instance, Names& names);
  ErrorCode allocatePiece(const NDR& launch, uint32_t instance, const Piece& piece, L1AllocType type, Names& names);
  ErrorCode allocate(const std::string& name, uint64_t size, uint64_t align, uint32_t& address, L1AllocType type);
  ErrorCode clearNonSharedMemory(Names& names);

  L1PeakUsage calculateUsage() const;
  void measure(const NDR& launch);
  std::string describe(const CopyBuffer& copy) const;
  void logStatus(const EnqueueCmd& cmd) const;

  const Config& mConfig;
  const ZVEC2Info& mInfo;
  L1Alloc& mL1;
  BufferMap& mBuffers;
  const CommandList& mCommands;

  size_t mCursor = 0;     // where the search for the next launch to preload begins
  bool mHighEnd = false;  // the end of L1 that this launch will use
  Names mCurrent;         // the working memory of the running launch
  Names mNext;            // the preloaded memory of the launch after it

  uint64_t mUserBytes = 0;  // the whole-batch buffers with their reserves
  L1PeakUsage mPeakUsage;
  std::string mUsageText;
};

// What is reported about a sub-buffer that cannot be placed, in L1 or in the TCM.
std::string missingParentText(const MemBuffer& subBuffer);

}  // namespace gopt
