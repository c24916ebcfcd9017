#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/device.h"
#include "zvec_sys/memory.h"

class rtBufferBase;
class Session;

// A context's gateway to device memory. Every refusal of the engine is thrown as CL_OUT_OF_RESOURCES and leaves nothing
// behind, so no operation returns null. Any thread may call it, as long as the context that owns the session lives.
class rtMemManager {
 public:
  // DRAM is allocated in multiples of this, up to kMaxAllocSize.
  static constexpr rt_uint kAllocGranule = 16;
  static constexpr rt_uint kMaxAllocSize = UINT32_MAX / kAllocGranule * kAllocGranule;

  // Creates the context's two pools and registers them with the device.
  rtMemManager(Session* session, std::shared_ptr<rtDevice> device);
  rtMemManager(const rtMemManager&) = delete;
  rtMemManager& operator=(const rtMemManager&) = delete;
  ~rtMemManager();

  Session& session() const { return *mSession; }
  const rtDevice::MemPool& getMemPool(rtMemPoolType type) const { return mPools.at(type); }

  // DRAM whose first `size` bytes are `initData` when that is not null; the rest is zero.
  ZvecMem memAlloc(rt_uint size, const std::string& name, rt_uint align, zvec_sys::memory::MemProperty property,
                   const void* initData = nullptr) const;
  // The command buffer at position `index` of a subcommand.
  ZvecMem cmdBufAlloc(rt_uint size, const std::string& name, rt_uint index) const;

  // On-chip memory at a place that the caller has chosen, counted from the start of that memory.
  ZvecMem tcmAlloc(rt_uint address, rt_uint size, const std::string& name) const;
  ZvecMem l1Alloc(rt_uint address, rt_uint size, const std::string& name) const;
  ZvecMem itcmAlloc(rt_uint address, rt_uint size) const;

  // A window of `parent`.
  ZvecMem subMemAlloc(const ZvecMem& parent, rt_uint offset, rt_uint size, const std::string& name) const;

  static void memFlush(const ZvecMem& memory);
  static void memInvalidate(const ZvecMem& memory);

  // Copies into and out of a DRAM buffer, under its rtHostPtrLock; the caller has checked the range. `sync` brings in
  // the bytes of the buffer's host pointer first, as a copy out always does, and `flush` writes them back afterwards.
  // A null argument is logged and nothing is copied.
  static void CpuCopy(const std::shared_ptr<rtBufferBase>& buffer, const void* src, rt_size dstOffset,
                      rt_size srcOffset, rt_size size, bool flush, bool sync);
  static void CpuCopy(void* dst, const std::shared_ptr<rtBufferBase>& buffer, rt_size dstOffset, rt_size srcOffset,
                      rt_size size);

 private:
  rtDevice::MemPool createMemPool(rtMemPoolType type, const std::string& name) const;

  const std::shared_ptr<rtDevice> mDevice;
  Session* const mSession;
  const std::map<rtMemPoolType, rtDevice::MemPool> mPools;
};
