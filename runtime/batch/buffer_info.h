#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch/batch_args.h"
#include "batch/modify_info.h"
#include "core/device.h"
#include "ops/devices.h"

class rtMemManager;
struct SubCmdInfo;

// A piece of DRAM that a batch's work touches: a buffer that is no sub-buffer, or the code of a kernel.
struct rtBufferInfo {
  enum class Kind : rt_uint {
    kInputOutput,  // becomes an argument of the batch
    kPlain,
    kMallocOnly,  // its contents are not worth saving in a batch binary
  };
  static constexpr rt_uint kShortAddressBits = 32;
  static constexpr rt_uint kLongAddressBits = 64;

  ZvecMem memory;
  std::string name;
  Kind kind;
  rt_uint addrBits;     // of the narrowest place that holds its address
  rt_size copyEnd = 0;  // how far into it the batch's copies reach
};

// Every memory of a recorded batch, and what it takes to run the batch with other buffers, values and TCM placements.
// It is filled during finalisation, in the order of the three groups of operations below; afterwards the batch's
// tables and engine records always describe whoever patched them last. The batch's mutex guards it.
class rtBatchBufferInfo final : public rtMemSlotRegistry {
 public:
  explicit rtBatchBufferInfo(const rtMemManager& memManager) : mMemManager(memManager) {}

  // Describing the batch.

  void reserveBuffers(rt_size count) { mBufferInfoList.reserve(count); }
  void addBuffer(rtBufferInfo buffer) { mBufferInfoList.push_back(std::move(buffer)); }
  // In the order of the batch's list of rtTcmInfo.
  void addTcmBuffer(const ZvecMem& memory, rtTcmInfo::TcmType type);
  void addArgument(rtArgumentInfo argument) { mArgumentInfoList.push_back(std::move(argument)); }

  // A zeroed block of a pool, which stays with the batch; null for size 0. When the pool cannot grow, the result is its
  // CL_OUT_OF_..._RING_BUFFER_RESOURCES_QBX.
  cl_int acquireDataBuffer(ZvecMem& out, rtMemPoolType type, rt_size size);

  // Notes that the four bytes at `offset` in `table` hold the address of `memory`, or one half of its long address.
  void savePtnReplaceAddr(const ZvecMem& memory, const ZvecMem& table, rt_size offset);
  void savePtnReplaceHighAddr(const ZvecMem& memory, const ZvecMem& table, rt_size offset, bool high);

  // Collecting the places to patch.

  // Declares the batch's arguments: the input/output buffers in the order they were added, then the values.
  rtBatchArgInfos setupModifyInfo();
  // Offers a memory reference of an engine record. It is kept if that memory can be replaced.
  void updateModifyInfo(const std::string& name, ZvecMem& slot, bool subMemoryAllowed) override;

  // Patching. What is not given goes back to what the batch was finalised with. Both return whether anything changed.

  bool updateTcm(const rtTcmMemories& memories);
  bool updateArg(const rtBatchArgValues& values);

  // Whether a buffer among `values` is not the one that the batch was finalised with.
  bool replacesBuffer(const rtBatchArgValues& values) const;
  // CL_INVALID_COPY_RANGE_QBX when a buffer among `values` is missing or too short for the batch's copies.
  cl_int checkCopyRanges(const rtBatchArgValues& values) const;

  // Registers the memories, as they are patched now, with a subcommand. The subcommand gets copies of the argument
  // tables, and the engine records refer to these until eraseDupDataBuffer().
  cl_int updateSubCmd(SubCmdInfo& info);
  // Adds what only the encoder of a batch binary needs: where in those copies the values and addresses lie.
  void registerArguments(SubCmdInfo& info) const;
  void eraseDupDataBuffer();

 private:
  struct AddressSlot {
    ZvecMem table;
    rt_size tableOffset;
    ZvecMem target;  // never a window
    rt_size targetOffset;
    bool high;
    bool shortAddress;  // the slot holds the whole address
  };

  struct BufferArgument {
    rtBatchModifyInfo modifyInfo;
    rt_size copyEnd;
  };

  struct TcmBuffer {
    rtBatchModifyInfo modifyInfo;
    rtTcmInfo::TcmType type;
  };

  cl_int acquire(ZvecMem& out, rtMemPoolType type, rt_size size) const;
  const AddressSlot& saveSlot(const ZvecMem& memory, const ZvecMem& table, rt_size offset, bool high,
                              bool shortAddress);

  void declareBuffers(rtBatchArgInfos& declarations);
  void indexModifyInfo();
  void recordAddressSlots();
  rtBatchModifyInfo* findModifyInfo(const std::string& name, const ZvecMem& memory) const;
  rtBatchModifyInfo* modifyInfoOf(const zvec_sys::memory::Memory* memory) const;

  bool applyArgument(rt_uint id, const rtBatchArgData& data);
  bool restoreArgument(rt_uint id);
  const ZvecMem& appliedMemory(const ZvecMem& memory) const;
  void registerBuffers(SubCmdInfo& info) const;
  void registerTcm(SubCmdInfo& info) const;
  cl_int registerDataBuffers(SubCmdInfo& info);

  const rtMemManager& mMemManager;

  std::vector<rtBufferInfo> mBufferInfoList;
  std::vector<ZvecMem> mConstPools;
  std::vector<AddressSlot> mAddressSlots;

  std::vector<rtBatchModifyInfo> mDataBufferModifyInfoList;  // the argument tables
  std::vector<BufferArgument> mArgModifyInfoList;            // by argument id
  std::vector<rtArgumentInfo> mArgumentInfoList;             // by argument id, less the number of buffer arguments
  std::vector<TcmBuffer> mTcmModifyInfoList;
  struct IndexEntry {
    const zvec_sys::memory::Memory* memory;
    rt_size order;  // of entry: of two entries for one memory, the first entered is the one found
    rtBatchModifyInfo* entry;
  };
  std::vector<IndexEntry> mModifyInfoByMemory;  // sorted by memory, then by order

  std::vector<rt_uint> mAppliedArgs;  // the ids that the last updateArg was given
};
