// Start-up and shut-down.
#include "core/globals.h"

#include <cxxabi.h>

#include "core/device.h"
#include "core/error.h"
#include "core/platform.h"
#include "core/trace.h"
#include "program/debug_bridge.h"
#include "queue/thread_pool.h"
#include "zvec_sys/config.h"

extern "C" void* __dso_handle;

namespace {

constexpr rt_uint kCommandWorkers = 4;
constexpr rt_uint kCallbackWorkers = 1;

constexpr ERtDeviceType kOpDeviceTypes[] = {ERtDeviceType::kCpu,         ERtDeviceType::kEdma,
                                            ERtDeviceType::kZvec,        ERtDeviceType::kGlsu,
                                            ERtDeviceType::kClToolchain, ERtDeviceType::kCiToolchain};

constinit std::mutex gStartMutex;
constinit rt_uint gLoadCount = 0;  // guarded by gStartMutex

// The pointer stays set while the record is destroyed, since the destructors of its members still use it.
template <typename Record>
void destroyRecord(Record*& record) {
  std::default_delete<Record>()(record);
  record = nullptr;
}

bool keepsDebugList() { return zvecReadConfigU32(ConfigKey::kDebugInfo) == 1; }

void startDebugAids(const char* signature) {
  pCLGbl->dump.isOn = zvecReadConfigU32(ConfigKey::kDumpProgramInfo) == 1 || keepsDebugList();
  if (const ZV_ERR_CODE code = pCLGbl->dump.isOn ? zvOpenProgramInfoFile() : ZV_OK) {
    RT_ERROR("%s: zvOpenProgramInfoFile return failed (%s)!\n", signature, zvGetErrorString(code));
  }
  if (keepsDebugList()) pCLGbl->debugList = zvecDbgAlloc();
}

void stopDebugAids(const char* signature) {
  if (const ZV_ERR_CODE code = zvCloseProgramInfoFile()) {
    RT_ERROR("%s: zvCloseProgramInfoFile return failed (%s)!\n", signature, zvGetErrorString(code));
  }
  if (keepsDebugList()) zvecDbgFree(pCLGbl->debugList);
  // A debugger may use both libraries until the process ends.
  zvUnloadELF(/*keep=*/true);
  zvUnloadDbg(/*keep=*/true);
}

void _addDevice(ERtDeviceType type) {
  if (auto device = createDevice(type)) pCLGbl->opDevices.emplace(type, std::move(device));
}

cl_int rtDeinitClGlobal() {
  constexpr auto kSignature = "cl_int rtDeinitClGlobal()";
  if (pCLGbl == nullptr) return CL_INVALID_VALUE;
  pCLGbl->opDevices.clear();
  stopDebugAids(kSignature);
  destroyRecord(pCLGbl);
  return CL_SUCCESS;
}

cl_int rtDeinitRtGlobal() {
  constexpr auto kSignature = "cl_int rtDeinitRtGlobal()";
  if (pRtGbl == nullptr) return refuse(CL_INVALID_VALUE, "%s: pRtGbl is NULL!\n", kSignature);
  // The workers read the rest of the record, so they go before any of it changes.
  if (pRtGbl->callbackPool) pRtGbl->callbackPool->stop();
  if (pRtGbl->commandPool) pRtGbl->commandPool->stop();
  for (const auto& device : pRtGbl->devices) pRtGbl->handles.release(device->apiValue(), rtDevice::kHandleTypes);
  for (const auto& platform : pRtGbl->platforms) rtPlatform::release(platform->apiValue());
  destroyRecord(pRtGbl);
  return CL_SUCCESS;
}

// An exception that left the library's initialiser would end the process.
cl_int attempt(cl_int (*step)()) {
  try {
    return step();
  } catch (const std::exception&) {
    return CL_OUT_OF_HOST_MEMORY;
  }
}

void rtInitGlobals() {
  constexpr auto kSignature = "void rtInitGlobals()";
  if (const cl_int err = attempt(rtInitClGlobal)) {
    RT_ERROR("%s: Failed to initialize cl global (%s)!!\n", kSignature, rtGetErrorString(err));
  }
  if (const cl_int err = attempt(rtInitRtGlobal)) {
    RT_ERROR("%s: Failed to initialize rt global (%s)!!\n", kSignature, rtGetErrorString(err));
  }
}

void rtDeinitGlobals() {
  constexpr auto kSignature = "void rtDeinitGlobals()";
  if (const cl_int err = attempt(rtDeinitRtGlobal)) {
    RT_ERROR("%s: Failed to deinitialize rt global (%s)!!\n", kSignature, rtGetErrorString(err));
  }
  if (const cl_int err = attempt(rtDeinitClGlobal)) {
    RT_ERROR("%s: Failed to deinitialize cl global (%s)!!\n", kSignature, rtGetErrorString(err));
  }
}

void my_unload(void*) {
  std::scoped_lock lock(gStartMutex);
  if (--gLoadCount == 0) rtDeinitGlobals();
}

[[gnu::constructor]] void my_load() {
  std::scoped_lock lock(gStartMutex);
  rtReadAndroidProperty();
  if (gLoadCount++ == 0) rtInitGlobals();
  RT_INFO("clrtInitialize end\n");
  // Tied to this library's handle, the handler runs at dlclose as well as at exit.
  abi::__cxa_atexit(my_unload, nullptr, &__dso_handle);
}

}  // namespace

cl_int rtInitClGlobal() {
  constexpr auto kSignature = "cl_int rtInitClGlobal()";
  if (pCLGbl != nullptr) return refuse(CL_INVALID_VALUE, "%s: pCLGbl is not NULL!\n", kSignature);
  pCLGbl = std::make_unique<rtClGlobal>().release();
  startDebugAids(kSignature);
  for (const ERtDeviceType type : kOpDeviceTypes) _addDevice(type);
  RT_INFO("CL runtime is initialized.\n");
  return CL_SUCCESS;
}

cl_int rtInitRtGlobal() {
  constexpr auto kSignature = "cl_int rtInitRtGlobal()";
  if (pRtGbl != nullptr) return refuse(CL_INVALID_VALUE, "%s: pRtGbl is not NULL!\n", kSignature);
  pRtGbl = std::make_unique<rtRtGlobal>().release();

  cl_int err = CL_SUCCESS;
  const auto platform = std::make_shared<rtPlatform>();
  if (rtPlatform::allocateHdl(platform, err) == nullptr) return err;
  pRtGbl->platforms.push_back(platform);

  const auto device = std::make_shared<rtDevice>(platform);
  device->initRingBuffer();
  if (rtDevice::allocateHdl(device, err) == nullptr) {
    rtPlatform::release(platform->apiValue());
    return err;
  }
  pRtGbl->commandPool = std::make_unique<rtThreadPool>(kCommandWorkers);
  pRtGbl->callbackPool = std::make_unique<rtThreadPool>(kCallbackWorkers);
  pRtGbl->devices.push_back(device);
  return CL_SUCCESS;
}

rtRtGlobal::~rtRtGlobal() = default;

rtHandle& rtHandle::instance() {
  if (pRtGbl == nullptr) throw rtException(CL_INVALID_PLATFORM, "The run-time is not running");
  return pRtGbl->handles;
}

void rtRefCollector::watch(std::weak_ptr<const void> object, std::string typeName) {
  std::scoped_lock lock(mMutex);
  mTypeNames.emplace(std::move(object), std::move(typeName));
}

void rtRefCollector::sweep() {
  constexpr auto kSignature = "void rtRefCollector::sweep()";
  for (const auto& [watched, typeName] : mTypeNames) {
    const auto object = watched.lock();
    if (!object) continue;
    RT_ERROR("%s: Reference cycle detected!! Pointer type: %s, Pointer: %p\n", kSignature, typeName.c_str(),
             object.get());
  }
}
