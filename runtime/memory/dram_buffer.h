#pragma once

#include <optional>
#include <vector>

#include "memory/buffer_base.h"

// A buffer in DRAM. It obtains its device memory on first use, and then keeps it; after a failure the next use tries
// again.
class rtDRAMBuffer final : public rtBufferBase {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_MEM};

  explicit rtDRAMBuffer(Description description) : rtBufferBase(std::move(description)) {}
  // A buffer for the run-time's own data, such as kernel code. It has no context, so its owner must keep the context
  // of `memManager` alive while it is used. Throws CL_OUT_OF_RESOURCES for a size that no memory can have.
  rtDRAMBuffer(std::shared_ptr<rtMemManager> memManager, rt_size size, std::string name);

  bool isFdUsed() const { return hasProperty(CL_IMPORT_DMA_BUF_QBX | CL_IMPORT_AHARDWARE_BUF_QBX); }
  bool isHostCopyUsed() const { return hasProperty(CL_MEM_COPY_HOST_PTR); }

  // Takes a `host_ptr` of creation that is not null, as the flags say and before the buffer is shared. Throws
  // CL_INVALID_HOST_PTR for a negative file descriptor.
  void adoptHostPtr(void* hostPtr);

  ZvecMem getDeviceMem(const rtBatch*) override { return allocDevMem(); }
  bool isHighAddr() override { return allocDevMem()->isHighAddr(); }

  void* getVA(const rtBatch* = nullptr) override { return allocDevMem()->getVA(); }
  void* getHostPtr() const override;
  void* map() override;
  void unmap() override;
  cl_uint getMapCount() const override;
  // The memory is coherent, so these only make sure that it exists.
  void flush() override { topLevel().allocDevMem(); }
  void invalidate() override { topLevel().allocDevMem(); }
  void syncToHost() override;
  void syncFromHost() override;

  std::optional<int> getFd() const override;

 private:
  rtDRAMBuffer& topLevel() { return parent() ? static_cast<rtDRAMBuffer&>(*parent()) : *this; }

  void setFd(int fd);
  void setCopyHost(void* hostPtr);
  const ZvecMem& allocDevMem();
  ZvecMem importMem(int fd) const;
  ZvecMem allocPlainMem();
  zvec_sys::memory::MemProperty getDrvFlag() const;

  // Of a top-level buffer; fixed at creation.
  void* mHostPtr = nullptr;
  std::optional<int> mFd;

  // Guarded by mMutex.
  ZvecMem mDeviceMem;                  // set once
  std::vector<rt_uchar> mInitialData;  // until the device memory holds it
  cl_uint mMapCount = 0;
};
