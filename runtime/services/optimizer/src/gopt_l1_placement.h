#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  // A part of the working memory of one instance.
  struct Piece {
    std::string_view label;
    uint64_t size;
    uint32_t align;
    uint32_t* address;
    bool isPreloaded = false;
    std::optional<size_t> argument;  // of a local argument
  };

  // Its name is formed only for a listing or a report.
  struct PlacedPiece {
    const NDR* launch;
    Piece piece;
    uint32_t instance;

    std::string name() const;
    L1Range range() const { return {*piece.address, piece.size}; }
  };
  using Pieces = std::vector<PlacedPiece>;

  ErrorCode placeWholeBatchBuffers(L1PlacementOrder order);
  ErrorCode placeLaunch(NDR& launch);
  ErrorCode allocateNeedPreloadNonSharedMemory();
  ErrorCode allocateNonSharedMemory(NDR& launch, Pieces& pieces, bool preload, bool highEnd);
  ErrorCode allocatePreloadablePieces(NDR& launch, uint32_t instance, Pieces& pieces, bool preload, bool highEnd);
  ErrorCode allocateOtherPieces(NDR& launch, uint32_t instance, Pieces& pieces);
  ErrorCode allocatePiece(const NDR& launch, uint32_t instance, const Piece& piece, bool highEnd, Pieces& pieces);
  ErrorCode allocate(const std::string& name, uint64_t size, uint64_t align, uint32_t& address, L1AllocType type);
  ErrorCode refuse(const std::string& name, uint64_t size, ErrorCode code) const;
  void clearNonSharedMemory(Pieces& pieces);

  L1PeakUsage calculateUsage() const;
  void measure(const NDR& launch);
  std::string describe(const CopyBuffer& copy) const;
  void logStatus(const EnqueueCmd& cmd) const;
  void display() const;

  const Config& mConfig;
  const ZVEC2Info& mInfo;
  L1Alloc& mL1;
  BufferMap& mBuffers;
  const CommandList& mCommands;

  size_t mCursor = 0;     // where the search for the next launch to preload begins
  bool mHighEnd = false;  // the end of L1 that this launch will use
  Pieces mCurrent;        // the working memory of the running launch
  Pieces mNext;           // the preloaded memory of the launch after it
  // Pieces have no names in the allocator. A piece's name begins with its launch's, which has a colon, so only a buffer
  // whose name has one too can already hold it.
  bool mNamesMayClash = false;

  uint64_t mUserBytes = 0;  // the whole-batch buffers with their reserves
  L1PeakUsage mPeakUsage;
  std::string mUsageText;
};

// What is reported about a sub-buffer that cannot be placed, in L1 or in the TCM.
std::string missingParentText(const MemBuffer& subBuffer);

}  // namespace gopt
