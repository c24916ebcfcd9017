// The GLSU and the vector unit, which both work in the vector engine's subcommand.
#include "core/helpers.h"
#include "core/logging.h"
#include "ops/devices.h"
#include "ops/glsu_record.h"

using namespace zvec_sys::engine30;
using zvec_sys::Zvec_HseInfo;

namespace ZVEC {
namespace {

using PreLoadType = rtKernelPreloadInfo::PreLoadType;

// The whole preload is one row of bytes, so each pitch and the total span equal its size.
void describePlainPreload(rt_uint size, GlsuDescInfoCopy& record) {
  record.elementSize = 1;
  record.srcShape = record.dstShape = {{{size, 1, 1, 1}, {size, size, size}}, size};
  record.constantFlag = true;
  record.preloadFlag = true;
}

// Each word of the source becomes a row with a copy for every lane: a pad that repeats the right edge.
void describePrivatePreload(rt_uint size, GlsuDescInfoCopy& record) {
  constexpr rt_uint kWord = 2;
  constexpr rt_uint kLanes = 64;
  constexpr rt_uint kRow = kWord * kLanes;
  record.elementSize = kWord;
  // `size` counts the copies for all lanes, so the source is 64 times smaller: 1280 bytes stand
  // for ten rows of one 2-byte word.
  record.srcShape = {{{kWord, size / kRow, 1, 1}, {kWord, kWord, kWord}}, kWord};
  record.dstShape = {{{kWord, size / kWord, 1, 1}, {kRow, kRow, kRow}}, kRow};
  // One element comes from the source and the border adds 63, which makes the 64 elements, or 128
  // bytes, of a full row.
  record.borders.right = kLanes - 1;
}

std::shared_ptr<GlsuDescInfoCopy> makePreloadRecord(const rtKernelPreloadInfo& preload) {
  auto record = makeGlsuRecord();
  // The records that setRecord makes for copies and fills keep the defaults of these two flags; a
  // preload clears both.
  record->dataFlagA = record->dataFlagB = false;
  record->srcMemory = preload.source;
  record->srcOffset = static_cast<rt_uint>(preload.sourceOffset);
  record->dstMemory = preload.destination;
  record->dstOffset = static_cast<rt_uint>(preload.destinationOffset);
  // Only private data is repeated for the lanes; every other type is copied byte for byte.
  const auto describe = preload.type == PreLoadType::kPrivateData ? describePrivatePreload : describePlainPreload;
  describe(static_cast<rt_uint>(preload.size), *record);
  return record;
}

// What differs between a step's waits and its wakes.
struct HseSide {
  Zvec_HseInfo::Direction direction;
  const char* verb;
  rt_uint limit;
};
// A step may wait for as many semaphores as there are slots, but wake only one.
constexpr HseSide kWaits{Zvec_HseInfo::kWait, "wait", Zvec_HseInfo::kSlots};
constexpr HseSide kWakes{Zvec_HseInfo::kWake, "wake", 1};

// A count equal to the limit passes, so one wake is accepted and two are refused.
cl_int checkLinkCount(const char* signature, const HseSide& side, rt_size count) {
  if (count <= side.limit) return CL_SUCCESS;
  return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: to %s num_semaphore(%zu) > %u is not supported \n", signature,
                side.verb, count, side.limit);
}

// The id is logged before the slot is tested, so a link beyond the limit shows up in the log but
// is not written. This keeps the writes inside the arrays for fillKernelLinks, which checks its
// count only at the end.
void fillSlot(const char* command, const HseSide& side, rt_uint slot, rt_uint vid, Zvec_HseInfo& info) {
  RT_INFO("HSE RT2ENG: %s.%sInfo->%sID[%u] = %u\n", command, side.verb, side.verb, slot, vid);
  if (slot >= side.limit) return;
  info.ids[slot] = vid;
  // flags3 keeps the 0 that every record is made with.
  info.flags1[slot] = info.flags2[slot] = 1;
  info.directions[slot] = side.direction;
}

cl_int fillCopyLinks(const char* signature, const HseSide& side, const std::vector<rtVidInfo>& links,
                     Zvec_HseInfo& info) {
  // In a copy each link takes a slot, so the count is known and checked before anything is
  // written.
  if (const cl_int err = checkLinkCount(signature, side, links.size())) return err;
  for (rt_uint slot = 0; slot < links.size(); ++slot) fillSlot("GlsuCmdInfo", side, slot, links[slot].vid, info);
  return CL_SUCCESS;
}

// Puts the id into every argument table that is still alive. Locking holds the table during the
// write; one that has gone back to its pool yields null and is passed over.
void writeBack(const rtVidInfo& link) {
  for (const rtArgSlot& slot : link.argsPointer) {
    if (const ZvecMem table = slot.table.lock()) rtMemCpy(table->getVA(), slot.offset, &link.vid, sizeof link.vid);
  }
  RT_INFO("HSE RT2ENG: writeBack kernel arg hse(%u) to argsPointer.size(%zu) \n", link.vid, link.argsPointer.size());
}

// A link whose id goes into the kernel's arguments takes no slot, so the limit applies only to the
// others. Three wakes, two of them written back, use one slot and pass.
cl_int fillKernelLinks(const char* signature, const HseSide& side, const std::vector<rtVidInfo>& links,
                       Zvec_HseInfo& info) {
  rt_uint slots = 0;
  for (const rtVidInfo& link : links) {
    if (side.direction == Zvec_HseInfo::kWait && !link.ready) {
      RT_ERROR("%s: HSE RT2ENG: the vidInfo(%zu) is not ready \n", signature, link.semaphore);
      return CL_SUCCESS;
    }
    if (link.writeBack) {
      writeBack(link);
    } else {
      // The counter goes on past the limit while fillSlot drops the surplus, so the check after
      // the loop sees the true number.
      fillSlot("ZvecCmdInfo", side, slots++, link.vid, info);
    }
  }
  return checkLinkCount(signature, side, slots);
}

}  // namespace

// The operation's record must have been built by setEngineInfo before this; the task shares it and
// adds nothing else.
rtDmaTask RtGLSU::generateTask(const RtOpBase& op) const {
  auto task = std::make_shared<DmaTaskInfo>();
  task->addDescInfo(op.desc().mainDesc);
  return task;
}

// Keeps the given order, one record for each preload. Private data is read from the argument table
// in L1, so the table has to be copied earlier. A wrong order is logged, and the task is still
// built.
rtDmaTask RtGLSU::generatePreloadTask(std::span<const rtKernelPreloadInfo> preloads) {
  constexpr auto kSignature =
      "static std::shared_ptr<zvec_sys::engine30::DmaTaskInfo> ZVEC::RtGLSU::generatePreloadTask(const "
      "std::vector<std::shared_ptr<rtKernelPreloadInfo>> &)";
  auto task = std::make_shared<DmaTaskInfo>();
  bool argTableSeen = false;
  for (const rtKernelPreloadInfo& preload : preloads) {
    if (preload.type == PreLoadType::kPrivateData && !argTableSeen) {
      RT_ERROR("%s: Copy private mem before copy arg table!!\n", kSignature);
    }
    task->addDescInfo(makePreloadRecord(preload));
    // Updated after the test above, so a table counts only for the entries that follow it.
    argTableSeen |= preload.type == PreLoadType::kArgTable;
  }
  return task;
}

// The rules for copies: a link takes a slot even if its `writeBack` is set. Only the kernel
// versions in RtZVEC act on that flag.
cl_int RtGLSU::fillHSEWaitInfo(const std::vector<rtVidInfo>& links, Zvec_HseInfo& info) {
  constexpr auto kSignature =
      "static cl_int ZVEC::RtGLSU::fillHSEWaitInfo(const std::vector<rtVidInfo> &, std::shared_ptr<rtBatchHseInfo>)";
  return fillCopyLinks(kSignature, kWaits, links, info);
}

cl_int RtGLSU::fillHSEWakeInfo(const std::vector<rtVidInfo>& links, Zvec_HseInfo& info) {
  constexpr auto kSignature =
      "static cl_int ZVEC::RtGLSU::fillHSEWakeInfo(const std::vector<rtVidInfo> &, std::shared_ptr<rtBatchHseInfo>)";
  return fillCopyLinks(kSignature, kWakes, links, info);
}

// The same info is filled here by the rules for kernels, where ids can also go into argument
// tables.
cl_int RtZVEC::fillHSEWaitInfo(const std::vector<rtVidInfo>& links, Zvec_HseInfo& info) {
  constexpr auto kSignature =
      "static cl_int ZVEC::RtZVEC::fillHSEWaitInfo(const std::vector<rtVidInfo> &, std::shared_ptr<rtBatchHseInfo>)";
  return fillKernelLinks(kSignature, kWaits, links, info);
}

cl_int RtZVEC::fillHSEWakeInfo(const std::vector<rtVidInfo>& links, Zvec_HseInfo& info) {
  constexpr auto kSignature =
      "static cl_int ZVEC::RtZVEC::fillHSEWakeInfo(const std::vector<rtVidInfo> &, std::shared_ptr<rtBatchHseInfo>)";
  return fillKernelLinks(kSignature, kWakes, links, info);
}

}  // namespace ZVEC
