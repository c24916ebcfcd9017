/*
 * Lays out the TCM of one batch group from offset 0 upwards and hands the instances the memories
 * they got. setupTcm() first has checkVlmContext() accept the group, then lets a TcmPlacer go over
 * the instances twice, and last writes the context ID and the used size into each instance. Space
 * is taken in allocTcm() alone; mUsed, mPlacements and mShared carry its state from call to call,
 * so the order of the calls decides the addresses.
 */
#include "batchgroup/tcm_placement.h"

#include <algorithm>
#include <map>

#include "batchgroup/vlm_context.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "memory/mem_manager.h"

namespace {

using zvec_common::Hex;
using zvec_sys::memory::TcmMemory;
using TcmType = rtTcmInfo::TcmType;

const char* nameOf(TcmType type) { return type == TcmType::kShared ? "shared" : "normal"; }

uintptr_t addressOf(const rtBatchInstance& instance) { return reinterpret_cast<uintptr_t>(&instance); }

// One stretch of TCM, kept for sharing and for the log. `name` is a view of the string passed to
// allocTcm(), which has to outlive the placer.
struct rtTcmAllocInfo {
  std::string_view name;
  rt_size begin;
  TcmType type;
  ZvecMem memory;
  rtBatchInstance::List instances;  // the one it was made for, then those that share it

  std::string getTcmInfoString() const {
    std::string users;
    for (const rtBatchInstance* user : instances) users += concat(users.empty() ? "" : ", ", Hex{addressOf(*user)});
    // EndOffset is exclusive: a buffer of 0x80 bytes at 0x100 ends at 0x180.
    return concat("    BeginOffset=0x", Hex{begin}, ", EndOffset=0x", Hex{begin + memory->getSize()},
                  ", Size=", memory->getSize(), ", BufferType=", nameOf(type), ", BufferName=", name,
                  ", InstanceList=(", users, ")");
  }
};

// Whether an earlier memory can be kept: it must have the same size, already rounded up, and the
// same physical address. Null gives false before the cast, which is unchecked and needs a
// TcmMemory.
bool isAt(const ZvecMem& memory, rt_size offset, rt_size size) {
  return memory && memory->getSize() == size &&
         static_cast<const TcmMemory&>(*memory).getPreFallbackPa() == TcmMemory::localToPhysicalAddr(offset);
}

// A bump allocator over the TCM, for one placement of one group.
class TcmPlacer {
 public:
  TcmPlacer(const rtBatchInstances& instances, const rtMemManager& memManager)
      : mInstances(instances), mMemManager(memManager) {}

  cl_int setupBatchInstanceListTcm() {
    // The outer loop is over the types, so the private buffers of all instances are placed before
    // the first shared one. listing() relies on this order.
    for (const TcmType type : {TcmType::kNormal, TcmType::kShared}) {
      for (const auto& instance : mInstances) {
        if (const cl_int err = setupTcmUpdateInfo(*instance, type)) return err;
      }
    }
    for (const auto& instance : mInstances) {
      // Windows are handed over only after both passes, since each pass can add some for the same
      // instance. operator[] gives an instance without TCM arguments an empty set.
      if (!instance->isCreateFromBatch()) instance->setTcmWindows(std::move(mWindows[instance.get()]));
    }
    return CL_SUCCESS;
  }

  rt_size used() const { return mUsed; }

  void printTcmInfo(bool isError) const {
    constexpr auto kSignature =
        "void rtBatchGroup::printTcmInfo(const rt_bool, const rt_size, const rt_size, "
        "std::unordered_map<std::string, std::shared_ptr<rtTcmAllocInfo>> &)";
    if (!rt_logger::isOn(isError ? LogType::kError : LogType::kInfo)) return;
    for (const std::string& line : listing()) {
      if (isError) {
        RT_ERROR("%s: %s\n", kSignature, line.c_str());
      } else {
        RT_INFO("%s\n", line.c_str());
      }
    }
  }

 private:
  cl_int setupTcmUpdateInfo(rtBatchInstance& instance, TcmType type) {
    const cl_int err = placeBatchBuffers(instance, type);
    return err != CL_SUCCESS || instance.isCreateFromBatch() ? err : placeArgumentBuffers(instance, type);
  }

  cl_int placeBatchBuffers(rtBatchInstance& instance, TcmType type) {
    const std::vector<rtTcmInfo>& buffers = instance.batch().tcmInfos();
    for (rt_size position = 0; position < buffers.size(); ++position) {
      if (buffers[position].type != type) continue;
      // The position in tcmInfos() identifies a buffer from one placement to the next: what it got
      // last time goes into allocTcm(), which keeps it if address and size still match.
      const auto earlier = instance.tcmMemories().find(position);
      ZvecMem memory = earlier != instance.tcmMemories().end() ? earlier->second : nullptr;
      if (const cl_int err = allocTcm(instance, buffers[position].name, type, buffers[position].size, memory)) {
        return err;
      }
      instance.updateTcmList(position, memory);
    }
    return CL_SUCCESS;
  }

  // A batch from a binary may be given TCM buffers, or parts of them, in place of DRAM.
  cl_int placeArgumentBuffers(const rtBatchInstance& instance, TcmType type) {
    // Arguments that are parts of the same whole buffer get one place: the first allocates it, the
    // later ones find it here. The map covers one instance and one type, so sharing between
    // instances is left to mShared.
    std::map<const rtBufferBase*, ZvecMem> placed;
    for (const auto& [id, data] : instance.arguments()) {
      rtBufferBase* whole = wholeTcmBufferOf(data);
      // The sharing of the whole buffer picks the pass, so an argument is handled in just one of
      // the two.
      if (whole == nullptr || whole->isSharedByBatch() != (type == TcmType::kShared)) continue;
      if (whole->name().empty()) return CL_INVALID_VALUE;
      ZvecMem& memory = placed[whole];
      if (!memory) {
        if (const cl_int err = allocTcm(instance, whole->name(), type, whole->size(), memory)) return err;
      }
      mWindows[&instance][data.buffer] =
          mMemManager.subMemAlloc(memory, data.buffer->origin(), static_cast<rt_uint>(data.buffer->size()), "");
    }
    return CL_SUCCESS;
  }

  // `memory` comes in as the buffer's earlier place, or null, and is replaced if the buffer has moved.
  cl_int allocTcm(const rtBatchInstance& instance, const std::string& name, TcmType type, rt_size wanted,
                  ZvecMem& memory) {
    if (type == TcmType::kShared) {
      if (const auto found = mShared.find(name); found != mShared.end()) {
        return share(mPlacements[found->second], instance, wanted, memory);
      }
    }
    // Rounding the sizes keeps mUsed, and so the next start, a multiple of the alignment. Were
    // that 64, a request of 100 bytes at offset 0 would take 128, and the next buffer would begin
    // at 128.
    const Checked size = Checked(wanted).alignedUp(TcmMemory::defaultMemAlign);
    if (!(size + mUsed).fitsIn(TcmMemory::maxSize)) {
      return refuse(CL_OUT_OF_RESOURCES,
                    "%s: Batch Group TCM alloc(name = %s, instance = %lu, size = %zu, type = %s) fail, not enough "
                    "space!\n",
                    kAllocSignature, name.c_str(), addressOf(instance), size.value(), nameOf(type));
    }
    const auto begin = static_cast<rt_uint>(mUsed);
    if (!isAt(memory, begin, size.value())) {
      memory = mMemManager.tcmAlloc(begin, static_cast<rt_uint>(size.value()), name);
    }
    // The index is read before push_back, so it is that of the entry added next. It stays good
    // when the vector grows, where a pointer to the entry would not.
    if (type == TcmType::kShared) mShared.emplace(name, mPlacements.size());
    mPlacements.push_back({name, begin, type, memory, {&instance}});
    mUsed += size.value();
    RT_INFO("Batch Group TCM alloc(name = %s, instance = %lu, size = %zu, type = %s, addr = 0x%08x)\n", name.c_str(),
            addressOf(instance), size.value(), nameOf(type), begin);
    return CL_SUCCESS;
  }

  static cl_int share(rtTcmAllocInfo& placement, const rtBatchInstance& instance, rt_size wanted, ZvecMem& memory) {
    // The first user fixes the size, rounded up, and the place never grows. With an alignment of
    // 64, a first request of 100 bytes lets later users ask for up to 128.
    if (wanted > placement.memory->getSize()) {
      return refuse(CL_INVALID_VALUE, "%s: Shared TCM buffer(%s) needs %zu bytes, but was placed with %zu.\n",
                    kAllocSignature, placement.memory->getName().c_str(), wanted, placement.memory->getSize());
    }
    placement.instances.push_back(&instance);
    memory = placement.memory;
    return CL_SUCCESS;
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> lines = {"Batch Group Update TCM information:",
                                      concat("  Used TCM size = ", mUsed, ", Total TCM size = ", TcmMemory::maxSize),
                                      "  TCM buffer list:"};
    // The private placements come first, in the order of the instances.
    auto placement = mPlacements.begin();
    for (const auto& instance : mInstances) {
      lines.push_back(concat("  Batch instance (", instance.get(), "):"));
      // `placement` is not reset between instances: it moves on while the entries belong to this
      // one, and an instance without private buffers gets a heading alone. After a failed
      // placement the entries just run out early.
      for (; placement != mPlacements.end() && placement->type == TcmType::kNormal; ++placement) {
        if (placement->instances.front() != instance.get()) break;
        lines.push_back(placement->getTcmInfoString());
      }
    }
    lines.insert(lines.end(), {"  TCM buffer list end", "  Shared TCM buffer list:"});
    for (; placement != mPlacements.end(); ++placement) lines.push_back(placement->getTcmInfoString());
    lines.emplace_back("  Shared TCM buffer list end");
    return lines;
  }

  static constexpr auto kAllocSignature =
      "cl_int rtBatchInstance::allocTcm(const rtTcmInfo::TcmType, const rt_size, const rtTcmInfo &, rt_bool &, "
      "std::map<rt_size, ZvecMem> &, const rt_size, rt_size &, const rt_size, "
      "std::unordered_map<std::string, std::shared_ptr<rtTcmAllocInfo>> &)";

  const rtBatchInstances& mInstances;
  const rtMemManager& mMemManager;
  rt_size mUsed = 0;
  std::vector<rtTcmAllocInfo> mPlacements;      // by ascending address
  std::map<std::string_view, rt_size> mShared;  // positions in mPlacements
  std::map<const rtBatchInstance*, rtTcmWindows> mWindows;
};

}  // namespace

cl_int setupTcm(const rtBatchInstances& instances, const rtMemManager& memManager, bool directEnqueue) {
  if (const cl_int err = checkVlmContext(instances, directEnqueue)) return err;

  TcmPlacer placer(instances, memManager);
  const cl_int err = placer.setupBatchInstanceListTcm();
  // The layout is printed on failure too, then as errors, and shows what had been placed before
  // the refusal.
  placer.printTcmInfo(/*isError=*/err != CL_SUCCESS);
  if (err != CL_SUCCESS) return err;

  for (const auto& instance : instances) {
    instance->setVlmContextID(vlmContextIdOf(instances));
    // used() is the total of the whole group, so the instances all get the same size and, above
    // warnSize, each of them logs the warning.
    instance->setVlmUsedSize(placer.used());
    if (placer.used() <= TcmMemory::warnSize) continue;
    RT_WARNING("TCM used size(instance = %p, size = %zu) greater than %zu may cause performance drop!\n",
               instance.get(), placer.used(), TcmMemory::warnSize);
  }
  return CL_SUCCESS;
}
