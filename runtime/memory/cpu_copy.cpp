// The host's copies into and out of buffers.
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "memory/mem_manager.h"

namespace {

bool checkPointers(const char* signature, const void* src, const void* dst) {
  if (src != nullptr && dst != nullptr) return true;
  RT_ERROR("%s: CPU copy null pointer!! src: %p, dst: %p\n", signature, src, dst);
  return false;
}

}  // namespace

void rtMemManager::CpuCopy(const std::shared_ptr<rtBufferBase>& buffer, const void* src, rt_size dstOffset,
                           rt_size srcOffset, rt_size size, bool flush, bool sync) {
  constexpr auto kSignature =
      "void rtMemManager::CpuCopy(std::shared_ptr<rtBufferBase>, void *, rt_uint, rt_uint, rt_uint, bool, bool)";
  if (!checkPointers(kSignature, src, buffer.get())) return;
  // Held to the end, so that no other copy under this lock comes between reading the host's bytes
  // and writing them back.
  const rtHostPtrLock lock(*buffer);
  // Since syncToHost writes the whole buffer back, bytes outside the copied range must first be
  // fetched from the host, or its newer ones would be overwritten.
  if (sync) {
    buffer->syncFromHost();
    buffer->invalidate();
  }
  rtMemCpy(buffer->getVA(), dstOffset, src, srcOffset, size);
  if (flush) {
    buffer->flush();
    buffer->syncToHost();
  }
}

void rtMemManager::CpuCopy(void* dst, const std::shared_ptr<rtBufferBase>& buffer, rt_size dstOffset, rt_size srcOffset,
                           rt_size size) {
  constexpr auto kSignature =
      "void rtMemManager::CpuCopy(void *, std::shared_ptr<rtBufferBase>, rt_uint, rt_uint, rt_uint)";
  if (!checkPointers(kSignature, buffer.get(), dst)) return;
  const rtHostPtrLock lock(*buffer);
  // Fetches the host's bytes first, so that the copy sees what the application wrote there;
  // without a host pointer in use this copies nothing.
  buffer->syncFromHost();
  buffer->invalidate();
  rtMemCpy(dst, dstOffset, buffer->getVA(), srcOffset, size);
}
