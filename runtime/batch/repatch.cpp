// The half of rtBatchBufferInfo that prepares one use of the finalised batch.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "batch/buffer_info.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "zvec_sys/subcmd_info.h"

namespace {

constexpr rt_uint kMemAttr = 1;
constexpr rt_uint kSlotBits = 32;

// Any kind other than the two named goes to the embedded buffers.
std::vector<ZvecMem>& listOf(SubCmdInfo& info, rtBufferInfo::Kind kind) {
  switch (kind) {
    case rtBufferInfo::Kind::kInputOutput: return info.inputOutputBuffers;
    case rtBufferInfo::Kind::kMallocOnly: return info.allocateOnlyBuffers;
    default: return info.embeddedBuffers;
  }
}

ZvecMem memoryOf(const rtBatchArgData& data) { return data.buffer ? data.buffer->getDeviceMem(nullptr) : nullptr; }

// Adds to the list and to the memory table together, so that neither has a memory the other lacks.
void addMemory(SubCmdInfo& info, std::vector<ZvecMem>& list, const ZvecMem& memory, rt_uint addrBits) {
  list.push_back(memory);
  info.addMemInfo(memory, addrBits, kMemAttr);
}

}  // namespace

// Entries are matched by their position in the list. One without a placement goes back to its own
// memory, so nothing from an earlier use remains.
bool rtBatchBufferInfo::updateTcm(const rtTcmMemories& memories) {
  bool changed = false;
  for (rt_size i = 0; i < mTcmModifyInfoList.size(); ++i) {
    rtBatchModifyInfo& entry = mTcmModifyInfoList[i].modifyInfo;
    const auto placed = memories.find(i);
    // The operator does not short-circuit, so each entry is applied even after a change was found.
    changed |= entry.apply(placed != memories.end() ? placed->second : entry.memory(), "update");
  }
  return changed;
}

// An id is noted before it is applied, so that a failure on the way leaves nothing that the next call would not undo.
bool rtBatchBufferInfo::updateArg(const rtBatchArgValues& values) {
  // If the last call set ids 0 and 2 and this one sets 2 and 3, then 0 is restored and 2 and 3 are
  // applied.
  bool changed = false;
  for (const rt_uint id : mAppliedArgs) {
    if (!values.contains(id)) changed |= restoreArgument(id);
  }
  // Cleared only after the restores, so if one of them throws, the ids are still noted for the
  // next call.
  mAppliedArgs.clear();
  for (const auto& [id, data] : values) {
    mAppliedArgs.push_back(id);
    changed |= applyArgument(id, data);
  }
  return changed;
}

// Ids count the buffer arguments first and the value arguments after them. With three buffer
// arguments, id 4 is entry 1 of the value list; an id past both lists makes `at` throw.
bool rtBatchBufferInfo::applyArgument(rt_uint id, const rtBatchArgData& data) {
  if (id < mArgModifyInfoList.size()) {
    return mArgModifyInfoList[id].modifyInfo.apply(memoryOf(data), "update");
  }
  if (!mArgumentInfoList.at(id - mArgModifyInfoList.size()).apply(data.value)) return false;
  RT_INFO("Modify Info: argumentInfoList[argModifyInfoList[%u].argument_info_index] update user value\n", id);
  return true;
}

// Splits the ids as applyArgument() does, and puts back the batch's own memory or the default
// value.
bool rtBatchBufferInfo::restoreArgument(rt_uint id) {
  if (id < mArgModifyInfoList.size()) {
    rtBatchModifyInfo& entry = mArgModifyInfoList[id].modifyInfo;
    return entry.apply(entry.memory(), "restore");
  }
  rtArgumentInfo& argument = mArgumentInfoList.at(id - mArgModifyInfoList.size());
  if (!argument.apply(argument.defaultValue)) return false;
  RT_INFO("Modify Info: argumentInfoList[argModifyInfoList[%u].argument_info_index] restore default value\n", id);
  return true;
}

// Compares with the batch's own memory, not with what was applied last. A null buffer therefore
// counts as a replacement unless the batch has none there either.
bool rtBatchBufferInfo::replacesBuffer(const rtBatchArgValues& values) const {
  return std::any_of(values.begin(), values.end(), [&](const auto& value) {
    const auto& [id, data] = value;
    return id < mArgModifyInfoList.size() && memoryOf(data) != mArgModifyInfoList[id].modifyInfo.memory();
  });
}

// The engine checks its ranges too, but against the device memory, which may be longer than the buffer.
cl_int rtBatchBufferInfo::checkCopyRanges(const rtBatchArgValues& values) const {
  constexpr auto kSignature = "cl_int rtBatchBufferInfo::checkCopyRanges(const rtBatchArgValues &) const";
  for (const auto& [id, data] : values) {
    // Relies on the values coming in ascending order of id: after the first value argument no
    // buffer can follow.
    if (id >= mArgModifyInfoList.size()) break;
    const rt_size size = data.buffer ? data.buffer->size() : 0;
    // A null buffer counts as 0 bytes and passes only if no copy touches it. With copies that end
    // at 4096, a buffer of 4000 bytes is refused.
    if (size < mArgModifyInfoList[id].copyEnd) {
      return refuse(CL_INVALID_COPY_RANGE_QBX,
                    "%s: The buffer of batch arg %u has %zu bytes, but its copies need %zu\n", kSignature, id, size,
                    mArgModifyInfoList[id].copyEnd);
    }
  }
  return CL_SUCCESS;
}

cl_int rtBatchBufferInfo::updateSubCmd(SubCmdInfo& info) {
  // Makes room for each candidate; buffers that are skipped as null or as duplicates leave some of
  // it unused.
  info.memInfos.reserve(mBufferInfoList.size() + mTcmModifyInfoList.size() + mConstPools.size() +
                        mDataBufferModifyInfoList.size());
  registerBuffers(info);
  registerTcm(info);
  return registerDataBuffers(info);
}

// Undoes what registerDataBuffers() applied: the entries refer to the batch's own tables again
// instead of the copies.
void rtBatchBufferInfo::eraseDupDataBuffer() {
  for (rtBatchModifyInfo& table : mDataBufferModifyInfoList) table.apply(table.memory(), "erase");
}

// May return a reference to its own parameter, so the argument must live as long as the result is
// used.
const ZvecMem& rtBatchBufferInfo::appliedMemory(const ZvecMem& memory) const {
  const rtBatchModifyInfo* entry = modifyInfoOf(memory.get());
  return entry != nullptr ? entry->appliedMemory() : memory;
}

void rtBatchBufferInfo::registerBuffers(SubCmdInfo& info) const {
  std::unordered_set<const zvec_sys::memory::Memory*> registered;
  for (const rtBufferInfo& buffer : mBufferInfoList) {
    const ZvecMem& memory = appliedMemory(buffer.memory);
    // An argument may have been set to null, and then there is nothing to register.
    if (!memory) {
      RT_INFO("Modify Info: skip update buffer(NULL buffer) information to subcmd, is NULL(0)\n");
    } else if (!mAppliedArgs.empty() && !registered.insert(memory.get()).second) {  // the batch's own are distinct
      RT_INFO("Modify Info: skip update buffer(%s) information to subcmd, is same buffer\n", memory->getName().c_str());
    } else {
      addMemory(info, listOf(info, buffer.kind), memory, buffer.addrBits);
    }
  }
}

void rtBatchBufferInfo::registerTcm(SubCmdInfo& info) const {
  for (const TcmBuffer& buffer : mTcmModifyInfoList) {
    addMemory(info, buffer.type == rtTcmInfo::TcmType::kShared ? info.sharedTcmBuffers : info.normalTcmBuffers,
              buffer.modifyInfo.appliedMemory(), rtBufferInfo::kShortAddressBits);
  }
}

// The next use of the batch may patch its tables before this one has run, hence the copies.
cl_int rtBatchBufferInfo::registerDataBuffers(SubCmdInfo& info) {
  for (const ZvecMem& pool : mConstPools) addMemory(info, info.pooledBuffers, pool, rtBufferInfo::kLongAddressBits);

  // A failure midway leaves the earlier entries applied to their copies; eraseDupDataBuffer() sets
  // them back.
  for (rtBatchModifyInfo& entry : mDataBufferModifyInfoList) {
    const ZvecMem& table = entry.memory();
    ZvecMem copy;
    if (const cl_int err = acquire(copy, rtMemPoolType::kArgTable, table->getSize())) return err;
    if (copy->getSize() != table->getSize()) return CL_OUT_OF_HOST_MEMORY;
    // Every byte is copied, so the copy needs no zeroing.
    std::memcpy(copy->getVA(), table->getVA(), table->getSize());
    addMemory(info, info.pooledBuffers, copy, rtBufferInfo::kLongAddressBits);
    // From here on, the entry's applied memory is the copy that belongs to this use.
    entry.apply(copy, "update");
  }
  return CL_SUCCESS;
}

// Describes where values and addresses go in the tables. It resolves memories through
// appliedMemory(), so it must run after this use's memories and table copies are applied.
void rtBatchBufferInfo::registerArguments(SubCmdInfo& info) const {
  for (const rtArgumentInfo& argument : mArgumentInfoList) {
    // The index ties the copies below to this argument; one value may be copied to several places.
    const rt_size index = info.addArgInfo(argument.commandPrefix, argument.argName, argument.defaultValue.size(),
                                          argument.usedSize, argument.isSigned);
    for (const rtArgumentInfo::Copy& copy : argument.copyList) {
      info.addArgCopyInfo(index, copy.sourceOffset, appliedMemory(argument.memory), copy.tableOffset, copy.size);
    }
  }
  for (const AddressSlot& slot : mAddressSlots) {
    // A slot whose target is null gets no entry.
    if (const ZvecMem& target = appliedMemory(slot.target)) {
      // An address is split over two slots of 32 bits. For 0x120000000 the low slot, with shift 0,
      // takes 0x20000000, and the high slot, with shift 32, takes 1.
      info.addAddrInfo(target, slot.targetOffset, slot.high ? kSlotBits : 0, appliedMemory(slot.table),
                       slot.tableOffset, 0, kSlotBits);
    }
  }
}
