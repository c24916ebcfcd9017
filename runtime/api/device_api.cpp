#include "api/api_entry.h"
#include "core/device.h"

cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                      cl_uint* numDevices) {
  constexpr ApiEntry kEntry{
      "clGetDeviceIDs", " %s(%p, 0x%lx, %d, %p, %p)\n",
      "cl_int clGetDeviceIDs(cl_platform_id, cl_device_type, cl_uint, cl_device_id *, cl_uint *)"};
  return kEntry.call([&] { return rtDevice::getIDs(platform, type, numEntries, devices, numDevices); }, platform, type,
                     numEntries, devices, numDevices);
}

cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetDeviceInfo", " %s(%p, %d, %zu, %p, %p)\n",
                            "cl_int clGetDeviceInfo(cl_device_id, cl_device_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtDevice::with(device, &rtDevice::getInfo, param, QueryReply{size, value, sizeRet});
      },
      device, param, size, value, sizeRet);
}

cl_int clRetainDevice(cl_device_id device) {
  constexpr ApiEntry kEntry{"clRetainDevice", " %s(%p)\n", "cl_int clRetainDevice(cl_device_id)"};
  return kEntry.call([&] { return rtDevice::retain(device); }, device);
}

cl_int clReleaseDevice(cl_device_id device) {
  constexpr ApiEntry kEntry{"clReleaseDevice", " %s(%p)\n", "cl_int clReleaseDevice(cl_device_id)"};
  return kEntry.call([&] { return rtDevice::retain(device); }, device);
}

cl_int clSetRingBufferSizeQBX(cl_device_id device, cl_ring_buf_type_qbx type, cl_uint size) {
  constexpr ApiEntry kEntry{"clSetRingBufferSizeQBX", " %s(%p, 0x%x, %u)\n",
                            "cl_int clSetRingBufferSizeQBX(cl_device_id, cl_ring_buf_type_qbx, cl_uint)"};
  return kEntry.call([&] { return rtDevice::with(device, &rtDevice::setRingBufferSize, type, size); }, device, type,
                     size);
}

cl_int clGetRingBufferInfoQBX(cl_device_id device, cl_ring_buf_info_qbx param, size_t size, void* value,
                              size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetRingBufferInfoQBX", " %s(%p, %d, %zu, %p, %p)\n",
      "cl_int clGetRingBufferInfoQBX(cl_device_id, cl_ring_buf_info_qbx, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtDevice::with(device, &rtDevice::getRingBufferInfo, param, QueryReply{size, value, sizeRet});
      },
      device, param, size, value, sizeRet);
}

cl_int clSetThreadPoolSizeQBX(cl_device_id device, cl_thread_pool_type_qbx type, cl_uint size) {
  constexpr ApiEntry kEntry{"clSetThreadPoolSizeQBX", " %s(%p, 0x%x, %u)\n",
                            "cl_int clSetThreadPoolSizeQBX(cl_device_id, cl_thread_pool_type_qbx, cl_uint)"};
  return kEntry.call([&] { return rtDevice::with(device, &rtDevice::setThreadPoolSize, type, size); }, device, type,
                     size);
}

cl_int clGetThreadPoolInfoQBX(cl_device_id device, cl_thread_pool_info_qbx param, size_t size, void* value,
                              size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetThreadPoolInfoQBX", " %s(%p, %d, %zu, %p, %p)\n",
      "cl_int clGetThreadPoolInfoQBX(cl_device_id, cl_thread_pool_info_qbx, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtDevice::with(device, &rtDevice::getThreadPoolInfo, param, QueryReply{size, value, sizeRet});
      },
      device, param, size, value, sizeRet);
}
