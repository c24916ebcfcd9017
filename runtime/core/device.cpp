#include "core/device.h"

#include <algorithm>

#include "core/error.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/platform.h"
#include "queue/thread_pool.h"
#include "zvec_pattern/pattern_encoder.h"
#include "zvec_sys/config.h"

namespace {

using zvec_sys::memory::L1Memory;
using zvec_sys::memory::MemoryPoolBase;
using zvec_sys::memory::TcmMemory;

constexpr rt_uint kKiB = 1024;

// OpenCL 1.2 gives this query its number, but leaves its name to the half-precision extension.
constexpr cl_device_info kDeviceHalfFpConfig = 0x1033;

constexpr cl_device_fp_config kFpConfig = CL_FP_ROUND_TO_NEAREST | CL_FP_ROUND_TO_ZERO | CL_FP_ROUND_TO_INF;

constexpr const char* kExtensions =
    "cl_khr_byte_addressable_store cl_qbx_buffer cl_qbx_batch cl_qbx_mem cl_qbx_enqueue_ndr "
    "cl_qbx_query_kernel_work_group ";

template <typename T>
struct FixedAnswer {
  cl_device_info param;
  T value;
};

constexpr FixedAnswer<cl_uint> kNarrowAnswers[] = {
    {CL_DEVICE_VENDOR_ID, 1},
    {CL_DEVICE_MAX_COMPUTE_UNITS, 1},
    {CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, rtDevice::kMaxWorkItemDimensions},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, 1},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, 1},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, 1},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, 0},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, 0},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, 0},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, 0},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_CHAR, 1},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_SHORT, 1},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_INT, 1},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_LONG, 0},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT, 0},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE, 0},
    {CL_DEVICE_NATIVE_VECTOR_WIDTH_HALF, 0},
    {CL_DEVICE_MAX_CLOCK_FREQUENCY, 1506},
    {CL_DEVICE_ADDRESS_BITS, 32},
    {CL_DEVICE_IMAGE_SUPPORT, CL_FALSE},
    {CL_DEVICE_MAX_READ_IMAGE_ARGS, 0},
    {CL_DEVICE_MAX_WRITE_IMAGE_ARGS, 0},
    {CL_DEVICE_MAX_SAMPLERS, 0},
    {CL_DEVICE_MEM_BASE_ADDR_ALIGN, CL_CHAR_BIT* L1Memory::defaultMemAlign},
    {CL_DEVICE_GLOBAL_MEM_CACHE_TYPE, CL_NONE},
    {CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, 0},
    {CL_DEVICE_MAX_CONSTANT_ARGS, 8},
    {CL_DEVICE_LOCAL_MEM_TYPE, CL_LOCAL},
    {CL_DEVICE_ERROR_CORRECTION_SUPPORT, CL_FALSE},
    {CL_DEVICE_HOST_UNIFIED_MEMORY, CL_TRUE},
    {CL_DEVICE_ENDIAN_LITTLE, CL_TRUE},
    {CL_DEVICE_AVAILABLE, CL_TRUE},
    {CL_DEVICE_COMPILER_AVAILABLE, CL_TRUE},
    {CL_DEVICE_LINKER_AVAILABLE, CL_TRUE},
    {CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, CL_TRUE},
    {CL_DEVICE_PARTITION_MAX_SUB_DEVICES, 0},
    {CL_DEVICE_L1_MEM_ALIGN_QBX, L1Memory::defaultMemAlign},
};

// Sizes, bit fields and the two partition lists, whose one entry is their terminator.
constexpr FixedAnswer<cl_ulong> kWideAnswers[] = {
    {CL_DEVICE_TYPE, rtDevice::kType},
    {CL_DEVICE_MAX_WORK_GROUP_SIZE, rtDevice::kMaxWorkGroupSize},
    {CL_DEVICE_IMAGE2D_MAX_WIDTH, 0},
    {CL_DEVICE_IMAGE2D_MAX_HEIGHT, 0},
    {CL_DEVICE_IMAGE3D_MAX_WIDTH, 0},
    {CL_DEVICE_IMAGE3D_MAX_HEIGHT, 0},
    {CL_DEVICE_IMAGE3D_MAX_DEPTH, 0},
    {CL_DEVICE_IMAGE_MAX_BUFFER_SIZE, 0},
    {CL_DEVICE_IMAGE_MAX_ARRAY_SIZE, 0},
    {CL_DEVICE_MAX_PARAMETER_SIZE, 1024},
    {kDeviceHalfFpConfig, kFpConfig},
    {CL_DEVICE_SINGLE_FP_CONFIG, kFpConfig},
    {CL_DEVICE_DOUBLE_FP_CONFIG, 0},
    {CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, 0},
    {CL_DEVICE_LOCAL_MEM_SIZE, L1Memory::maxSize},
    {CL_DEVICE_PROFILING_TIMER_RESOLUTION, 1'000'000},
    {CL_DEVICE_EXECUTION_CAPABILITIES, CL_EXEC_KERNEL},
    {CL_DEVICE_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE},
    {CL_DEVICE_PRINTF_BUFFER_SIZE, 1 << 20},
    {CL_DEVICE_PARTITION_PROPERTIES, 0},
    {CL_DEVICE_PARTITION_AFFINITY_DOMAIN, 0},
    {CL_DEVICE_PARTITION_TYPE, 0},
    {CL_DEVICE_TCM_SIZE_QBX, TcmMemory::maxSize},
    {CL_DEVICE_L1_MEM_SIZE_QBX, L1Memory::maxSize},
};

constexpr FixedAnswer<const char*> kTextAnswers[] = {
    {CL_DEVICE_VENDOR, rtPlatform::kVendor},
    {CL_DRIVER_VERSION, "1.0"},
    {CL_DEVICE_PROFILE, rtPlatform::kProfile},
    {CL_DEVICE_VERSION, rtPlatform::kVersion},
    {CL_DEVICE_OPENCL_C_VERSION, "OpenCL C 1.2 "},
    {CL_DEVICE_EXTENSIONS, kExtensions},
    {CL_DEVICE_BUILT_IN_KERNELS, ""},
};

struct RingBufferQuery {
  cl_ring_buf_info_qbx param;
  rtMemPoolType type;
  uint64_t (MemoryPoolBase::*measure)() const;
  const char* name;
};

constexpr RingBufferQuery kRingBufferQueries[] = {
    {CL_RING_BUF_CONST_POOL_SIZE_QBX, rtMemPoolType::kConstPool, &MemoryPoolBase::getSize, "(Const_Pool)"},
    {CL_RING_BUF_ARG_TABLE_SIZE_QBX, rtMemPoolType::kArgTable, &MemoryPoolBase::getSize, "(Argument_Tbl)"},
    {CL_RING_BUF_CONST_POOL_USED_QBX, rtMemPoolType::kConstPool, &MemoryPoolBase::getUsedSize, "(Const_Pool) used"},
    {CL_RING_BUF_ARG_TABLE_USED_QBX, rtMemPoolType::kArgTable, &MemoryPoolBase::getUsedSize, "(Argument_Tbl) used"},
};

template <typename Row, rt_size kCount>
const Row* findRow(const Row (&table)[kCount], cl_uint param) {
  const Row* row = std::find_if(table, table + kCount, [&](const Row& candidate) { return candidate.param == param; });
  return row != table + kCount ? row : nullptr;
}

}  // namespace

rtDevice::rtDevice(std::shared_ptr<rtPlatform> platform)
    : rtApiObject(HDL_DEVICE, "NXU"),
      mPlatform(std::move(platform)),
      mGlobalMemSize(zvecReadConfigU32(ConfigKey::kGlobalMemorySize)),
      mZvecUnits(zvecReadConfigU32(ConfigKey::kZvecUnits)),
      mEdmaUnits(zvecReadConfigU32(ConfigKey::kEdmaUnits)) {}

cl_int rtDevice::getIDs(cl_platform_id platform, cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                        cl_uint* numDevices) {
  if (!rtPlatform::get(platform)) return CL_INVALID_PLATFORM;
  if (type != CL_DEVICE_TYPE_ALL && type >= CL_DEVICE_TYPE_CUSTOM) return CL_INVALID_DEVICE_TYPE;
  if (devices != nullptr ? numEntries == 0 : numDevices == nullptr) return CL_INVALID_VALUE;
  if (pRtGbl->devices.empty() || !(type & (kType | CL_DEVICE_TYPE_DEFAULT))) return CL_DEVICE_NOT_FOUND;

  if (devices != nullptr) *devices = pRtGbl->devices.front()->apiValue();
  if (numDevices != nullptr) *numDevices = 1;
  return CL_SUCCESS;
}

cl_int rtDevice::retain(cl_device_id device) { return get(device) ? CL_SUCCESS : CL_INVALID_DEVICE; }

cl_ulong rtDevice::maxMemAllocSize() const {
  constexpr cl_ulong kAtLeast = 128 << 20;
  return std::max(mGlobalMemSize / 4, kAtLeast);
}

cl_int rtDevice::getInfo(cl_device_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtDevice::getInfo(cl_device_info, rt_size, void *, rt_size *)";
  if (const auto* answer = findRow(kNarrowAnswers, param)) return reply.with(answer->value);
  if (const auto* answer = findRow(kWideAnswers, param)) return reply.with(answer->value);
  if (const auto* answer = findRow(kTextAnswers, param)) return reply.withText(answer->value);
  switch (param) {
    case CL_DEVICE_NAME: return reply.withText(name());
    case CL_DEVICE_PLATFORM: return reply.with(mPlatform->apiValue());
    case CL_DEVICE_PARENT_DEVICE: return reply.with<cl_device_id>(nullptr);
    case CL_DEVICE_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_DEVICE_MAX_WORK_ITEM_SIZES: return reply.withArray(kMaxWorkItemSizes);
    case CL_DEVICE_GLOBAL_MEM_SIZE: return reply.with(mGlobalMemSize);
    case CL_DEVICE_MAX_MEM_ALLOC_SIZE:
    case CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE: return reply.with(maxMemAllocSize());
    case CL_DEVICE_MAX_GLOBAL_WORK_SIZES_QBX: return reply.withArray(kMaxGlobalWorkSizes);
    case CL_DEVICE_BATCH_BINARY_VERSION_QBX: return reply.withText(PatternEncoder::getVersion());
    case CL_DEVICE_ZVEC_UNITS_QBX: return reply.with(mZvecUnits);
    case CL_DEVICE_EDMA_UNITS_QBX: return reply.with(mEdmaUnits);
    default: return refuseQuery(kSignature, param);
  }
}

cl_int rtDevice::setThreadPoolSize(cl_thread_pool_type_qbx type, cl_uint size) {
  constexpr auto kSignature =
      "static cl_int rtDevice::setThreadPoolSize(cl_device_id, cl_thread_pool_type_qbx, cl_uint)";
  switch (type) {
    case CL_THREAD_POOL_COMMAND_QBX: pRtGbl->commandPool->setCapacity(size); return CL_SUCCESS;
    case CL_THREAD_POOL_CALLBACK_QBX: pRtGbl->callbackPool->setCapacity(size); return CL_SUCCESS;
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid thread pool type\n", kSignature);
  }
}

cl_int rtDevice::getThreadPoolInfo(cl_thread_pool_info_qbx param, QueryReply reply) const {
  switch (param) {
    case CL_THREAD_POOL_COMMAND_SIZE_QBX: return reply.with(pRtGbl->commandPool->capacity());
    case CL_THREAD_POOL_CALLBACK_SIZE_QBX: return reply.with(pRtGbl->callbackPool->capacity());
    default: return CL_INVALID_VALUE;
  }
}

void rtDevice::initRingBuffer() {
  std::scoped_lock lock(mMutex);
  mRingBuffers[rtMemPoolType::kArgTable].extendSize = cfgReadKeyU32(ConfigKey::kArgTableGrowthKiB) * kKiB;
  mRingBuffers[rtMemPoolType::kConstPool].extendSize = cfgReadKeyU32(ConfigKey::kConstPoolGrowthKiB) * kKiB;
}

cl_int rtDevice::setRingBufferSize(cl_ring_buf_type_qbx type, cl_uint size) {
  constexpr rt_uint kGranule = 16;
  constexpr rt_uint kLargestStep = UINT32_MAX / kGranule * kGranule;
  if (type == CL_RING_BUF_PRIVATE_QBX) {
    RT_INFO("cl_ring_buf_type_qbx(0x%x) is deprecated, no need to set.\n", type);
    return CL_SUCCESS;
  }
  const bool constants = type == CL_RING_BUF_CONST_POOL_QBX;
  if (!constants && type != CL_RING_BUF_ARG_TABLE_QBX) throw rtException(CL_INVALID_VALUE, "Invalid Ring Buffer Type.");

  std::scoped_lock lock(mMutex);
  RingBuffer& ring = mRingBuffers.at(constants ? rtMemPoolType::kConstPool : rtMemPoolType::kArgTable);
  ring.extendSize = alignUp(std::min(size, kLargestStep), kGranule);
  for (const MemPool& pool : ring.pools) pool->setExtendSize(ring.extendSize);
  RT_INFO("Set Data Buffer(%s) extend size = %u bytes.\n", constants ? "Const_Pool" : "Argument_Tbl", ring.extendSize);
  return CL_SUCCESS;
}

cl_int rtDevice::getRingBufferInfo(cl_ring_buf_info_qbx param, QueryReply reply) const {
  if (param == CL_RING_BUF_PRIVATE_SIZE_QBX || param == CL_RING_BUF_PRIVATE_USED_QBX) return reply.with<cl_uint>(0);
  const RingBufferQuery* query = findRow(kRingBufferQueries, param);
  if (query == nullptr) return CL_INVALID_VALUE;

  std::scoped_lock lock(mMutex);
  cl_uint bytes = 0;
  for (const MemPool& pool : mRingBuffers.at(query->type).pools) {
    bytes += static_cast<cl_uint>((*pool.*query->measure)());
  }
  RT_INFO("Data Buffer%s size = %u bytes.\n", query->name, bytes);
  return reply.with(bytes);
}

rt_uint rtDevice::getRingBufferExtendSize(rtMemPoolType type) const {
  std::scoped_lock lock(mMutex);
  return mRingBuffers.at(type).extendSize;
}

void rtDevice::addMemPool(rtMemPoolType type, MemPool pool) {
  std::scoped_lock lock(mMutex);
  mRingBuffers.at(type).pools.insert(std::move(pool));
}

void rtDevice::removeMemPool(rtMemPoolType type, const MemPool& pool) {
  std::scoped_lock lock(mMutex);
  mRingBuffers.at(type).pools.erase(pool);
}
