/*
 * Keeps, per batch and under mMutex, the device memory of an L1 or TCM buffer: prepareMem adds the
 * entry, getDeviceMem throws when there is none, and detachMem drops it.
 */
#include "memory/on_chip_buffer.h"

#include <stdexcept>

#include "core/error.h"
#include "memory/mem_manager.h"

ZvecMem rtOnChipBuffer::getDeviceMem(const rtBatch* batch) {
  std::scoped_lock lock(mMutex);
  const auto binding = mBindings.find(batch);
  if (binding == mBindings.end()) throw std::out_of_range("map::at:  key not found");
  return binding->second;
}

void rtOnChipBuffer::prepareMem(const rtBatch* batch, rt_uint64 address) {
  if (batch == nullptr) {
    throw rtException(CL_INVALID_SCHEDULER_QBX,
                      isL1() ? "Prepared L1 failed!! Batch is NULL!!" : "Prepared TCM failed!! Batch is NULL!!");
  }
  std::scoped_lock lock(mMutex);
  if (mBindings.contains(batch)) {
    throw rtException(CL_INVALID_SCHEDULER_QBX, concat("Overwritten address of batch ", batch, "!!"));
  }
  // A sub-buffer ignores `address` and takes a window of what its parent has for the same batch,
  // so the parent must be prepared first; otherwise getDeviceMem throws and nothing is bound.
  mBindings.emplace(batch, parent() ? memManager().subMemAlloc(parent()->getDeviceMem(batch), origin(), size(), name())
                                    : allocAt(static_cast<rt_uint>(address)));
}

void rtOnChipBuffer::detachMem(const rtBatch* batch) {
  std::scoped_lock lock(mMutex);
  mBindings.erase(batch);
}

ZvecMem rtL1Buffer::allocAt(rt_uint address) const { return memManager().l1Alloc(address, size(), name()); }

ZvecMem rtTCMBuffer::allocAt(rt_uint address) const { return memManager().tcmAlloc(address, size(), name()); }
