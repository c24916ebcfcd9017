// The argument tables and constant pools of a batch's launches, as they lie in DRAM until they are preloaded.
#pragma once

#include <map>
#include <utility>

#include "core/helpers.h"
#include "zvec_sys/memory.h"

class KernelInfoBase;
class rtBatch;
class rtBatchBufferInfo;
class rtBatchNDRangeCmd;
struct rtGraphDump;
struct RtOptKernelCmd;

// Launches with equal keys share a constant pool. The size tells apart the two toolchains' forms of equal constants.
using rtConstPoolKey = std::pair<rtHash, rt_uint>;
rtConstPoolKey constPoolKeyOf(const KernelInfoBase& info);

struct ArgTable {
  // The part of the table that is copied into the private memory of every lane.
  struct PrivateData {
    rt_size size = 0;  // in the private memory, for all lanes together
    rt_size sourceOffset = 0;
    rt_size destinationOffset = 0;
  };

  // Each is null when it would be empty.
  ZvecMem table;
  ZvecMem constPool;
  PrivateData privateData;
};

// Serves one finalisation, with the batch mutex held. The memory that it takes, and the places in it that can be
// patched, go to `bufferInfo`.
class rtArgTableBuilder {
 public:
  // `dump` is null unless the kernels' arguments are being dumped.
  rtArgTableBuilder(const rtBatch& batch, rtBatchBufferInfo& bufferInfo, rtGraphDump* dump)
      : mBatch(batch), mBufferInfo(bufferInfo), mDump(dump) {}

  // CL_INVALID_KERNEL_ARGS when the layout that the kernel's binary gives does not hold its arguments.
  cl_int build(const rtBatchNDRangeCmd& launch, const RtOptKernelCmd& optCmd, ArgTable& result);

 private:
  class Writer;

  cl_int setupConstantPool(const KernelInfoBase& info, ZvecMem& memory);

  const rtBatch& mBatch;
  rtBatchBufferInfo& mBufferInfo;
  rtGraphDump* const mDump;
  std::map<rtConstPoolKey, ZvecMem> mConstPools;
};
