/*
 * Gathers the semaphore-linked subcommands of a batch group and ties them into one pack. offer()
 * takes candidates one at a time and counts them by kind; once all are in, tie() compares the
 * counts with the device's units and only then links the subcommands through the DeviceCmd. The
 * list holds raw pointers, so the subcommands must stay alive until tie() has run.
 */
#include "batchgroup/subcmd_pack.h"

#include "core/device.h"
#include "core/logging.h"

namespace {

constexpr auto kSignature =
    "cl_int rtBatchGroup::buildNxuCmd(DeviceCmd *, std::map<dravix_cmd_param_type, rt_uint64> &)";

}  // namespace

cl_int rtSubcmdPack::offer(const rtBatchInstance& instance, DeviceSubCmd* subCmd) {
  constexpr rt_uint kOtherDeviceType = 3;
  const rt_uint64 localKey = instance.getHseLocalKey();
  // Key 0 means no semaphore links: the instance is neither counted nor stored, and the call still
  // succeeds.
  if (localKey == 0) return CL_SUCCESS;
  if (instance.isEdmaTrigger()) {
    ++mEdmaCount;
  } else if (instance.isZvecTrigger()) {
    ++mZvecCount;
  } else {
    return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: HSE RT2NXU: deviceType(%u) with hse is not supported \n",
                  kSignature, kOtherDeviceType);
  }
  mLocalKey = localKey;
  mSubCmds.push_back(subCmd);
  return CL_SUCCESS;
}

cl_int rtSubcmdPack::tie(DeviceCmd& cmd, const rtDevice& device) const {
  if (empty()) return CL_SUCCESS;
  // The counts are checked before any dependency is set, and also for a pack of one, which makes
  // no pairs below.
  if (const cl_int err = checkUnits(device)) return err;
  DeviceSubCmd* first = mSubCmds.front();
  // Each other subcommand is tied to the first, not to its neighbour: A, B, C gives the pairs (A,
  // B) and (A, C). A failure part-way does not undo the pairs already set in cmd.
  for (DeviceSubCmd* other : mSubCmds) {
    if (other == first) continue;
    if (const int result = cmd.setDependencyPack(first, other)) {
      return refuse(CL_OUT_OF_DEVICE_UNITS_QBX, "%s: HSE RT2NXU: fail to pack cmd %p to %p, err = %d\n", kSignature,
                    other, first, result);
    }
    RT_INFO("HSE RT2NXU: success to pack cmd %p to %p\n", other, first);
  }
  return CL_SUCCESS;
}

cl_int rtSubcmdPack::checkUnits(const rtDevice& device) const {
  RT_INFO("HSE RT2NXU: zvecNum(%d) \n", static_cast<int>(mZvecCount));
  if (mZvecCount > device.zvecUnits()) {
    return refuse(CL_OUT_OF_DEVICE_UNITS_QBX,
                  "%s: HSE RT2NXU: the batchGroup(%p) of packed batches with localKey(%lu) need %u zvec, but only %u "
                  "on the platform \n",
                  kSignature, mGroup, mLocalKey, mZvecCount, device.zvecUnits());
  }
  RT_INFO("HSE RT2NXU: edmaNum(%d) \n", static_cast<int>(mEdmaCount));
  if (mEdmaCount > device.edmaUnits()) {
    return refuse(CL_OUT_OF_DEVICE_UNITS_QBX,
                  "%s: HSE RT2NXU: the batchGroup(%p) of packed batches with localKey(%lu) need %u edma, but only %u "
                  "on the platform \n",
                  kSignature, mGroup, mLocalKey, mEdmaCount, device.edmaUnits());
  }
  return CL_SUCCESS;
}
