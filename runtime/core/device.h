#pragma once

#include <array>
#include <map>
#include <memory>
#include <unordered_set>

#include "core/api_object.h"
#include "core/query.h"
#include "zvec_sys/memory.h"

class rtPlatform;

// The kinds of pool, or ring buffer, that every context has one of.
enum class rtMemPoolType : rt_int { kConstPool = 0, kArgTable = 1 };

// The one device. Besides its fixed description it holds the settings that apply to all contexts.
class rtDevice : public rtApiObject<rtDevice, cl_device_id, CL_INVALID_DEVICE> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_DEVICE};

  static constexpr cl_device_type kType = CL_DEVICE_TYPE_ACCELERATOR;
  static constexpr cl_uint kMaxWorkItemDimensions = 3;
  static constexpr rt_size kMaxWorkGroupSize = 64;
  static constexpr std::array<rt_size, kMaxWorkItemDimensions> kMaxWorkItemSizes{64, 64, 64};
  static constexpr std::array<rt_size, kMaxWorkItemDimensions> kMaxGlobalWorkSizes{65535, 65535, 65535};

  using MemPool = std::shared_ptr<zvec_sys::memory::MemoryPool>;

  explicit rtDevice(std::shared_ptr<rtPlatform> platform);

  static cl_int getIDs(cl_platform_id platform, cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                       cl_uint* numDevices);
  // A root device is not counted, so this only checks the value. It serves for releasing too.
  static cl_int retain(cl_device_id device);
  static cl_int release(cl_device_id device) = delete;

  cl_int getInfo(cl_device_info param, QueryReply reply) const;
  cl_uint zvecUnits() const { return mZvecUnits; }
  cl_uint edmaUnits() const { return mEdmaUnits; }
  cl_ulong maxMemAllocSize() const;

  cl_int setThreadPoolSize(cl_thread_pool_type_qbx type, cl_uint size);
  cl_int getThreadPoolInfo(cl_thread_pool_info_qbx param, QueryReply reply) const;

  // Reads the growth steps from the settings; called once, before the device is handed out.
  void initRingBuffer();
  cl_int setRingBufferSize(cl_ring_buf_type_qbx type, cl_uint size);
  cl_int getRingBufferInfo(cl_ring_buf_info_qbx param, QueryReply reply) const;
  rt_uint getRingBufferExtendSize(rtMemPoolType type) const;

  // A pool that is added follows later changes of its type's growth step, and counts in the queries.
  void addMemPool(rtMemPoolType type, MemPool pool);
  void removeMemPool(rtMemPoolType type, const MemPool& pool);

 private:
  struct RingBuffer {
    rt_uint extendSize = 0;
    std::unordered_set<MemPool> pools;
  };

  const std::shared_ptr<rtPlatform> mPlatform;
  const cl_ulong mGlobalMemSize;
  const cl_uint mZvecUnits;
  const cl_uint mEdmaUnits;

  std::map<rtMemPoolType, RingBuffer> mRingBuffers;  // guarded by mMutex
};
