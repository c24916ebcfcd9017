/*
 * Places the batch's L1 buffers first and then walks the commands in order, giving each launch its
 * working memory for as long as it runs. The walk stays one launch ahead: the preloaded pieces of
 * a launch are taken into mNext, become mCurrent when its turn comes, and are joined there by its
 * remaining pieces. Usage is measured while all of these are held, and then the launch's memory is
 * freed. A refused allocation is reported and ends the whole placement, with what was taken so far
 * still held.
 */
#include "services/optimizer/src/gopt_l1_placement.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "services/optimizer/src/gopt_log.h"

namespace gopt {
namespace {

using zvec_common::concat;

constexpr auto kSource = "services/optimizer/src/gopt_schedule";

// One instance for each work group, up to what the device can run at once. Group counts 4, 3 and 1
// on 2 cores with 4 instances each give min(12, 8) = 8.
uint32_t countInstances(const WorkRange& range, const ZVEC2Info& info) {
  Checked groups = 1;
  for (const uint64_t count : range.groupCounts) groups *= count;
  const uint64_t limit = uint64_t{info.coreCount} * info.instancesPerCore;
  return static_cast<uint32_t>(std::min({groups.value(), limit, uint64_t{UINT32_MAX}}));
}

// A kernel from a compiler binary expects its local memory directly behind its argument table, so that one preload
// fills both. The change holds for all its launches.
void moveLocalMemoryIntoArgTable(Kernel& kernel, uint32_t instance) {
  // This is called for each instance but works once: the first call leaves localMemSize at 0,
  // which stops the rest. With 256 bytes of local memory and a table of 64, the table becomes 320
  // and stays so. The localMemPreload flag is kept, since the table's alignment still depends on
  // it.
  if (!kernel.localMemPreload || kernel.localMemSize == 0) return;
  GOPT_DEBUG("C+I kernel(", kernel.name, ")workaround, arg_table_", instance, " is lmem_", instance,
             "(size=", kernel.localMemSize, ") + arg_table_", instance, "(size=", kernel.argTableSize, ")");
  kernel.argTableSize = (Checked(kernel.argTableSize) + kernel.localMemSize).value();
  kernel.argTablePreloadSize += kernel.localMemPreloadSize;
  kernel.localMemSize = 0;
  kernel.localMemPreloadSize = 0;
}

// A local argument's label is followed by the argument's number.
std::string pieceName(const NDR& launch, std::string_view label, std::optional<size_t> argument, uint32_t instance) {
  // Argument 2 of instance 5 ends the name with ":larg_2_5", while the private memory of instance
  // 0 ends it with ":pmem_0".
  const std::string number = (argument ? std::to_string(*argument) + "_" : std::string()) + std::to_string(instance);
  std::string name;
  name.reserve(launch.name.size() + 1 + launch.kernel.name.size() + label.size() + number.size());
  name.append(launch.name).append(":").append(launch.kernel.name).append(label).append(number);
  return name;
}

}  // namespace

std::string L1Placement::PlacedPiece::name() const { return pieceName(*launch, piece.label, piece.argument, instance); }

std::string missingParentText(const MemBuffer& subBuffer) {
  return concat("set sub-buffer(", subBuffer.name, ") fail, parent buffer(", subBuffer.parentName, ") not exist!");
}

ErrorCode L1Placement::resolveBaseAddresses(L1PlacementOrder order) {
  if (const ErrorCode code = placeWholeBatchBuffers(order); code != GOPT_SUCCESS) return code;
  GOPT_DEBUG("set all L1 buffer life cycle all batch!");

  // Starts with everything free, so that the first launch that leaves less than this becomes the
  // peak.
  mPeakUsage = {.free = mL1.totalBytes()};
  // The first launch has no predecessor during which its preloaded memory could be taken, so that
  // happens here. From then on placeLaunch does it for the launch that follows.
  GOPT_TRY_OR_WARN(allocateNeedPreloadNonSharedMemory());
  for (const auto& cmd : mCommands) {
    if (NDR* launch = asNdr(*cmd)) {
      GOPT_TRY_OR_WARN(placeLaunch(*launch));
    } else {
      GOPT_DEBUG(describe(static_cast<const CopyBuffer&>(*cmd)));
      logStatus(*cmd);
    }
  }
  return GOPT_SUCCESS;
}

// Works in three rounds: constant pools at the low end, then the other buffers from the end that
// `order` names, and last the sub-buffers, whose addresses depend on parents that must already be
// placed. Fixed buffers are left out.
ErrorCode L1Placement::placeWholeBatchBuffers(L1PlacementOrder order) {
  auto buffers = buffersById(mBuffers, [](const MemBuffer& buffer) { return buffer.isInL1() && !buffer.fixed; });
  for (MemBuffer* pool : buffers) {
    if (pool->type != BufferType::kConstPool) continue;
    const ErrorCode code = allocate(pool->name, pool->size, pool->align, pool->address, L1AllocType::kLow);
    if (code != GOPT_SUCCESS) return code;
  }

  const bool fromLowEnd = order == L1PlacementOrder::kFromLowEnd;
  const L1AllocType type = fromLowEnd ? L1AllocType::kLowWithReserve : L1AllocType::kHighWithReserve;
  // The high end fills downwards, so the newest buffer has to be taken first to lie highest.
  if (!fromLowEnd) std::reverse(buffers.begin(), buffers.end());
  // Read after the pools are placed, so that their bytes count as the kernels' and not as the
  // application's.
  const uint64_t freeBefore = mL1.freeBytes();
  for (MemBuffer* buffer : buffers) {
    if (buffer->type == BufferType::kConstPool || buffer->isSub) continue;
    const ErrorCode code = allocate(buffer->name, buffer->size, buffer->align, buffer->address, type);
    if (code != GOPT_SUCCESS) return code;
  }
  mUserBytes = freeBefore - mL1.freeBytes();
  // Looks at the whole map, since a fixed buffer, which is not in `buffers`, can hold a clashing
  // name too.
  mNamesMayClash = std::any_of(mBuffers.begin(), mBuffers.end(), [](const auto& entry) {
    return entry.second.isInL1() && entry.first.find(':') != std::string::npos;
  });

  for (MemBuffer* sub : buffers) {
    if (!sub->isSub) continue;
    if (!mBuffers.contains(sub->parentName)) {
      return GOPT_FAIL(GOPT_INVALID_VALUE, "resolveBaseAddresses", missingParentText(*sub));
    }
    GOPT_TRY(mL1.addSubBuffer(sub->name, sub->size, sub->parentName, sub->offset, sub->address));
  }
  return GOPT_SUCCESS;
}

ErrorCode L1Placement::placeLaunch(NDR& launch) {
  // mCurrent was emptied at the end of the previous launch, so after the swap it holds the pieces
  // preloaded for this one, and mNext is empty for the launch to come.
  mCurrent.swap(mNext);
  if (const ErrorCode code = allocateNeedPreloadNonSharedMemory(); code != GOPT_SUCCESS) return code;
  for (std::vector<KArgMem>* arguments : {&launch.sMem.constant, &launch.sMem.fastGlobal}) {
    for (KArgMem& argument : *arguments) {
      const MemBuffer& buffer = mBuffers.at(argument.bufferName);
      argument.address = static_cast<uint32_t>(buffer.address + buffer.offset);
    }
  }
  // By now the preloaded memory of this launch and of the next are both held, as they are while
  // this launch runs. The rest must fit into what they leave.
  const ErrorCode code = allocateNonSharedMemory(launch, mCurrent, /*preload=*/false, /*highEnd=*/false);
  if (code != GOPT_SUCCESS) return code;
  logStatus(launch);
  // Must come before the memory is freed, or the launch's own pieces would be missing from the
  // usage.
  measure(launch);
  clearNonSharedMemory(mCurrent);
  return GOPT_SUCCESS;
}

// Settles the instances of the next launch, if there is one, and takes the memory that is preloaded for it.
ErrorCode L1Placement::allocateNeedPreloadNonSharedMemory() {
  while (mCursor < mCommands.size() && !mCommands[mCursor]->isNdr()) ++mCursor;
  if (mCursor == mCommands.size()) return GOPT_SUCCESS;

  // Copies were skipped above, so the memory is taken one launch ahead even if copies lie between
  // the two.
  NDR& launch = *asNdr(*mCommands[mCursor]);
  launch.instanceCount = countInstances(launch.range, mInfo);
  // Pieces keep pointers into these vectors, and their ranges are read through them when they are
  // freed. The vectors must therefore have their final size before the first piece is taken.
  launch.instanceAddrs.resize(launch.instanceCount);
  if (!launch.nsMem.empty()) launch.nsMemAddrs.resize(launch.instanceCount);
  GOPT_TRY_OR_WARN(allocateNonSharedMemory(launch, mNext, /*preload=*/true, mHighEnd));
  // Launches 0 and 2 preload at the low end, 1 and 3 at the high end. The turn also passes when a
  // launch has nothing to preload.
  mHighEnd = !mHighEnd;
  ++mCursor;
  return GOPT_SUCCESS;
}

// Takes, for every instance, either the pieces that are preloaded or all the others.
ErrorCode L1Placement::allocateNonSharedMemory(NDR& launch, Pieces& pieces, bool preload, bool highEnd) {
  // The list holds the pieces of this launch alone, at most three for each instance when they are preloaded.
  if (preload) pieces.reserve(launch.instanceCount * size_t{3});
  for (uint32_t instance = 0; instance < launch.instanceCount; ++instance) {
    // Has to run before the pieces are formed, because they copy the kernel's sizes.
    if (preload) moveLocalMemoryIntoArgTable(launch.kernel, instance);
    ErrorCode code = allocatePreloadablePieces(launch, instance, pieces, preload, highEnd);
    if (code == GOPT_SUCCESS && !preload) code = allocateOtherPieces(launch, instance, pieces);
    if (code != GOPT_SUCCESS) return code;
  }
  return GOPT_SUCCESS;
}

ErrorCode L1Placement::allocatePreloadablePieces(NDR& launch, uint32_t instance, Pieces& pieces, bool preload,
                                                 bool highEnd) {
  Kernel& kernel = launch.kernel;
  InstanceAddr& addresses = launch.instanceAddrs[instance];
  // Computed afresh from the size per lane, so repeated calls do not add up: 16 bytes in each of
  // 64 lanes make 1024.
  kernel.privateMemSize = (Checked(kernel.privateMemPerLane) * mInfo.lanes).value();
  const uint32_t argTableAlign = kernel.localMemPreload ? mInfo.ciArgTableAlign : mInfo.l1Align;
  Piece parts[] = {
      {":lmem_", kernel.localMemSize, mInfo.l1Align, &addresses.lmem, kernel.localMemPreload},
      {":arg_table_", kernel.argTableSize, argTableAlign, &addresses.argTable, kernel.argTablePreload},
      {":pmem_", kernel.privateMemSize, mInfo.privateMemAlign, &addresses.pmem, kernel.privateMemPreload},
  };
  // The high end fills downwards, and the pieces are to lie in the same order at both.
  if (highEnd) std::reverse(std::begin(parts), std::end(parts));
  for (const Piece& piece : parts) {
    // The same three parts are formed in both passes, and this test lets each be taken in just one
    // of them.
    if (piece.isPreloaded != preload) continue;
    if (const ErrorCode code = allocatePiece(launch, instance, piece, highEnd, pieces); code != GOPT_SUCCESS) {
      return code;
    }
  }
  return GOPT_SUCCESS;
}

ErrorCode L1Placement::allocateOtherPieces(NDR& launch, uint32_t instance, Pieces& pieces) {
  InstanceAddr& addresses = launch.instanceAddrs[instance];
  for (const Piece& piece : {Piece{":rmem_", launch.kernel.rvStackMemSize, mInfo.l1Align, &addresses.rmem},
                             Piece{":osg_mem_", launch.kernel.osgMemSize, mInfo.l1Align, &addresses.osgMem}}) {
    const ErrorCode code = allocatePiece(launch, instance, piece, /*highEnd=*/false, pieces);
    if (code != GOPT_SUCCESS) return code;
  }
  if (launch.nsMem.empty()) return GOPT_SUCCESS;

  KernelVariantNSMemAddr& localAddresses = launch.nsMemAddrs[instance];
  // Sized before the loop, since each piece keeps a pointer to its element.
  localAddresses.resize(launch.nsMem.size());
  for (size_t argument = 0; argument < launch.nsMem.size(); ++argument) {
    // The argument's number goes into the name, and also lets a size of 0 reach the allocator
    // instead of being skipped.
    const Piece piece{":larg_", launch.nsMem[argument].size, mInfo.l1Align, &localAddresses[argument], false, argument};
    const ErrorCode code = allocatePiece(launch, instance, piece, /*highEnd=*/false, pieces);
    if (code != GOPT_SUCCESS) return code;
  }
  return GOPT_SUCCESS;
}

ErrorCode L1Placement::allocatePiece(const NDR& launch, uint32_t instance, const Piece& piece, bool highEnd,
                                     Pieces& pieces) {
  // An empty piece is neither named nor placed, and its address stays as it was. A local argument has the size that
  // the launch gave it, and one that was never given a size cannot run.
  if (piece.size == 0 && !piece.argument) return GOPT_SUCCESS;
  const PlacedPiece placed{&launch, piece, instance};
  // The name is built for this check only if a clash is possible, which spares most batches a
  // string for each piece.
  const ErrorCode code = mNamesMayClash && mL1.contains(placed.name())
                             ? GOPT_INVALID_BUFFER
                             : mL1.allocRange(piece.size, piece.align, highEnd, *piece.address);
  if (code != GOPT_SUCCESS) return refuse(placed.name(), piece.size, code);
  // Recorded only on success, so that clearNonSharedMemory frees nothing that was not taken.
  pieces.push_back(placed);
  return GOPT_SUCCESS;
}

ErrorCode L1Placement::allocate(const std::string& name, uint64_t size, uint64_t align, uint32_t& address,
                                L1AllocType type) {
  const ErrorCode code = mL1.allocBuffer(name, size, align, address, type);
  return code == GOPT_SUCCESS ? code : refuse(name, size, code);
}

ErrorCode L1Placement::refuse(const std::string& name, uint64_t size, ErrorCode code) const {
  traceWarning(kSource, __LINE__, code);
  GOPT_WARNING("fail to allocate L1 memory for ", name, ", size=", size);
  if (wantsListing(LogType::kWarning)) display();
  return code;
}

void L1Placement::clearNonSharedMemory(Pieces& pieces) {
  // The range is found through the address stored in the launch. That address must not change
  // while the piece is held, and it remains there for the launch after the memory is freed.
  for (const PlacedPiece& placed : pieces) mL1.freeRange(placed.range());
  pieces.clear();
}

// Whatever is neither free nor the application's nor the system's is the kernels': their pools and working memory.
L1PeakUsage L1Placement::calculateUsage() const {
  L1PeakUsage usage{.user = mUserBytes, .system = mL1.systemBytes(), .free = mL1.freeBytes()};
  // With 1000 bytes in all, 400 user, 100 system and 300 free, 200 are the kernels'.
  usage.kernel = mL1.totalBytes() - usage.user - usage.system - usage.free;
  return usage;
}

void L1Placement::measure(const NDR& launch) {
  const L1PeakUsage usage = calculateUsage();
  // The figures are kept together from the tightest launch; of several equally tight ones, the
  // first stays.
  if (usage.free < mPeakUsage.free) mPeakUsage = usage;

  if (!mConfig.has(kReportL1Usage)) return;
  if (mUsageText.empty()) {
    mUsageText = concat("instance id, ndr name, kernel, free, user=", usage.user, ", system=", usage.system, "\n");
  }
  mUsageText +=
      concat(IdText{launch.cmdInfo.instanceId}, ", ", launch.name, ", ", usage.kernel, ", ", usage.free, "\n");
}

std::string L1Placement::describe(const CopyBuffer& copy) const {
  std::string line = copy.name + ":";
  const auto list = [&](const std::vector<std::string>& names, const char* inL1, const char* elsewhere) {
    for (const std::string& name : names) {
      const MemBuffer& buffer = mBuffers.at(name);
      line += buffer.isInL1()
                  ? concat(inL1, name, ", addr=0x", Hex{buffer.address + buffer.offset}, ", size=", buffer.size, ";")
                  : concat(elsewhere, name, ";");
    }
  };
  list(copy.srcNames, " Src L1=", " Src dram=");
  list(copy.dstNames, " Dst L1=", " Dst dram=");
  return line;
}

void L1Placement::logStatus(const EnqueueCmd& cmd) const {
  // The debug bit can stand in for the main logger's switch, but not for the debug lines
  // themselves.
  if (!mConfig.has(kLogL1Status) && !wantsListing()) return;
  GOPT_DEBUG("L1 Status: EnqueueCmd id=", cmd.id);
  display();
}

// The allocator lists nothing unless debug lines are on.
void L1Placement::display() const {
  // The allocator knows these ranges without names, so the names are supplied here. At a copy only
  // mNext has pieces, those already preloaded for the coming launch.
  L1Alloc::Listing pieces;
  for (const Pieces* list : {&mCurrent, &mNext}) {
    for (const PlacedPiece& placed : *list) pieces.emplace_back(placed.range().begin, placed.piece.size, placed.name());
  }
  mL1.display(std::move(pieces));
}

}  // namespace gopt
