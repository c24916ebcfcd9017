// Buffers in the L1 memory and the TCM. They own no memory: each batch that uses one binds it to a place of its own.
#pragma once

#include <unordered_map>

#include "memory/buffer_base.h"

class rtOnChipBuffer : public rtBufferBase {
 public:
  ZvecMem getDeviceMem(const rtBatch* batch) final;
  // Throws CL_INVALID_SCHEDULER_QBX for a null batch or one that is bound already. A failure binds nothing.
  void prepareMem(const rtBatch* batch, rt_uint64 address) final;
  void detachMem(const rtBatch* batch) final;

 protected:
  explicit rtOnChipBuffer(Description description) : rtBufferBase(std::move(description)) {}

 private:
  virtual ZvecMem allocAt(rt_uint address) const = 0;

  std::unordered_map<const rtBatch*, ZvecMem> mBindings;  // guarded by mMutex
};

class rtL1Buffer final : public rtOnChipBuffer {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_LOMRANGE};

  explicit rtL1Buffer(Description description) : rtOnChipBuffer(std::move(description)) {}

 private:
  ZvecMem allocAt(rt_uint address) const override;
};

class rtTCMBuffer final : public rtOnChipBuffer {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_TCMRANGE, HDL_BINARY_TCMRANGE};

  explicit rtTCMBuffer(Description description) : rtOnChipBuffer(std::move(description)) {}

  bool isSharedByBatch() const override { return hasProperty(CL_MEM_ATTR_SHARED_QBX); }

 private:
  ZvecMem allocAt(rt_uint address) const override;
};
