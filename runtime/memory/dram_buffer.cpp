/*
 * Gives DRAM buffers their memory on first use and copies between the host and device sides.
 * Creation only records a host pointer, a file descriptor or a copy of the initial bytes;
 * allocDevMem later turns that into device memory by import, plain allocation or, for a
 * sub-buffer, a window of its parent's memory. Obtaining an address goes through allocDevMem,
 * which locks mMutex, so it must not be done with that mutex held.
 */
#include "memory/dram_buffer.h"

#include "core/error.h"
#include "core/helpers.h"
#include "memory/mem_manager.h"
#include "zvec_sys/session.h"

namespace {

using zvec_sys::memory::DramMemory;
using zvec_sys::memory::MemProperty;

rtBufferBase::Description describeOwnBuffer(std::shared_ptr<rtMemManager> memManager, rt_size size, std::string name) {
  if (size > rtMemManager::kMaxAllocSize) {
    throw rtException(CL_OUT_OF_RESOURCES, concat("bufferName: ", name, ", size: ", size, " is too large"));
  }
  rtBufferBase::Description description;
  description.name = std::move(name);
  description.memManager = std::move(memManager);
  description.size = static_cast<rt_uint>(size);
  description.traits.alignment = DramMemory::defaultMemAlign;
  return description;
}

}  // namespace

rtDRAMBuffer::rtDRAMBuffer(std::shared_ptr<rtMemManager> memManager, rt_size size, std::string name)
    : rtBufferBase(describeOwnBuffer(std::move(memManager), size, std::move(name))) {}

void rtDRAMBuffer::adoptHostPtr(void* hostPtr) {
  if (isFdUsed()) {
    // With an import flag, the pointer leads to an int that holds the descriptor; it is read now
    // and not kept.
    setFd(*static_cast<const int*>(hostPtr));
  } else if (isHostCopyUsed()) {
    setCopyHost(hostPtr);
  } else {
    mHostPtr = hostPtr;
  }
}

void rtDRAMBuffer::setFd(int fd) {
  if (fd < 0) {
    throw rtException(CL_INVALID_HOST_PTR, concat("bufferName: ", name(), ", fd: ", fd, " is invalid"),
                      rtException::Origin::kEngine);
  }
  mFd = fd;
}

void rtDRAMBuffer::setCopyHost(void* hostPtr) {
  mHostPtr = hostPtr;
  const auto* bytes = static_cast<const rt_uchar*>(hostPtr);
  // Copied at once, so the application's bytes need not live until the first use allocates memory.
  mInitialData.assign(bytes, bytes + size());
}

const ZvecMem& rtDRAMBuffer::allocDevMem() {
  std::scoped_lock lock(mMutex);
  if (mDeviceMem) return mDeviceMem;
  if (parent()) {
    // Allocates the parent's memory too if need be, taking its mutex while this one is held: child
    // before parent.
    mDeviceMem = memManager().subMemAlloc(topLevel().allocDevMem(), origin(), size(), name());
  } else {
    mDeviceMem = mFd ? importMem(*mFd) : allocPlainMem();
  }
  return mDeviceMem;
}

ZvecMem rtDRAMBuffer::importMem(int fd) const {
  if (ZvecMem memory = memManager().session().memImport(fd, size(), name(), /*cpuMapped=*/true)) return memory;
  throw rtException(CL_OUT_OF_RESOURCES,
                    concat("Session fail to import memory(", "name:", name(), ", fd:", fd, ", size:", size(), ")"),
                    rtException::Origin::kEngine);
}

ZvecMem rtDRAMBuffer::allocPlainMem() {
  const void* initialData = mInitialData.empty() ? nullptr : mInitialData.data();
  ZvecMem memory = memManager().memAlloc(size(), name(), alignment(), getDrvFlag(), initialData);
  // Reached only after memAlloc has succeeded, so a retry still has the bytes. Assigning a new
  // vector frees the storage, which clear() would keep.
  mInitialData = std::vector<rt_uchar>();
  return memory;
}

MemProperty rtDRAMBuffer::getDrvFlag() const {
  return hasProperty(CL_MEM_HIGH_ADDR_QBX) ? MemProperty::kCachedHighAddress : MemProperty::kCached;
}

void* rtDRAMBuffer::getHostPtr() const {
  if (!parent()) return mHostPtr;
  auto* whole = static_cast<rt_uchar*>(parent()->getHostPtr());
  return whole != nullptr ? whole + origin() : nullptr;
}

void* rtDRAMBuffer::map() {
  // Comes before the lock, because getVA locks the same non-recursive mutex.
  void* address = getVA();
  std::scoped_lock lock(mMutex);
  ++mMapCount;
  return address;
}

void rtDRAMBuffer::unmap() {
  std::scoped_lock lock(mMutex);
  // An unmap too many leaves the unsigned count at 0 instead of wrapping.
  if (mMapCount > 0) --mMapCount;
}

cl_uint rtDRAMBuffer::getMapCount() const {
  std::scoped_lock lock(mMutex);
  return mMapCount;
}

void rtDRAMBuffer::syncToHost() {
  rtDRAMBuffer& whole = topLevel();
  // For a window too, the whole parent is copied, so callers should hold rtHostPtrLock.
  if (isHostPtrUsed()) rtMemCpy(whole.mHostPtr, whole.getVA(), whole.size());
}

void rtDRAMBuffer::syncFromHost() {
  rtDRAMBuffer& whole = topLevel();
  if (isHostPtrUsed()) rtMemCpy(whole.getVA(), whole.mHostPtr, whole.size());
}

std::optional<int> rtDRAMBuffer::getFd() const { return parent() ? parent()->getFd() : mFd; }
