/*
 * Checks what the platform and its one device answer: how they are found, every standard query by
 * size and by value, the extension's own queries, and the sizes of thread pools and ring buffers.
 * Failing calls are checked for their code and for leaving the outputs alone, which is why outputs
 * start with a value that a success would not give. The device lives as long as the process, so
 * tests that change its pools or buffers set them again at the end. Settings for the whole device
 * are tried in a fresh process instead.
 */
#include <algorithm>
#include <cstring>

#include "support/api.h"
#include "support/fresh_process.h"

// After the extension header, which sets the OpenCL version that the standard headers see.
#include <CL/cl_ext.h>

namespace zvec_test {
namespace {

using testing::ElementsAre;

TEST(Platform, AnswersItsQueries) {
  const cl_platform_id platform = thePlatform();
  EXPECT_EQ(query<std::string>(clGetPlatformInfo, platform, CL_PLATFORM_NAME), "QBX");
  EXPECT_EQ(query<std::string>(clGetPlatformInfo, platform, CL_PLATFORM_PROFILE), "EMBEDDED_PROFILE");
  // The standard's version format has a space after the number, followed by text of the vendor's
  // choice. That text is empty here, so the string ends in the space.
  EXPECT_EQ(query<std::string>(clGetPlatformInfo, platform, CL_PLATFORM_VERSION), "OpenCL 1.2 ");
  EXPECT_EQ(query<std::string>(clGetPlatformInfo, platform, CL_PLATFORM_VENDOR), "Quenbrix Inc.");
  EXPECT_EQ(query<std::string>(clGetPlatformInfo, platform, CL_PLATFORM_EXTENSIONS), "");
  EXPECT_EQ(query<cl_uint>(clGetPlatformInfo, platform, CL_PLATFORM_BINARY_VERSION_QBX), 0x04000011u);
  // A query number that belongs to devices is unknown to the platform.
  EXPECT_EQ(clGetPlatformInfo(platform, CL_DEVICE_NAME, 0, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetPlatformInfo(nullptr, CL_PLATFORM_NAME, 0, nullptr, nullptr), CL_INVALID_PLATFORM);
}

TEST(Platform, AReplyThatDoesNotFitWritesNothing) {
  char text[] = "untouched..";
  size_t size = 0;
  // The version has 11 characters and needs 12 bytes with its terminator, so a buffer of 11 is one
  // short. Neither a cut-off text nor the size may be written.
  EXPECT_EQ(clGetPlatformInfo(thePlatform(), CL_PLATFORM_VERSION, 11, text, &size), CL_INVALID_VALUE);
  EXPECT_STREQ(text, "untouched..");
  EXPECT_EQ(size, 0u);
}

TEST(Platform, IsFoundOnlyOnASupportedSystem) {
  cl_platform_id platform = nullptr;
  cl_uint count = 0;
  EXPECT_CL(clGetPlatformIDs(0, nullptr, &count));
  EXPECT_EQ(count, 1u);
  // An array with room for 0 entries is refused, and so is a call that gives nowhere to put an
  // answer.
  EXPECT_EQ(clGetPlatformIDs(0, &platform, &count), CL_INVALID_VALUE);
  EXPECT_EQ(clGetPlatformIDs(1, nullptr, nullptr), CL_INVALID_VALUE);

  // The setting is addressed by the key's number written as text. The calls above succeeded in
  // this same process, so the system has to be looked up on each call and not only on the first.
  const zvec_host::ScopedSetting system(std::to_string(static_cast<int>(ConfigKey::kSystemName)), "elsewhere");
  const zvec_host::LogCapture log;
  EXPECT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_INVALID_PLATFORM);
  EXPECT_EQ(clGetPlatformIDs(0, nullptr, nullptr), CL_INVALID_PLATFORM);
  EXPECT_TRUE(log.contains("zvec_rt_31_s is not supported on elsewhere"));
}

TEST(Device, IsFoundByType) {
  // One matching bit is enough, so an accelerator combined with a CPU finds the device. A type
  // without a match finds none, and the custom type is an error of its own.
  const std::pair<cl_device_type, cl_int> kCases[] = {
      {CL_DEVICE_TYPE_DEFAULT, CL_SUCCESS},
      {CL_DEVICE_TYPE_ACCELERATOR | CL_DEVICE_TYPE_CPU, CL_SUCCESS},
      {CL_DEVICE_TYPE_ALL, CL_SUCCESS},
      {CL_DEVICE_TYPE_GPU, CL_DEVICE_NOT_FOUND},
      {0, CL_DEVICE_NOT_FOUND},
      {CL_DEVICE_TYPE_CUSTOM, CL_INVALID_DEVICE_TYPE},
  };
  // A success writes 1, so a 7 that is still there shows that a failed call wrote nothing.
  constexpr cl_uint kUntouched = 7;
  for (const auto& [type, code] : kCases) {
    cl_uint count = kUntouched;
    EXPECT_EQ(clGetDeviceIDs(thePlatform(), type, 0, nullptr, &count), code) << type;
    EXPECT_EQ(count, code == CL_SUCCESS ? 1u : kUntouched) << type;
    count = kUntouched;
    cl_device_id device = nullptr;
    EXPECT_EQ(clGetDeviceIDs(thePlatform(), type, 1, &device, &count), code) << type;
    EXPECT_EQ(count, code == CL_SUCCESS ? 1u : kUntouched) << type;
    EXPECT_EQ(device, code == CL_SUCCESS ? theDevice() : nullptr) << type;
  }
  cl_uint count = kUntouched;
  cl_device_id device = nullptr;
  // These calls also fix the order of the checks. A bad platform is reported before a bad type,
  // and a bad type before an array with no room for entries.
  EXPECT_EQ(clGetDeviceIDs(bogus<cl_platform_id>(), CL_DEVICE_TYPE_ALL, 0, nullptr, &count), CL_INVALID_PLATFORM);
  EXPECT_EQ(clGetDeviceIDs(thePlatform(), CL_DEVICE_TYPE_ALL, 1, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetDeviceIDs(thePlatform(), CL_DEVICE_TYPE_ALL, 0, &device, &count), CL_INVALID_VALUE);
  EXPECT_EQ(clGetDeviceIDs(thePlatform(), CL_DEVICE_TYPE_CUSTOM, 0, &device, nullptr), CL_INVALID_DEVICE_TYPE);
  EXPECT_EQ(clGetDeviceIDs(bogus<cl_platform_id>(), CL_DEVICE_TYPE_CUSTOM, 0, nullptr, nullptr), CL_INVALID_PLATFORM);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(count, kUntouched);
}

TEST(Device, AnswersEveryStandardQueryInTheStandardsWidth) {
  // Queries answered with a size_t, a cl_ulong, a bit field or a handle, all 8 bytes on a 64-bit
  // host. The entry after CL_DEVICE_DOUBLE_FP_CONFIG is the half-precision one.
  const std::vector<cl_device_info> kEightBytes = {CL_DEVICE_TYPE,
                                                   CL_DEVICE_MAX_WORK_GROUP_SIZE,
                                                   CL_DEVICE_MAX_MEM_ALLOC_SIZE,
                                                   CL_DEVICE_IMAGE2D_MAX_WIDTH,
                                                   CL_DEVICE_IMAGE2D_MAX_HEIGHT,
                                                   CL_DEVICE_IMAGE3D_MAX_WIDTH,
                                                   CL_DEVICE_IMAGE3D_MAX_HEIGHT,
                                                   CL_DEVICE_IMAGE3D_MAX_DEPTH,
                                                   CL_DEVICE_MAX_PARAMETER_SIZE,
                                                   CL_DEVICE_SINGLE_FP_CONFIG,
                                                   CL_DEVICE_GLOBAL_MEM_CACHE_SIZE,
                                                   CL_DEVICE_GLOBAL_MEM_SIZE,
                                                   CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE,
                                                   CL_DEVICE_LOCAL_MEM_SIZE,
                                                   CL_DEVICE_PROFILING_TIMER_RESOLUTION,
                                                   CL_DEVICE_EXECUTION_CAPABILITIES,
                                                   CL_DEVICE_QUEUE_PROPERTIES,
                                                   CL_DEVICE_PLATFORM,
                                                   CL_DEVICE_DOUBLE_FP_CONFIG,
                                                   CL_DEVICE_DOUBLE_FP_CONFIG + 1,
                                                   CL_DEVICE_IMAGE_MAX_BUFFER_SIZE,
                                                   CL_DEVICE_IMAGE_MAX_ARRAY_SIZE,
                                                   CL_DEVICE_PARENT_DEVICE,
                                                   CL_DEVICE_PARTITION_PROPERTIES,
                                                   CL_DEVICE_PARTITION_AFFINITY_DOMAIN,
                                                   CL_DEVICE_PARTITION_TYPE,
                                                   CL_DEVICE_PRINTF_BUFFER_SIZE};
  // Answers that are arrays or texts. Three size_t values take 3 * 8 = 24 bytes; a text counts its
  // terminator, so "NXU" takes 4 and the empty list of built-in kernels 1.
  const std::map<cl_device_info, size_t> kOtherSizes = {{CL_DEVICE_MAX_WORK_ITEM_SIZES, 24},
                                                        {CL_DEVICE_NAME, 4},
                                                        {CL_DEVICE_VENDOR, 14},
                                                        {CL_DRIVER_VERSION, 4},
                                                        {CL_DEVICE_PROFILE, 17},
                                                        {CL_DEVICE_VERSION, 12},
                                                        {CL_DEVICE_EXTENSIONS, 119},
                                                        {CL_DEVICE_OPENCL_C_VERSION, 14},
                                                        {CL_DEVICE_BUILT_IN_KERNELS, 1}};
  // Walks the whole range of numbers rather than a list, so that a query without a proper answer
  // cannot be overlooked.
  for (cl_device_info param = CL_DEVICE_TYPE; param <= CL_DEVICE_PRINTF_BUFFER_SIZE; ++param) {
    // The one number in the range that the device refuses.
    if (param == CL_DEVICE_MIN_DATA_TYPE_ALIGN_SIZE) {
      EXPECT_EQ(clGetDeviceInfo(theDevice(), param, 0, nullptr, nullptr), CL_INVALID_VALUE);
      continue;
    }
    // What neither table names must be 4 bytes wide, like a cl_uint or a cl_bool. An entry in
    // kOtherSizes takes precedence over this.
    const size_t plain = std::count(kEightBytes.begin(), kEightBytes.end(), param) > 0 ? 8 : 4;
    // Read as char, the number of elements is the number of bytes.
    EXPECT_EQ(queryArray<char>(clGetDeviceInfo, theDevice(), param).size(),
              kOtherSizes.contains(param) ? kOtherSizes.at(param) : plain)
        << std::hex << param;
  }
}

// With the default 1 GiB of global memory. Every number that the table leaves out is 0.
TEST(Device, AnswersEveryStandardQueryWithItsValue) {
  // Sizes are in bytes, but the base address alignment is in bits: 8 * 128 = 1024 bits are 128
  // bytes. The largest allocation, 256 MiB, is a quarter of the global memory.
  const std::map<cl_device_info, cl_ulong> kNumbers = {
      {CL_DEVICE_TYPE, CL_DEVICE_TYPE_ACCELERATOR},
      {CL_DEVICE_VENDOR_ID, 1},
      {CL_DEVICE_MAX_COMPUTE_UNITS, 1},
      {CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, 3},
      {CL_DEVICE_MAX_WORK_GROUP_SIZE, 64},
      {CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, 1},
      {CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, 1},
      {CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, 1},
      {CL_DEVICE_MAX_CLOCK_FREQUENCY, 1506},
      {CL_DEVICE_ADDRESS_BITS, 32},
      {CL_DEVICE_MAX_MEM_ALLOC_SIZE, 256 << 20},
      {CL_DEVICE_MAX_PARAMETER_SIZE, 1024},
      {CL_DEVICE_MEM_BASE_ADDR_ALIGN, 8 * 128},
      {CL_DEVICE_SINGLE_FP_CONFIG, 0x1c},
      {CL_DEVICE_GLOBAL_MEM_SIZE, 1 << 30},
      {CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, 256 << 20},
      {CL_DEVICE_MAX_CONSTANT_ARGS, 8},
      {CL_DEVICE_LOCAL_MEM_TYPE, CL_LOCAL},
      {CL_DEVICE_LOCAL_MEM_SIZE, 1 << 20},
      {CL_DEVICE_PROFILING_TIMER_RESOLUTION, 1'000'000},
      {CL_DEVICE_ENDIAN_LITTLE, 1},
      {CL_DEVICE_AVAILABLE, 1},
      {CL_DEVICE_COMPILER_AVAILABLE, 1},
      {CL_DEVICE_EXECUTION_CAPABILITIES, CL_EXEC_KERNEL},
      {CL_DEVICE_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE},
      {CL_DEVICE_PLATFORM, reinterpret_cast<cl_ulong>(thePlatform())},
      {CL_DEVICE_HALF_FP_CONFIG, 0x1c},
      {CL_DEVICE_HOST_UNIFIED_MEMORY, 1},
      {CL_DEVICE_NATIVE_VECTOR_WIDTH_CHAR, 1},
      {CL_DEVICE_NATIVE_VECTOR_WIDTH_SHORT, 1},
      {CL_DEVICE_NATIVE_VECTOR_WIDTH_INT, 1},
      {CL_DEVICE_LINKER_AVAILABLE, 1},
      {CL_DEVICE_REFERENCE_COUNT, 1},
      {CL_DEVICE_PREFERRED_INTEROP_USER_SYNC, 1},
      {CL_DEVICE_PRINTF_BUFFER_SIZE, 1 << 20}};
  // Compared to the last character, including the spaces at the end of the versions and of the
  // extension list. A change to the list also changes its size in the test above, now 118
  // characters and a terminator.
  const std::map<cl_device_info, std::string> kTexts = {
      {CL_DEVICE_NAME, "NXU"},
      {CL_DEVICE_VENDOR, "Quenbrix Inc."},
      {CL_DRIVER_VERSION, "1.0"},
      {CL_DEVICE_PROFILE, "EMBEDDED_PROFILE"},
      {CL_DEVICE_VERSION, "OpenCL 1.2 "},
      {CL_DEVICE_EXTENSIONS,
       "cl_khr_byte_addressable_store cl_qbx_buffer cl_qbx_batch cl_qbx_mem cl_qbx_enqueue_ndr "
       "cl_qbx_query_kernel_work_group "},
      {CL_DEVICE_OPENCL_C_VERSION, "OpenCL C 1.2 "},
      {CL_DEVICE_BUILT_IN_KERNELS, ""}};
  for (cl_device_info param = CL_DEVICE_TYPE; param <= CL_DEVICE_PRINTF_BUFFER_SIZE; ++param) {
    if (param == CL_DEVICE_MIN_DATA_TYPE_ALIGN_SIZE) continue;
    if (param == CL_DEVICE_MAX_WORK_ITEM_SIZES) {
      // The only answer here with several numbers, so it cannot go through the single number
      // below.
      EXPECT_THAT(queryArray<size_t>(clGetDeviceInfo, theDevice(), param), ElementsAre(64, 64, 64));
    } else if (kTexts.contains(param)) {
      EXPECT_EQ(query<std::string>(clGetDeviceInfo, theDevice(), param), kTexts.at(param)) << std::hex << param;
    } else {
      const std::vector<char> bytes = queryArray<char>(clGetDeviceInfo, theDevice(), param);
      // Starts at 0 so that a 4-byte answer fills the low half and the rest stays 0. One
      // comparison then serves both widths, provided that the host is little-endian.
      cl_ulong number = 0;
      std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof number));
      // A query that starts to give something other than 0 fails here until it is added to
      // kNumbers.
      EXPECT_EQ(number, kNumbers.contains(param) ? kNumbers.at(param) : 0) << std::hex << param;
    }
  }
}

TEST(Device, DescribesTheEngineAndItsSettings) {
  // The settings hold for the child process only, so the other tests keep the defaults.
  const Settings settings = {{ConfigKey::kGlobalMemorySize, 256 << 20}, {ConfigKey::kZvecUnits, 3}};
  runInFreshProcess(settings, [] {
    const cl_device_id device = theDevice();
    EXPECT_EQ(query<cl_ulong>(clGetDeviceInfo, device, CL_DEVICE_GLOBAL_MEM_SIZE), 256u << 20);
    // Not the quarter that holds for 1 GiB: a quarter of 256 MiB would be 64 MiB, and 128 MiB are
    // expected.
    EXPECT_EQ(query<cl_ulong>(clGetDeviceInfo, device, CL_DEVICE_MAX_MEM_ALLOC_SIZE), 128u << 20);
    EXPECT_EQ(query<cl_uint>(clGetDeviceInfo, device, CL_DEVICE_ZVEC_UNITS_QBX), 3u);
    EXPECT_EQ(query<cl_uint>(clGetDeviceInfo, device, CL_DEVICE_EDMA_UNITS_QBX), 2u);
    EXPECT_EQ(query<cl_ulong>(clGetDeviceInfo, device, CL_DEVICE_L1_MEM_SIZE_QBX), 1u << 20);
    // The same 128 bytes that the standard query for the base address alignment gives in bits.
    EXPECT_EQ(query<cl_uint>(clGetDeviceInfo, device, CL_DEVICE_L1_MEM_ALIGN_QBX), 128u);
    EXPECT_EQ(query<cl_ulong>(clGetDeviceInfo, device, CL_DEVICE_TCM_SIZE_QBX), 4u << 20);
    EXPECT_EQ(query<cl_device_fp_config>(clGetDeviceInfo, device, CL_DEVICE_SINGLE_FP_CONFIG), 0x1cu);
    EXPECT_EQ(query<cl_platform_id>(clGetDeviceInfo, device, CL_DEVICE_PLATFORM), thePlatform());
    EXPECT_NE(query<std::string>(clGetDeviceInfo, device, CL_DEVICE_BATCH_BINARY_VERSION_QBX), "");
    EXPECT_THAT(queryArray<size_t>(clGetDeviceInfo, device, CL_DEVICE_MAX_GLOBAL_WORK_SIZES_QBX),
                ElementsAre(65535, 65535, 65535));
  });
}

TEST(Device, CannotBeReleasedAway) {
  // Releasing succeeds but has no effect. If it counted, the first of the three would already end
  // the device for every later test.
  for (int i = 0; i < 3; ++i) EXPECT_CL(clReleaseDevice(theDevice()));
  EXPECT_EQ(query<cl_uint>(clGetDeviceInfo, theDevice(), CL_DEVICE_REFERENCE_COUNT), 1u);
  // The platform's handle is live but of another type, so both calls must look at what a handle is
  // and not just at whether it exists.
  EXPECT_EQ(clReleaseDevice(reinterpret_cast<cl_device_id>(thePlatform())), CL_INVALID_DEVICE);
  EXPECT_EQ(clRetainDevice(reinterpret_cast<cl_device_id>(thePlatform())), CL_INVALID_DEVICE);
}

TEST(Device, ResizesItsThreadPools) {
  const cl_device_id device = theDevice();
  // A pool has two numbers, one to set it and one ending in SIZE to query it, and neither is
  // accepted in place of the other. A size of 0 is refused too.
  EXPECT_EQ(clSetThreadPoolSizeQBX(device, CL_THREAD_POOL_COMMAND_QBX, 0), CL_INVALID_VALUE);
  EXPECT_EQ(clSetThreadPoolSizeQBX(device, CL_THREAD_POOL_COMMAND_SIZE_QBX, 2), CL_INVALID_VALUE);
  EXPECT_EQ(clSetThreadPoolSizeQBX(nullptr, CL_THREAD_POOL_COMMAND_QBX, 2), CL_INVALID_DEVICE);
  EXPECT_CL(clSetThreadPoolSizeQBX(device, CL_THREAD_POOL_CALLBACK_QBX, 16));
  // The command pool still has its 4 threads: neither the refused calls nor the change to the
  // callback pool touched it.
  EXPECT_EQ(query<cl_uint>(clGetThreadPoolInfoQBX, device, CL_THREAD_POOL_COMMAND_SIZE_QBX), 4u);
  EXPECT_EQ(query<cl_uint>(clGetThreadPoolInfoQBX, device, CL_THREAD_POOL_CALLBACK_SIZE_QBX), 16u);
  cl_uint size = 0;
  EXPECT_EQ(clGetThreadPoolInfoQBX(device, CL_THREAD_POOL_COMMAND_QBX, sizeof size, &size, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetThreadPoolInfoQBX(nullptr, CL_THREAD_POOL_COMMAND_SIZE_QBX, sizeof size, &size, nullptr),
            CL_INVALID_DEVICE);
  EXPECT_EQ(size, 0u);
  // The pools belong to the device and outlast this test, so the callback pool is not left at 16.
  EXPECT_CL(clSetThreadPoolSizeQBX(device, CL_THREAD_POOL_CALLBACK_QBX, 1));
}

// A new size applies to contexts made afterwards, and the queries add up the buffers of all live
// ones. The sums hold only if no other context is alive meanwhile.
TEST(Device, SumsTheRingBuffersOfLiveContexts) {
  const cl_device_id device = theDevice();
  const auto bytes = [&](cl_ring_buf_info_qbx param) { return query<cl_uint>(clGetRingBufferInfoQBX, device, param); };
  Context first = makeContext();
  // Set between the two contexts, so only the second gets the new sizes.
  EXPECT_CL(clSetRingBufferSizeQBX(device, CL_RING_BUF_CONST_POOL_QBX, 4090));
  EXPECT_CL(clSetRingBufferSizeQBX(device, CL_RING_BUF_ARG_TABLE_QBX, 8192));
  const Context second = makeContext();
  // The first context contributes 65536 bytes. The second asked for 4090, which is rounded up to
  // 4096.
  EXPECT_EQ(bytes(CL_RING_BUF_CONST_POOL_SIZE_QBX), 65536u + 4096);
  EXPECT_EQ(bytes(CL_RING_BUF_ARG_TABLE_SIZE_QBX), 65536u + 8192);
  EXPECT_EQ(bytes(CL_RING_BUF_ARG_TABLE_USED_QBX), 0u);
  EXPECT_EQ(bytes(CL_RING_BUF_PRIVATE_SIZE_QBX), 0u);
  EXPECT_EQ(bytes(CL_RING_BUF_PRIVATE_USED_QBX), 0u);
  EXPECT_EQ(clGetRingBufferInfoQBX(device, CL_RING_BUF_CONST_POOL_QBX, 0, nullptr, nullptr), CL_INVALID_VALUE);
  first.reset();
  // With the first context gone only the share of the second remains, and changing the size did
  // not alter the buffers it already had.
  EXPECT_EQ(bytes(CL_RING_BUF_CONST_POOL_SIZE_QBX), 4096u);

  EXPECT_CL(clSetRingBufferSizeQBX(device, CL_RING_BUF_PRIVATE_QBX, 1));
  // One past the last kind of ring buffer.
  EXPECT_EQ(clSetRingBufferSizeQBX(device, CL_RING_BUF_PRIVATE_QBX + 1, 1), CL_INVALID_VALUE);
  // Later contexts in this process get the sizes that the first one here had.
  EXPECT_CL(clSetRingBufferSizeQBX(device, CL_RING_BUF_CONST_POOL_QBX, 65536));
  EXPECT_CL(clSetRingBufferSizeQBX(device, CL_RING_BUF_ARG_TABLE_QBX, 65536));
}

}  // namespace
}  // namespace zvec_test
