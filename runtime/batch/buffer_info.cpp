// The finalisation half of rtBatchBufferInfo; repatch.cpp has the other.
#include "batch/buffer_info.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "core/error.h"
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/mem_manager.h"

namespace {

constexpr rt_size kDataBufferAlign = 256;
constexpr rt_uint kNoAlignment = 1;

}  // namespace

// The id is the place in the list, read before the entry is added, so the first buffer gets 0.
void rtBatchBufferInfo::addTcmBuffer(const ZvecMem& memory, rtTcmInfo::TcmType type) {
  mTcmModifyInfoList.push_back({{"tcmModifyInfoList", static_cast<rt_uint>(mTcmModifyInfoList.size()), memory}, type});
}

// A pool that cannot deliver gives a null memory, which becomes the error code that belongs to
// that pool.
cl_int rtBatchBufferInfo::acquire(ZvecMem& out, rtMemPoolType type, rt_size size) const {
  out = mMemManager.getMemPool(type)->acquire(size, kDataBufferAlign, "system:pooled_mem");
  if (out) return CL_SUCCESS;
  return type == rtMemPoolType::kConstPool ? CL_OUT_OF_CPOOL_RING_BUFFER_RESOURCES_QBX
                                           : CL_OUT_OF_ARGTBL_RING_BUFFER_RESOURCES_QBX;
}

// A size of 0 succeeds with a null memory, so callers must be ready for that. Blocks of the
// constant pool are merely kept alive with the batch, while the others are argument tables and
// enter a modify list, where address slots and engine records can find them.
cl_int rtBatchBufferInfo::acquireDataBuffer(ZvecMem& out, rtMemPoolType type, rt_size size) {
  out = nullptr;
  if (size == 0) return CL_SUCCESS;
  if (const cl_int err = acquire(out, type, size)) return err;
  std::memset(out->getVA(), 0, size);  // a pool may hand back what its last user left

  if (type == rtMemPoolType::kConstPool) {
    mConstPools.push_back(out);
  } else {
    mDataBufferModifyInfoList.emplace_back("dataBufferModifyInfoList", mDataBufferModifyInfoList.size(), out);
  }
  return CL_SUCCESS;
}

// Tables are written one after the other, so the slots of each lie together.
const rtBatchBufferInfo::AddressSlot& rtBatchBufferInfo::saveSlot(const ZvecMem& memory, const ZvecMem& table,
                                                                  rt_size offset, bool high, bool shortAddress) {
  // Serves the log alone: one line when a new table begins, not one for each slot.
  if (mAddressSlots.empty() || mAddressSlots.back().table != table) {
    RT_INFO("[PTN] arg_tbl_db_ptr:%p\n", table->getVA());
  }
  // A window is replaced by its parent plus an offset, because the lists to be patched hold whole
  // buffers. A window at offset 0x100 is stored as its parent with targetOffset 0x100, so a
  // replacement of the parent moves the window along.
  const ZvecMem& target = memory->getParent() ? memory->getParent() : memory;
  mAddressSlots.push_back({table, offset, target, memory->getOffset(), high, shortAddress});
  // The reference lasts only until the next slot is added, as the vector may then move its
  // entries.
  return mAddressSlots.back();
}

// The slot is marked as holding the whole address, from which declareBuffers() concludes that the
// target must stay within 32 bits.
void rtBatchBufferInfo::savePtnReplaceAddr(const ZvecMem& memory, const ZvecMem& table, rt_size offset) {
  const AddressSlot& slot = saveSlot(memory, table, offset, false, true);
  RT_INFO("[PTN] replace buffer: addr=0x%08lx, offset=%zu, size=%zu, argTblOffset=0x%zx\n", slot.target->getPA(),
          slot.targetOffset, slot.target->getSize(), offset);
}

// Covers one half, so a long address takes two calls, one for each value of high. Such slots put
// no limit on where the buffer may lie.
void rtBatchBufferInfo::savePtnReplaceHighAddr(const ZvecMem& memory, const ZvecMem& table, rt_size offset, bool high) {
  const AddressSlot& slot = saveSlot(memory, table, offset, high, false);
  RT_INFO("[PTN] replace buffer %s part: addr=0x%08lx, offset=%zu, size=%zu, argTblOffset=0x%zx\n",
          high ? "high" : "low", slot.target->getPA(), slot.targetOffset, slot.target->getSize(), offset);
}

// Buffers take the first ids and values follow: two input/output buffers and three values get 0 to
// 1 and 2 to 4. declareBuffers() must finish its list before indexModifyInfo() points into it, and
// recordAddressSlots() needs that index.
rtBatchArgInfos rtBatchBufferInfo::setupModifyInfo() {
  rtBatchArgInfos declarations;
  declareBuffers(declarations);
  for (const rtArgumentInfo& argument : mArgumentInfoList) {
    // The new id is larger than those already present, so the end is the right hint.
    declarations.emplace_hint(
        declarations.end(), declarations.size(),
        rtBatchArgInfo{joinText({argument.commandPrefix, argument.argName}), argument.defaultValue.size(),
                       CL_BATCH_ARG_VALUE_QBX, CL_BATCH_ARG_BITS_UNSPECIFIED_QBX, 0});
  }
  indexModifyInfo();
  recordAddressSlots();
  return declarations;
}

void rtBatchBufferInfo::declareBuffers(rtBatchArgInfos& declarations) {
  std::vector<const zvec_sys::memory::Memory*> shortAddressed;
  shortAddressed.reserve(mAddressSlots.size());
  for (const AddressSlot& slot : mAddressSlots) {
    if (slot.shortAddress) shortAddressed.push_back(slot.target.get());
  }
  // Sorted for the binary search below. A buffer named by several slots appears several times,
  // which does no harm there.
  std::sort(shortAddressed.begin(), shortAddressed.end());
  mArgModifyInfoList.reserve(std::count_if(mBufferInfoList.begin(), mBufferInfoList.end(), [](const auto& buffer) {
    return buffer.kind == rtBufferInfo::Kind::kInputOutput;
  }));

  for (rtBufferInfo& buffer : mBufferInfoList) {
    // One short slot is enough to narrow a buffer, even if other slots hold its long address.
    // Plain buffers are narrowed as well, before the loop passes over them.
    if (std::binary_search(shortAddressed.begin(), shortAddressed.end(), buffer.memory.get())) {
      buffer.addrBits = rtBufferInfo::kShortAddressBits;
    }
    if (buffer.kind != rtBufferInfo::Kind::kInputOutput) continue;

    // Read before declarations[id] inserts the entry, so ids run from 0 without gaps.
    const auto id = static_cast<rt_uint>(declarations.size());
    // A buffer still at 64 bits is declared without the narrow limit; one lowered to 32 asks
    // callers for a 32-bit address.
    const cl_batch_arg_bit_constraint_qbx bits =
        buffer.addrBits > rtBufferInfo::kShortAddressBits ? CL_BATCH_ARG_BITS_64_QBX : CL_BATCH_ARG_BITS_32_QBX;
    declarations[id] = {buffer.name, buffer.memory->getSize(), CL_BATCH_ARG_BUFFER_QBX, bits, kNoAlignment};
    mArgModifyInfoList.push_back({{"argModifyInfoList", id, buffer.memory}, buffer.copyEnd});
  }
}

// The three lists no longer grow, so their entries may be pointed to.
void rtBatchBufferInfo::indexModifyInfo() {
  mModifyInfoByMemory.reserve(mDataBufferModifyInfoList.size() + mArgModifyInfoList.size() + mTcmModifyInfoList.size());
  const auto enter = [&](rtBatchModifyInfo& entry) {
    // The number of entries so far serves as the order, so argument tables come before buffer
    // arguments, and these before TCM, when two entries share a memory.
    mModifyInfoByMemory.push_back({entry.memory().get(), mModifyInfoByMemory.size(), &entry});
  };
  for (rtBatchModifyInfo& table : mDataBufferModifyInfoList) enter(table);
  for (BufferArgument& argument : mArgModifyInfoList) enter(argument.modifyInfo);
  for (TcmBuffer& buffer : mTcmModifyInfoList) enter(buffer.modifyInfo);
  // The order breaks ties, which makes the result definite although std::sort is not stable.
  std::sort(mModifyInfoByMemory.begin(), mModifyInfoByMemory.end(),
            [](const auto& a, const auto& b) { return std::tie(a.memory, a.order) < std::tie(b.memory, b.order); });
}

// The search compares memories only, so it stops at the first entry for a memory, the one with the
// lowest order.
rtBatchModifyInfo* rtBatchBufferInfo::modifyInfoOf(const zvec_sys::memory::Memory* memory) const {
  const auto found = std::lower_bound(mModifyInfoByMemory.begin(), mModifyInfoByMemory.end(), memory,
                                      [](const auto& entry, const auto* key) { return entry.memory < key; });
  return found != mModifyInfoByMemory.end() && found->memory == memory ? found->entry : nullptr;
}

void rtBatchBufferInfo::recordAddressSlots() {
  for (const AddressSlot& slot : mAddressSlots) {
    std::string name;
    // The text is built only when it will be logged, since there may be many slots. Otherwise the
    // sites are stored with an empty name.
    if (rt_logger::isOn(LogType::kInfo)) {
      name = concat("zvecBufferInfo.arg_tbl_db_addr_info[", reinterpret_cast<uintptr_t>(slot.table.get()), "][",
                    slot.tableOffset, slot.high ? "](high)" : "]");
    }
    // A slot whose target is in none of the three lists, such as a plain buffer, is dropped, and
    // the address written in its table stays as it is.
    if (rtBatchModifyInfo* entry = findModifyInfo(name, slot.target)) {
      entry->addSite({std::move(name), slot.table, slot.tableOffset, slot.targetOffset, slot.high});
    }
  }
}

void rtBatchBufferInfo::updateModifyInfo(const std::string& name, ZvecMem& slot, bool subMemoryAllowed) {
  constexpr auto kSignature = "rt_bool rtBatchModifyInfo::update(const std::string &, ZvecMem &, const rt_bool)";
  // The message does not end the call; the reference is still looked up.
  if (slot && slot->getParent() && !subMemoryAllowed) {
    RT_ERROR("%s: desc element should not be sub memory\n", kSignature);
  }
  if (rtBatchModifyInfo* entry = findModifyInfo(name, slot)) entry->addSlot(name, slot);
}

// Null is an ordinary result here: it means that the memory cannot be replaced, so there is
// nothing to patch.
rtBatchModifyInfo* rtBatchBufferInfo::findModifyInfo(const std::string& name, const ZvecMem& memory) const {
  if (rtBatchModifyInfo* entry = modifyInfoOf(memory.get())) return entry;
  RT_INFO("Modify Info: %s is not at any modifyInfoList\n", name.c_str());
  return nullptr;
}
