#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/semaphore_links.h"
#include "batch/sub_cmd.h"
#include "services/optimizer/src/gopt.h"
#include "zvec_sys/batch_info.h"

class rtBatch;
struct RtOptCmd;

// A launch or a copy that was recorded into a batch. No queue ever sees it: its batch takes it through the steps below,
// in their order, with the batch mutex held.
class rtBatchCmd : public std::enable_shared_from_this<rtBatchCmd> {
 public:
  rtBatchCmd(const rtBatchCmd&) = delete;
  rtBatchCmd& operator=(const rtBatchCmd&) = delete;
  virtual ~rtBatchCmd() = default;

  // Unique in its batch.
  const std::string& name() const { return mName; }
  // Null once the batch is gone.
  std::shared_ptr<rtBatch> batch() const { return mBatch.lock(); }
  rtSemaphoreLinks& links() { return mLinks; }

  // Recording. A constructor only checks; the batch learns of the command's buffers and kernel when it accepts it.

  // `earlier` belongs to the same batch.
  void addWait(const rtBatchCmd& earlier) { mWaits.push_back(&earlier); }
  virtual void addResourcesTo(rtBatch& batch) const = 0;

  // Finalisation.

  virtual cl_int setGoptInfo(gopt::GOPT& optimiser) const = 0;
  // Once the batch's buffers are placed. Returns the engine that the command needs.
  virtual ZV_HW_ENGINE setupEngine(rtBatch& batch) = 0;
  // The engine's record of the command's own step, and of the step before or after it that only waits or wakes.
  virtual std::shared_ptr<zvec_sys::Zvec_CmdInfo> getBatchInfo(const rtBatch& batch, const RtOptCmd& optCmd) const = 0;
  std::shared_ptr<zvec_sys::Zvec_CmdInfo> getHseBatchInfo(const RtOptCmd& optCmd, bool wait);

  // The first finalisation of a group: writes the ids of the command's semaphores into the engine's records.
  virtual cl_int fillHseInfo() = 0;

  bool waitsOnSemaphore() const { return mLinks.has(rtSemaphore::Role::kWait); }
  bool wakesSemaphore() const { return mLinks.has(rtSemaphore::Role::kWake); }

 protected:
  explicit rtBatchCmd(rtBatch& batch);

  // Names the command `prefix` and then `given`, or an automatic name that begins with `automatic`.
  cl_int setCmdName(const char* signature, rtBatch& batch, std::string_view prefix, const char* given,
                    const char* automatic);

  const std::vector<gopt::EventKey>& waits() const { return mWaits; }
  gopt::EventKey eventKey() const { return this; }
  gopt::CmdInfo goptCmdInfo(rt_uint kernelId, gopt::Engine engine) const;

  const rtHseProperty& hseProperty() const { return mLinks.hseProperty(); }
  // Hands the two lists of links, and the records of the two semaphore steps, to the fillers of `Device`.
  template <typename Device>
  cl_int fillSemaphoreSteps() const {
    zvec_sys::Zvec_HseInfo noStep;  // a launch whose semaphores are all arguments has links, but no such steps
    const cl_int err = Device::fillHSEWaitInfo(hseProperty().waitList, mWaitHseInfo ? *mWaitHseInfo : noStep);
    if (err != CL_SUCCESS) return err;
    return Device::fillHSEWakeInfo(hseProperty().wakeList, mWakeHseInfo ? *mWakeHseInfo : noStep);
  }

 private:
  const std::weak_ptr<rtBatch> mBatch;
  const rt_uint mId;
  std::string mName;
  std::vector<gopt::EventKey> mWaits;  // the commands that it waits for, which only the optimiser needs to know

  rtSemaphoreLinks mLinks{*this};
  std::shared_ptr<zvec_sys::Zvec_HseInfo> mWaitHseInfo;  // each null unless the command has that step
  std::shared_ptr<zvec_sys::Zvec_HseInfo> mWakeHseInfo;
};
