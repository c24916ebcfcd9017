// The back ends of the CPU, which works through the buffers' host mappings and has no records.
#include <cstring>

#include "memory/buffer_base.h"
#include "ops/back_ends.h"
#include "ops/geometry.h"
#include "zvec_common/repeat_pattern.h"

namespace CPU {
namespace {

rt_uchar* beginAccess(rtBufferBase& buffer) {
  buffer.syncFromHost();
  buffer.invalidate();
  return static_cast<rt_uchar*>(buffer.getVA());
}

void endWrite(rtBufferBase& buffer) {
  buffer.flush();
  buffer.syncToHost();
}

cl_int _checkBufferType(const rtBufferBase& src, const rtBufferBase& dst) {
  return src.isDRAM() && dst.isDRAM() ? CL_SUCCESS : CL_INVALID_MEM_OBJECT;
}

void _rtCPUCopy(const rtDescBufferInfo& src, const rtDescBufferInfo& dst) {
  const rtHostPtrLock lock(*src.buffer, *dst.buffer);
  const rt_uchar* from = beginAccess(*src.buffer);
  rt_uchar* to = beginAccess(*dst.buffer);
  // A buffer may overlap its own sub-buffer, which no check refuses.
  for (rtRowCursor srcRow(src), dstRow(dst); !srcRow.done(); srcRow.next(), dstRow.next()) {
    std::memmove(to + dstRow.offset(), from + srcRow.offset(), src.region[0]);
  }
  endWrite(*dst.buffer);
}

void _cpuFillBuffer(const rtDescBufferInfo& dst, std::span<const rt_uchar> pattern) {
  const rtHostPtrLock lock(*dst.buffer);
  rt_uchar* to = beginAccess(*dst.buffer);
  for (rtRowCursor row(dst); !row.done(); row.next()) {
    zvec_common::repeatPattern({to + row.offset(), dst.region[0]}, pattern);
  }
  endWrite(*dst.buffer);
}

template <typename FrontEnd>
class RtCPUCopyBuffer final : public FrontEnd {
 public:
  using FrontEnd::FrontEnd;

 private:
  using FrontEnd::desc;

  cl_int isValid() override {
    if (const cl_int err = FrontEnd::isValid()) return err;
    return _checkBufferType(*desc().src().buffer, *desc().dst().buffer);
  }
  void execute() const override { _rtCPUCopy(desc().src(), desc().dst()); }
};

template <typename FrontEnd>
class RtCPUFillBuffer final : public FrontEnd {
 public:
  using FrontEnd::FrontEnd;

 private:
  using FrontEnd::desc;

  cl_int isValid() override {
    if (const cl_int err = FrontEnd::isValid()) return err;
    return desc().dst().buffer->isDRAM() ? CL_SUCCESS : CL_INVALID_VALUE;
  }
  void execute() const override { _cpuFillBuffer(desc().dst(), desc().fillPattern); }
};

}  // namespace
}  // namespace CPU

std::shared_ptr<RtOpBase> _createCPUOp(cl_command_type type, const void* desc, const rtContext& context) {
  return rtMakeByteOp<CPU::RtCPUCopyBuffer, CPU::RtCPUFillBuffer>(type, desc, context);
}
