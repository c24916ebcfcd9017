/*
 * Passes a context's requests for device memory on to its session and turns a null handle or a
 * nonzero status into an rtException, so that callers need no checks of their own. The two pools
 * are created and registered with the device on construction and unregistered on destruction. The
 * allocating methods keep no record of what they hand out; the returned handle is the caller's.
 */
#include "memory/mem_manager.h"

#include "core/error.h"
#include "core/helpers.h"
#include "zvec_sys/session.h"

namespace {

using zvec_sys::memory::DramMemory;
using zvec_sys::memory::MemProperty;

template <typename... Items>
[[noreturn]] void failWith(const Items&... items) {
  throw rtException(CL_OUT_OF_RESOURCES, concat(items...), rtException::Origin::kEngine);
}

}  // namespace

// createMemPool reads mDevice and mSession, so both must stay declared before mPools in the class.
// If a pool cannot be created, the exception leaves before the body runs and neither pool is
// registered.
rtMemManager::rtMemManager(Session* session, std::shared_ptr<rtDevice> device)
    : mDevice(std::move(device)),
      mSession(session),
      mPools{{rtMemPoolType::kArgTable, createMemPool(rtMemPoolType::kArgTable, "ArgTablePool")},
             {rtMemPoolType::kConstPool, createMemPool(rtMemPoolType::kConstPool, "ConstPool")}} {
  for (const auto& [type, pool] : mPools) mDevice->addMemPool(type, pool);
}

rtMemManager::~rtMemManager() {
  for (const auto& [type, pool] : mPools) mDevice->removeMemPool(type, pool);
}

rtDevice::MemPool rtMemManager::createMemPool(rtMemPoolType type, const std::string& name) const {
  if (auto pool = mSession->createMemPool(mDevice->getRingBufferExtendSize(type), name)) return pool;
  failWith("Session fail to create memory pool");
}

ZvecMem rtMemManager::memAlloc(rt_uint size, const std::string& name, rt_uint align, MemProperty property,
                               const void* initData) const {
  ZvecMem memory;
  // Keeps alignUp within 32 bits: 20 becomes 32, but anything above 4294967280 would round up to
  // 2^32. Such a size skips the session and ends in the same exception as a refused allocation.
  if (size <= kMaxAllocSize) {
    memory = mSession->memAlloc(alignUp(size, kAllocGranule), align, name, property, /*cpuMapped=*/true);
  }
  if (!memory) {
    failWith("Session fail to allocate memory(", "name:", name, ", size:", size, ", align:", align,
             ", flag:", static_cast<rt_uint>(property), ")");
  }
  // Copies the size asked for, not the rounded one, so initData need hold no more than `size`
  // bytes.
  if (initData != nullptr) rtMemCpy(memory->getVA(), initData, size);
  return memory;
}

ZvecMem rtMemManager::cmdBufAlloc(rt_uint size, const std::string& name, rt_uint index) const {
  if (ZvecMem memory = mSession->cmdBufAlloc(size, DramMemory::defaultCmdBufAlign, name, index)) return memory;
  failWith("Session fail to allocate cmdbuf(", "name:", name, ", size:", size, ")");
}

ZvecMem rtMemManager::tcmAlloc(rt_uint address, rt_uint size, const std::string& name) const {
  if (ZvecMem memory = mSession->tcmAlloc(address, size, name)) return memory;
  failWith("Session fail to allocate tcm(", "name:", name, ", size:", size, ")");
}

ZvecMem rtMemManager::l1Alloc(rt_uint address, rt_uint size, const std::string& name) const {
  if (ZvecMem memory = mSession->l1Alloc(address, size, name)) return memory;
  failWith("Session fail to allocate l1(", "size:", size, ")");
}

ZvecMem rtMemManager::itcmAlloc(rt_uint address, rt_uint size) const {
  if (ZvecMem memory = mSession->itcmAlloc(address, size)) return memory;
  failWith("Session fail to allocate itcm(", "size:", size, ")");
}

ZvecMem rtMemManager::subMemAlloc(const ZvecMem& parent, rt_uint offset, rt_uint size, const std::string& name) const {
  if (ZvecMem memory = mSession->subMemAlloc(parent, offset, size, name)) return memory;
  // A null parent is printed as a word, because dereferencing it for the message would be
  // undefined behaviour.
  failWith("Session fail to allocate sub memory(", "parent:", parent ? concat(*parent) : "null", ", offset:", offset,
           ", size:", size, ")");
}

void rtMemManager::memFlush(const ZvecMem& memory) {
  if (memory->flush() != 0) failWith("Session fail to flush memory(", "ZvecMem:", *memory, ")");
}

void rtMemManager::memInvalidate(const ZvecMem& memory) {
  if (memory->invalidate() != 0) failWith("Session fail to invalidate memory(", "ZvecMem:", *memory, ")");
}
