/*
 * Keeps one use of a batch inside a group: its own parameters and arguments, the instances it
 * waits for, and the subcommand built from them. New arguments, TCM memories or windows mark the
 * instance stale, and prepareSubcmd() then builds the subcommand anew, from a recorded batch or
 * from a pattern. createNxuSubCmd() adds the result to a device command, so it needs a successful
 * prepareSubcmd() first. A batch triggered on the CPU gets its arguments checked and no
 * subcommand. The subcommand parameters have a mutex of their own; the other state relies on the
 * group lock.
 */
#include "batchgroup/batch_instance.h"

#include <algorithm>

#include "batch/batch.h"
#include "batch/batch_binary.h"
#include "core/error.h"
#include "core/globals.h"

namespace {

// Sorting has to come first, since std::unique drops only equal neighbours: ids 7, 3, 7 become 3,
// 7, 7 and then 3, 7. An event listed twice thus gives one dependency.
rtBatchInstance::List sortedById(rtBatchInstance::List instances) {
  std::ranges::sort(instances, {}, &rtBatchInstance::id);
  instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
  return instances;
}

// Compares place and not identity: another memory object with the same address and size, under the
// same key, counts as unchanged.
bool liesAtSamePlace(const rtTcmWindows::value_type& a, const rtTcmWindows::value_type& b) {
  return a.first == b.first && a.second->getPA() == b.second->getPA() && a.second->getSize() == b.second->getSize();
}

std::string listIds(const std::vector<rt_uint>& ids) {
  std::string text;
  for (const rt_uint id : ids) text += concat(id, ',');
  return text;
}

std::nullptr_t failSubCmd(const char* format) {
  constexpr auto kSignature = "DeviceSubCmd *rtBatchInstance::createNxuSubCmd(DeviceCmd *, cl_int &)";
  RT_ERROR(format, kSignature);
  return nullptr;
}

}  // namespace

cl_int rtBatchInstance::checkBatch(const rtBatchBase& batch) {
  constexpr auto kSignature =
      "rtBatchInstance::rtBatchInstance(const std::shared_ptr<rtBatchBase> &, rt_uint, const std::string &, cl_int &)";
  if (batch.objectType() != HDL_BATCH) return CL_SUCCESS;
  // The cast rests on the object type tested above; a batch of another type has passed already.
  const auto& recorded = static_cast<const rtBatch&>(batch);
  if (recorded.state() != rtBatch::State::kFinalized) {
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Batch \"%s\" must be finalized first.\n", kSignature,
                  batch.name().c_str());
  }
  if (recorded.kernelUsesEdma()) RT_INFO("The batch(%s) used EDMA in kernel.\n", batch.name().c_str());
  return CL_SUCCESS;
}

// The later initialisers read mBatch because batch has been moved from, so mBatch must be declared
// before them. Newer arguments and subcommand parameters of the batch come in through
// updateArgDataList() and updateSubCmdProperty().
rtBatchInstance::rtBatchInstance(std::shared_ptr<rtBatchBase> batch, List waits)
    : mBatch(std::move(batch)),
      mId(pRtGbl->batchInstanceIds.next()),
      mWaits(sortedById(std::move(waits))),
      mCmdParams(mBatch->cmdParams()),
      mSubcmdParams(mBatch->subcmdParams()),
      mArguments(mBatch->argValues()) {}

rtBatch* rtBatchInstance::recordedBatch() const {
  return isCreateFromBatch() ? static_cast<rtBatch*>(mBatch.get()) : nullptr;
}

void rtBatchInstance::printWaitDependency() const {
  std::string addresses;
  for (const rtBatchInstance* waited : mWaits) {
    addresses += concat(addresses.empty() ? "" : ", ", reinterpret_cast<uintptr_t>(waited));
  }
  RT_INFO(" %p waits [ %s ] \n", this, addresses.c_str());
}

rt_uint64 rtBatchInstance::getHseLocalKey() const {
  const auto lock = mBatch->lock();
  return mBatch->hseLocalKey();
}

cl_int rtBatchInstance::setProperty(cl_batch_group_event_property_type type, cl_ulong value) {
  constexpr auto kSignature =
      "cl_int rtBatchInstance::setProperty(const cl_batch_group_event_property_type, const cl_ulong)";
  const auto key = subcmdParamOf(type);
  // Affinity is a known key and still refused: it cannot be set through an event.
  if (!key || key == dravix_subcmd_param_type::kAffinity) {
    return refuse(CL_INVALID_VALUE, "%s: Invalid event property type: %d\n", kSignature, static_cast<int>(type));
  }
  if (key == dravix_subcmd_param_type::kBoost && value > kMaxBoost) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_BOOST_VALUE_QBX property value should be 0~100.\n", kSignature);
  }
  setSubcmdParam(*key, value);
  return CL_SUCCESS;
}

// Does not mark the instance stale: sendSubcmdParams() reads the table afresh for each device
// subcommand, so nothing already prepared depends on it.
void rtBatchInstance::setSubcmdParam(dravix_subcmd_param_type key, rt_uint64 value) {
  std::scoped_lock lock(mParamMutex);
  mSubcmdParams.set(key, value);
}

cl_int rtBatchInstance::setArg(cl_uint index, size_t size, const void* value) {
  const cl_int err = mBatch->setArgOf(mArguments, index, size, value);
  if (err == CL_SUCCESS) mStale = true;
  return err;
}

void rtBatchInstance::updateArgDataList(const rtBatchArgValues& values) {
  mStale = true;
  mArguments = values;
}

void rtBatchInstance::updateSubCmdProperty(const rtSubcmdParamTable& params) {
  std::scoped_lock lock(mParamMutex);
  mSubcmdParams = params;
}

void rtBatchInstance::updateTcmList(rt_size position, const ZvecMem& memory) {
  ZvecMem& current = mTcmMemories[position];
  if (current == memory) return;
  current = memory;
  mStale = true;
}

void rtBatchInstance::setTcmWindows(rtTcmWindows windows) {
  // The four-iterator form also tells lists of different lengths apart. On a match the old windows
  // are kept, the new ones are dropped, and no rebuild is caused.
  if (std::equal(windows.begin(), windows.end(), mTcmWindows.begin(), mTcmWindows.end(), liesAtSamePlace)) return;
  mTcmWindows = std::move(windows);
  mStale = true;
}

cl_int rtBatchInstance::prepareSubcmd(const std::string& groupName) {
  // Still set after a failed call, so the next one tries again.
  if (!mStale) return CL_SUCCESS;
  rtBatch* recorded = recordedBatch();
  const cl_int err = recorded ? prepareBatchSubcmd(*recorded, groupName) : preparePatternSubcmd(groupName);
  // The CPU has no subcommand that could be up to date.
  if (err == CL_SUCCESS && mSubCmd) mStale = false;
  for (const ZV_HW_ENGINE engine : mBatch->engines()) {
    RT_INFO("Subcmd %d is configured.\n", static_cast<int>(mId));
    RT_INFO("      .enabledEngine = %s\n", rtGetEngineString(engine));
  }
  return err;
}

cl_int rtBatchInstance::prepareBatchSubcmd(rtBatch& batch, const std::string& groupName) {
  constexpr auto kSignature = "cl_int rtBatchInstance::prepareBatchSubcmd(const std::string &)";
  const ZV_HW_ENGINE engine = batch.trigger();
  if (engine == ZV_NXU_BHX_CPU) {
    RT_INFO("Batch %p trigger in CPU\n", &batch);
    return batch.checkCpuArguments(mArguments);
  }
  if (engine == ZV_NXU_ENGINE_UNKNOWN) return refuse(CL_INVALID_VALUE, "%s: Unknown trigger target.\n", kSignature);
  // The former subcommand is destroyed first, so its device memory is given back before the new
  // one asks for its own. After a failure the unfinished one stays in mSubCmd, but the instance is
  // still stale and the next call replaces it.
  if (const cl_int err = batch.prepareSubcmd(mSubCmd.emplace(mId, engine), mArguments, mTcmMemories, groupName)) {
    return err;
  }
  RT_INFO(engine == ZV_NXU_BHX_EDMA ? "Succeed to send to eDMA.\n" : "Succeed to send to ZVEC.\n");
  return CL_SUCCESS;
}

// The pattern library is not asked to serve two instances of one template at once.
cl_int rtBatchInstance::preparePatternSubcmd(const std::string& groupName) {
  const auto batchLock = mBatch->lock();
  if (const cl_int err = mBatch->checkArgIsSet(mArguments)) return err;
  // The pattern is made once and then kept; later calls only give it new memories and arguments.
  if (!mPattern) mPattern = static_cast<const rtBatchBinary&>(*mBatch).createPattern();
  if (!mPattern) return CL_INVALID_BATCH_BINARY_QBX;

  mPattern->updateTcm(mBatch->tcmInfos(), mTcmMemories);
  mPattern->updateArg(mArguments, mTcmWindows);
  // Carries just the id and the engine, but its presence lets prepareSubcmd() clear mStale.
  mSubCmd.emplace(mId, ZV_NXU_BHX_PATTERN);
  mPattern->setupSubcmd(groupName + ':' + mBatch->name() + ':' + std::to_string(mId));
  RT_INFO("Succeed to send to pattern.\n");
  return CL_SUCCESS;
}

// A pattern's template has to be asked, because rtGetDeviceType() answers kZvec for
// ZV_NXU_BHX_PATTERN whatever the template says.
dravix_device_type rtBatchInstance::deviceType() const {
  if (mPattern) return mPattern->patternTemplate().getDeviceType();
  return rtGetDeviceType(mSubCmd->engine());
}

DeviceSubCmd* rtBatchInstance::createNxuSubCmd(DeviceCmd& cmd) {
  std::vector<ZvecMem> buffers = mPattern ? mPattern->subcmdBuffers() : mSubCmd->info().cmdBuffers;
  // Both handles are copied out here because buffers is moved into createSubCmd() below. With
  // fewer than two buffers, at() throws.
  const ZvecMem driverInfo = buffers.at(0);
  const ZvecMem program = buffers.at(1);
  logSubcmdBuffers(driverInfo, program);

  mDeviceSubCmd = cmd.createSubCmd(deviceType(), std::move(buffers));
  if (mDeviceSubCmd == nullptr) return failSubCmd("%s: Fail to createSubCmd\n");
  mDeviceSubCmd->id = mId;
  if (mDeviceSubCmd->addCmdBuf(0, driverInfo, dravix_cb_direction::kInOut) != 0 ||
      mDeviceSubCmd->addCmdBuf(1, program, dravix_cb_direction::kIn) != 0) {
    return failSubCmd("%s: Fail to addSubCmd to DravixCmd\n");
  }

  std::vector<rt_uint> dependencies;
  // Dependencies are given by instance id, the same number that each device subcommand gets as its
  // id above.
  for (const rtBatchInstance* waited : mWaits) dependencies.push_back(waited->mId);
  if (cmd.setDependency(mDeviceSubCmd, dependencies) != 0) return failSubCmd("%s: Fail to setDependency\n");
  RT_INFO("engine->addSubCmd: subcmd_id=%d, engineType=%s, dependency=%s \n", static_cast<int>(mId),
          mSubCmd->engineTypeStr(), listIds(dependencies).c_str());

  sendSubcmdParams();
  return mDeviceSubCmd;
}

void rtBatchInstance::logSubcmdBuffers(const ZvecMem& driverInfo, const ZvecMem& program) const {
  RT_INFO("%s: \n", mPattern ? "pattern" : mSubCmd->engine() == ZV_NXU_BHX_EDMA ? "EDMA descriptor" : "ZVEC KREG");
  RT_INFO("BufDrvInfo: va=%#lX, iova=%#lX, size=%#lx \n", reinterpret_cast<uintptr_t>(driverInfo->getVA()),
          driverInfo->getPA(), driverInfo->getSize());
  RT_INFO("BufKreg: va=%#lX, iova=%#lX, size=%#lx \n", reinterpret_cast<uintptr_t>(program->getVA()), program->getPA(),
          program->getSize());
}

// The instance's own parameters override those of a pattern. The keys of a pattern come from its binary, and only a map
// takes any key.
void rtBatchInstance::sendSubcmdParams() const {
  const auto send = [this](dravix_subcmd_param_type key, rt_uint64 value) { mDeviceSubCmd->setParam(key, value); };
  if (mPattern) {
    std::map<dravix_subcmd_param_type, rt_uint64> params = mPattern->patternTemplate().getSubCmdParameter();
    {
      std::scoped_lock lock(mParamMutex);
      mSubcmdParams.forEach([&](dravix_subcmd_param_type key, rt_uint64 value) { params[key] = value; });
    }
    for (const auto& [key, value] : params) send(key, value);
    return;
  }
  rtSubcmdParamTable params;
  {
    // Copied, so that setParam() is called without holding the mutex.
    std::scoped_lock lock(mParamMutex);
    params = mSubcmdParams;
  }
  params.forEach(send);
}
