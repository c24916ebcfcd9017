/*
 * Builds contexts, answers queries about them, and keeps their buffer names and quality-of-service
 * options. Both public create() calls end in the private one, which makes the object, runs init()
 * and enters it in the handle table; err is written only on failure. After creation, the name list
 * and the options are changed under mMutex, while automatic names come from atomic counters and
 * need no lock.
 */
#include "core/context.h"

#include <algorithm>

#include "core/device.h"
#include "core/error.h"
#include "core/globals.h"
#include "core/platform.h"
#include "memory/mem_manager.h"
#include "queue/thread_pool.h"
#include "zvec_pattern/pattern_manager.h"

cl_context rtContext::create(const cl_context_properties* properties, cl_uint numDevices, const cl_device_id* devices,
                             cl_int& err) {
  constexpr auto kSignature =
      "static cl_context rtContext::create(const cl_context_properties *, cl_uint, const cl_device_id *, "
      "PFN_CTX_NOTIFY, void *, cl_int &)";
  // A null array becomes an empty span whatever numDevices says, and addDevices() refuses that
  // with CL_INVALID_VALUE.
  return create(kSignature, properties, {devices, devices != nullptr ? numDevices : 0}, err);
}

cl_context rtContext::create(const cl_context_properties* properties, cl_device_type type, cl_int& err) {
  constexpr auto kSignature =
      "static cl_context rtContext::create(const cl_context_properties *, cl_device_type, PFN_CTX_NOTIFY, void *, "
      "cl_int &)";
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  // One platform and one device are asked for, so the context has a single device even when more
  // match the type.
  if (const cl_int code = rtPlatform::getIDs(1, &platform, nullptr)) return failCreation(err, code);
  if (const cl_int code = rtDevice::getIDs(platform, type, 1, &device, nullptr)) return failCreation(err, code);
  return create(kSignature, properties, {&device, 1}, err);
}

cl_context rtContext::create(const char* signature, const cl_context_properties* properties,
                             std::span<const cl_device_id> devices, cl_int& err) {
  const auto context = std::make_shared<rtContext>();
  // When init() fails, the only shared_ptr goes out of scope on return, so the half-built context
  // is destroyed without ever getting a handle.
  if (const cl_int code = context->init(properties, devices)) {
    return failCreation(err, refuse(code, "%s: Failed to create context!\n", signature));
  }
  return allocateHdl(context, err);
}

cl_int rtContext::init(const cl_context_properties* properties, std::span<const cl_device_id> devices) {
  // Devices come first: rtMemManager below takes mDevices.front(), which exists only because
  // addDevices() refuses an empty list.
  if (const cl_int err = addDevices(devices)) return err;
  copyProperties(properties);
  // The command pool and both managers are given the raw session pointer, so the session has to
  // exist and be open before them.
  if (const cl_int err = initSession()) return err;
  mNxuCmdPool.emplace(mSession.get());
  mMemManager = std::make_shared<rtMemManager>(mSession.get(), mDevices.front());
  mPatternManager = std::make_shared<PatternManager>(mSession.get());
  initQos();
  return CL_SUCCESS;
}

cl_int rtContext::addDevices(std::span<const cl_device_id> devices) {
  if (devices.empty()) return CL_INVALID_VALUE;
  for (const cl_device_id value : devices) {
    auto device = rtDevice::get(value);
    if (!device) return CL_INVALID_DEVICE;
    // A repeated device is dropped: A, B, A is stored as A, B, and CL_CONTEXT_NUM_DEVICES then
    // answers 2.
    if (std::find(mDevices.begin(), mDevices.end(), device) == mDevices.end()) mDevices.push_back(std::move(device));
  }
  return CL_SUCCESS;
}

void rtContext::copyProperties(const cl_context_properties* properties) {
  if (properties != nullptr) {
    RT_WARNING("Not supported context properties!!\n");
    while (*properties != 0) mProperties.push_back(*properties++);
  }
  // Null properties still leave this single 0, so a CL_CONTEXT_PROPERTIES query returns one entry
  // rather than none.
  mProperties.push_back(0);
}

cl_int rtContext::initSession() {
  constexpr auto kSignature = "cl_int rtContext::initSession()";
  mSession = std::make_unique<Session>();
  return mSession->isOpen() ? CL_SUCCESS : refuse(CL_OUT_OF_RESOURCES, "%s: Failed to create session.\n", kSignature);
}

void rtContext::initQos() {
  constexpr auto kSignature =
      "rtContext::rtContext(const cl_context_properties *, cl_uint, const cl_device_id *, PFN_CTX_NOTIFY, void *, "
      "cl_int &)";
  if (mQos.emplace().initialize()) return;
  RT_ERROR("%s: Failed to initialize QoS\n", kSignature);
  // The failure does not stop the creation. With mQos empty, setOption() throws and activeQos()
  // returns at once.
  mQos.reset();
}

rtContext::~rtContext() {
  constexpr auto kSignature = "virtual rtContext::~rtContext()";
  // This only reports: a name still here was added by addMemObject() without a matching
  // removeMemObject(). Nothing is released for it.
  if (!mMemList.empty()) RT_ERROR("%s: mMemList is not empty.\n", kSignature);
  for (const auto& entry : mMemList) RT_WARNING("cl_mem %p is not normal released.\n", entry.second);
}

cl_int rtContext::getInfo(cl_context_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtContext::getInfo(cl_context_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_CONTEXT_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_CONTEXT_NUM_DEVICES: return reply.with(static_cast<cl_uint>(mDevices.size()));
    case CL_CONTEXT_DEVICES: {
      std::vector<cl_device_id> values;
      for (const auto& device : mDevices) values.push_back(device->apiValue());
      return reply.withArray(values);
    }
    case CL_CONTEXT_PROPERTIES: RT_WARNING("Not support context properties!\n"); return reply.withArray(mProperties);
    default: return refuseQuery(kSignature, param);
  }
}

// The counter's old value is used, so the first name ends in 0. The increment is atomic, so two
// threads calling at once get different numbers.
std::string rtContext::getAutoMemName() { return "auto_buf_name_" + std::to_string(mAutoMemNames++); }

std::string rtContext::getAutoImplicitBatchName() { return "implicit_batch_" + std::to_string(mImplicitBatches++); }

std::string rtContext::getAutoImplicitBatchGroupName() {
  return "implicit_batch_group_" + std::to_string(mImplicitGroups++);
}

cl_int rtContext::addMemObject(const std::string& name, cl_mem buffer) {
  constexpr auto kSignature = "cl_int rtContext::addMemObject(const std::string &, cl_mem)";
  std::scoped_lock lock(mMutex);
  // try_emplace leaves an existing entry as it is, so the buffer that took the name first keeps
  // it.
  if (mMemList.try_emplace(name, buffer).second) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE, "%s: The user specified name(%s) is duplicated !\n", kSignature, name.c_str());
}

void rtContext::removeMemObject(const std::string& name) {
  constexpr auto kSignature = "void rtContext::removeMemObject(const std::string &)";
  std::scoped_lock lock(mMutex);
  if (mMemList.erase(name) == 0) RT_ERROR("%s: cannot find the memObj %s\n", kSignature, name.c_str());
}

cl_int rtContext::setOption(context_option_type type, cl_int value) {
  // Valid types run from 0 to kOptionCount - 1. Failures in this method are thrown, not returned,
  // so callers must be ready to catch rtException.
  if (type < 0 || type >= rtContextQos::kOptionCount) {
    throw rtException(CL_INVALID_VALUE, concat("Unknown context option type: ", type));
  }
  std::scoped_lock lock(mMutex);
  if (!mQos) throw rtException(CL_INVALID_VALUE, "Failed to set option, QoS instance not exists");
  mQos->setOption(type, value);
  return CL_SUCCESS;
}

void rtContext::activeQos() {
  // Most contexts never set an option, and then the pools' threads need not be read.
  if (!mQos || !mQos->isRequested()) return;
  // The pools' own locks are not taken under the context's.
  std::set<rt_int> workers = pRtGbl->commandPool->getThreads();
  // merge() forms the union of both pools: a value found in both sets is kept once.
  workers.merge(pRtGbl->callbackPool->getThreads());
  std::scoped_lock lock(mMutex);
  mQos->activate(std::move(workers));
}
