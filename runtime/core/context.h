#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/api_object.h"
#include "core/context_qos.h"
#include "core/helpers.h"
#include "core/nxu_cmd_pool.h"
#include "core/query.h"
#include "zvec_sys/session.h"

class rtCommand;
class rtBufferBase;
class rtDevice;
class rtMemManager;

namespace zvec_pattern::pattern_manager {
class PatternManager;
}

using PFN_CTX_NOTIFY = void(CL_CALLBACK*)(const char* message, const void* info, size_t infoSize, void* userData);

// A context owns the connection to the accelerator, and the names and settings of what is created in it. Everything
// created in a context keeps it alive.
class rtContext : public rtApiObject<rtContext, cl_context, CL_INVALID_CONTEXT> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_CONTEXT};

  using PatternManager = zvec_pattern::pattern_manager::PatternManager;

  // The library has nothing to tell a context's notify callback, so it is not passed.
  static cl_context create(const cl_context_properties* properties, cl_uint numDevices, const cl_device_id* devices,
                           cl_int& err);
  static cl_context create(const cl_context_properties* properties, cl_device_type type, cl_int& err);

  // For create() alone.
  rtContext() : rtApiObject(HDL_CONTEXT) {}
  ~rtContext() override;

  cl_int getInfo(cl_context_info param, QueryReply reply) const;

  // These never change, and need no lock.
  const std::vector<std::shared_ptr<rtDevice>>& getDeviceList() const { return mDevices; }
  rtNxuCmdPool& nxuCmdPool() { return *mNxuCmdPool; }
  Session& session() const { return *mSession; }
  const std::shared_ptr<rtMemManager>& memManager() const { return mMemManager; }
  const std::shared_ptr<PatternManager>& patternManager() const { return mPatternManager; }

  // Names for what the application did not name.
  std::string getAutoMemName();
  std::string getAutoImplicitBatchName();
  std::string getAutoImplicitBatchGroupName();

  // A buffer's name is unique in its context; one that is taken gives CL_INVALID_VALUE.
  cl_int addMemObject(const std::string& name, cl_mem buffer);
  void removeMemObject(const std::string& name);

  // Has its queue forget a command that is being destroyed. The context's lock lets one command go at a time.
  void clearCmd(const rtCommand& command, const std::list<rtCommand*>& woken);

  // A DRAM buffer that starts with `code`, whose hash is `hash`: a new one, or one that a kernel with that hash still
  // holds. Whoever keeps it must keep the context. Throws CL_OUT_OF_RESOURCES.
  std::shared_ptr<rtBufferBase> querryInstructionBuffer(const std::string& kernelName, const rtHash& hash,
                                                        const std::vector<rt_uchar>& code);

  // Quality of service. Both throw CL_INVALID_VALUE on failure; activeQos is called just before each device run.
  cl_int setOption(context_option_type type, cl_int value);
  void activeQos();

 private:
  static cl_context create(const char* signature, const cl_context_properties* properties,
                           std::span<const cl_device_id> devices, cl_int& err);
  cl_int init(const cl_context_properties* properties, std::span<const cl_device_id> devices);
  cl_int addDevices(std::span<const cl_device_id> devices);
  void copyProperties(const cl_context_properties* properties);
  cl_int initSession();
  void initQos();

  std::vector<std::shared_ptr<rtDevice>> mDevices;
  std::vector<cl_context_properties> mProperties;  // with the terminating 0

  std::atomic<rt_uint64> mAutoMemNames = 0;
  std::atomic<rt_uint64> mImplicitBatches = 0;
  std::atomic<rt_uint64> mImplicitGroups = 0;

  // Guarded by mMutex.
  std::unordered_map<std::string, cl_mem> mMemList;
  std::map<rtHash, std::weak_ptr<rtBufferBase>> mInstructionBuffers;
  std::optional<rtContextQos> mQos;  // empty when the system offers none

  // Last, and in this order: each is destroyed before what it uses.
  std::unique_ptr<Session> mSession;
  std::optional<rtNxuCmdPool> mNxuCmdPool;
  std::shared_ptr<rtMemManager> mMemManager;
  std::shared_ptr<PatternManager> mPatternManager;
};
