// A context's device copies of kernel code.
#include "core/context.h"
#include "core/logging.h"
#include "memory/dram_buffer.h"
#include "memory/mem_manager.h"
#include "zvec_sys/config.h"

namespace {

std::shared_ptr<rtBufferBase> createKernelInstructionBuffer(const std::shared_ptr<rtMemManager>& memManager,
                                                            const std::vector<rt_uchar>& code,
                                                            const std::string& kernelName) {
  const rt_size size = alignUp(code.size(), zvec_sys::memory::ItcmMemory::defaultMemAlign);
  std::shared_ptr<rtBufferBase> buffer = std::make_shared<rtDRAMBuffer>(memManager, size, "instr:" + kernelName);
  rtMemManager::CpuCopy(buffer, code.data(), 0, 0, code.size(), /*flush=*/true, /*sync=*/true);
  return buffer;
}

}  // namespace

std::shared_ptr<rtBufferBase> rtContext::querryInstructionBuffer(const std::string& kernelName, const rtHash& hash,
                                                                 const std::vector<rt_uchar>& code) {
  if (zvecReadConfigU32(ConfigKey::kShareCode) == 0) {
    RT_INFO("Setting not to prevent duplicate kernel, need to create new kernel\n");
    return createKernelInstructionBuffer(mMemManager, code, kernelName);
  }
  // Held while the buffer is filled, so that two threads with the same code get one buffer.
  std::scoped_lock lock(mMutex);
  const auto entry = mInstructionBuffers.find(hash);
  if (auto buffer = entry != mInstructionBuffers.end() ? entry->second.lock() : nullptr) {
    RT_INFO("Duplicated kernel, skip create(hash=%s, addr=0x%x, size=%zu)\n", getHashString(hash).c_str(),
            static_cast<rt_uint>(buffer->getPA(nullptr)), code.size());
    return buffer;
  }
  auto buffer = createKernelInstructionBuffer(mMemManager, code, kernelName);
  mInstructionBuffers[hash] = buffer;
  RT_INFO("Create new kernel(hash=%s, addr=0x%x, size=%zu)\n", getHashString(hash).c_str(),
          static_cast<rt_uint>(buffer->getPA(nullptr)), code.size());
  return buffer;
}
