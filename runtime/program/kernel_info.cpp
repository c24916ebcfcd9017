/*
 * Keeps the part of a kernel description that both toolchains share. Construction fixes the image
 * and hashes its constant pool; the code reaches device memory only when
 * copyInstuctionMemoryToDevice asks the context for a buffer. After that, the getter hands out
 * this buffer and the hint methods print its address. One mutex guards the buffer pointer in all
 * of them.
 */
#include "program/kernel_info.h"

#include <cstdio>

#include "core/context.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "zvec_sys/config.h"

KernelInfoBase::KernelInfoBase(Kind kind, std::shared_ptr<rtContext> context, KernelImage image)
    : mKind(kind),
      mContext(std::move(context)),
      mImage(std::move(image)),
      mConstPoolHash(mImage.constPool.empty() ? rtHash{} : rtHash::of(mImage.constPool)) {}

// The lock is held during the upload too, so two threads cannot both find the pointer null and
// upload twice.
void KernelInfoBase::copyInstuctionMemoryToDevice(const std::string& kernelName) {
  constexpr rt_uint kKiB = 1024;
  std::scoped_lock lock(mMutex);
  if (mInstructionBuffer) {
    RT_INFO("[kernel] the kernel(%s) has already created. \n", kernelName.c_str());
    return;
  }
  const std::vector<rt_uchar>& code = mImage.code;
  // A limit of 0 turns the warning off. A setting of 64 gives 65536 bytes, and code of exactly
  // that size passes silently. Larger code is still uploaded.
  const rt_uint limit = zvecReadConfigU32(ConfigKey::kKernelSizeWarningKiB) * kKiB;
  if (limit != 0 && code.size() > limit) {
    RT_WARNING("[AssignMem] kernel[%s] size(%zu) is bigger then kernel size warning limit(%u)!\n", kernelName.c_str(),
               code.size(), limit);
  }
  mInstructionBuffer = mContext->querryInstructionBuffer(kernelName, rtHash::of(code), code);
  RT_INFO("[AssignMem][instr_base][%s] Dram addr = 0x%lx, size = %zu\n", kernelName.c_str(),
          mInstructionBuffer->getPA(nullptr), mInstructionBuffer->size());
}

const std::shared_ptr<rtBufferBase>& KernelInfoBase::getInstructionBuffer() const {
  std::scoped_lock lock(mMutex);
  return mInstructionBuffer;
}

void KernelInfoBase::hintPrintAsm(rt_uint kernelId) const {
  printHint("void KernelInfoBase::hintPrintAsm(rt_uint) const", kernelId, "asm");
}

void KernelInfoBase::hintPrintELF(rt_uint kernelId) const {
  printHint("void KernelInfoBase::hintPrintELF(rt_uint) const", kernelId, "elf");
}

void KernelInfoBase::hintPrintCodeStr(rt_uint kernelId) const {
  printHint("void KernelInfoBase::hintPrintCodeStr(rt_uint) const", kernelId, "str");
}

// The buffer is dereferenced unchecked, so the upload must come first.
void KernelInfoBase::printHint(const char* signature, rt_uint kernelId, const char* form) const {
  std::scoped_lock lock(mMutex);
  if (std::printf("Dump kernel (kid=%u, addr=0x%lx) %s\n", kernelId, mInstructionBuffer->getPA(nullptr), form) < 0) {
    RT_ERROR("%s: fprintf fail \n", signature);
  }
  if (std::fflush(stdout) != 0) RT_ERROR("%s: fflush fail \n", signature);
}
