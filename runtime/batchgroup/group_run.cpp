// Enqueueing a group, and its run on a worker.
#include <algorithm>

#include "batch/batch.h"
#include "batch/batch_binary.h"
#include "batchgroup/batch_group.h"
#include "batchgroup/cmd_params.h"
#include "batchgroup/subcmd_pack.h"
#include "core/context.h"
#include "core/trace.h"
#include "queue/command_queue.h"
#include "zvec_common/scope_exit.h"
#include "zvec_sys/config.h"

using Status = rtBatchGroup::BatchGroupStatus;

// Holds a group in the status Enqueued from its construction until it runs, or is dropped without having run.
class rtBatchGroupRunCmd final : public rtCommand {
 public:
  rtBatchGroupRunCmd(std::shared_ptr<rtCommandQueue> queue, cl_command_type type, std::shared_ptr<rtBatchGroup> group,
                     rtBatchGroup::Refresh refresh)
      : rtCommand(std::move(queue), type, "Run batch group"), mGroup(std::move(group)) {
    std::scoped_lock lock(mGroup->mMutex);
    mGroup->requireStatus({Status::Finalized}, CL_INVALID_SCHEDULER_QBX, ") is invalid");
    mGroup->updateImplicitBatch(refresh);
    mOwnParams = mGroup->mCmdParams;
    mGroup->mStatus = Status::Enqueued;
  }

  ~rtBatchGroupRunCmd() override {
    if (!mStarted) {
      std::scoped_lock lock(mGroup->mMutex);
      if (mGroup->mStatus == Status::Enqueued) mGroup->mStatus = Status::Finalized;
    } else if (mGroup->mImplicit) {
      // Taking apart an implicit group and its batch is most of the work of a plain enqueue.
      queue()->leaveToFinisher(*this, std::move(mGroup));
    }
  }

 private:
  void execute() override {
    mStarted = true;
    std::scoped_lock lock(mGroup->mMutex);
    mGroup->checkStatusesAndSet({Status::Enqueued}, Status::Running);
    // However the run ends, the group can be enqueued again.
    const zvec_common::ScopeExit finish([this] { mGroup->mStatus = Status::Finalized; });
    setError(mGroup->run(queue()->isPowerSave(), mOwnParams));
  }

  std::shared_ptr<rtBatchGroup> mGroup;
  rtCmdParams mOwnParams;  // the group's, as they were at the enqueue
  bool mStarted = false;
};

cl_int rtBatchGroup::enqueue(cl_command_queue queue, cl_batch_group_qbx group, const rtEnqueueArgs& args) {
  const std::shared_ptr<rtCommandQueue> target = rtCommandQueue::get(queue);
  if (!target) return CL_INVALID_COMMAND_QUEUE;
  const std::shared_ptr<rtBatchGroup> found = get(group);
  if (!found) return CL_INVALID_BATCH_GROUP_OBJECT_QBX;
  return found->enqueue(target, args, CL_COMMAND_BATCH_GROUP_QBX, Refresh::kNothing);
}

cl_int rtBatchGroup::enqueue(const std::shared_ptr<rtCommandQueue>& queue, const rtEnqueueArgs& args,
                             cl_command_type type, Refresh refresh) {
  if (queue->context() != mContext) return CL_INVALID_CONTEXT;
  return queue->enqueue(args,
                        [&] { return std::make_shared<rtBatchGroupRunCmd>(queue, type, shared_from_this(), refresh); });
}

void rtBatchGroup::enqueueBatch(cl_command_queue queue, cl_batch_qbx batch, const rtEnqueueArgs& args) {
  const std::shared_ptr<rtCommandQueue> target = rtCommandQueue::get(queue);
  if (!target) throw rtException(CL_INVALID_COMMAND_QUEUE, "Invalid command queue");
  const std::shared_ptr<rtBatchBase> found = rtBatchBase::get(batch);
  if (!found) throw rtException(CL_INVALID_BATCH_OBJECT_QBX, "Invalid batch object");
  enqueueBatch(target, found, args, CL_COMMAND_BATCH_GROUP_QBX);
}

// A recorded batch gets a new group each time. A batch from a binary keeps one, and with it the device command.
void rtBatchGroup::enqueueBatch(const std::shared_ptr<rtCommandQueue>& queue, const std::shared_ptr<rtBatchBase>& batch,
                                const rtEnqueueArgs& args, cl_command_type type) {
  const auto makeGroup = [&] { return createImplicitBatchGroup(batch); };
  std::shared_ptr<rtBatchGroup> group;
  Refresh refresh = Refresh::kNothing;
  if (batch->objectType() == HDL_PATTERN) {
    bool reused = false;
    group = static_cast<rtBatchBinary&>(*batch).keptGroup(reused, makeGroup);
    refresh = reused ? Refresh::kInstanceAndParams : Refresh::kInstance;
  } else {
    group = makeGroup();
  }
  if (const cl_int err = group->enqueue(queue, args, type, refresh)) {
    throw rtException(err, "Failed to enqueue implicit batch group");
  }
}

std::shared_ptr<rtBatchGroup> rtBatchGroup::createImplicitBatchGroup(const std::shared_ptr<rtBatchBase>& batch) {
  const std::shared_ptr<rtContext>& context = batch->context();
  auto group = std::make_shared<rtBatchGroup>(context, context->getAutoImplicitBatchGroupName(), /*implicit=*/true);
  if (const cl_int err = group->addInstance(batch, {})) {
    throw rtException(err, "Failed to add batch to implicit batch group");
  }
  group->finalize();
  return group;
}

void rtBatchGroup::updateImplicitBatch(Refresh refresh) {
  if (refresh == Refresh::kNothing) return;
  rtBatchInstance& instance = *mInstances.front();
  const rtBatchBase& batch = instance.batch();
  const auto batchLock = batch.lock();
  instance.updateArgDataList(batch.argValues());
  instance.updateSubCmdProperty(batch.subcmdParams());
  if (refresh == Refresh::kInstanceAndParams) mCmdParams = batch.cmdParams();
}

cl_int rtBatchGroup::run(bool powerSave, const rtCmdParams& ownParams) {
  constexpr auto kSignature = "cl_int rtBatchGroup::run(std::map<dravix_cmd_param_type, rt_uint64> &, rt_bool)";
  requireStatus({Status::Running}, CL_INVALID_SCHEDULER_QBX, ") is not BatchGroupStatus::Running");
  cl_int err = updateSubcmd();
  if (err == CL_SUCCESS) err = runInstances(powerSave, ownParams);
  if (mImplicit) mInstances.front()->clearArgDataList();
  return err == CL_SUCCESS ? err : refuse(err, "%s: Failed to run batch group (id=%u) \n", kSignature, mId);
}

cl_int rtBatchGroup::runInstances(bool powerSave, const rtCmdParams& ownParams) {
  if (mInstances.front()->isCpuTrigger()) {
    for (const auto& instance : mInstances) instance->recordedBatch()->executeCpuOp();
    return CL_SUCCESS;
  }
  if (rt_logger::isOn(LogType::kInfo)) {
    RT_INFO("Batch Group Dependency Graph: \n");
    for (const auto& instance : mInstances) instance->printWaitDependency();
    RT_INFO("runCmd: id=%u, powerSave=%d\n", mId, powerSave);
  }

  for (const auto& instance : mInstances) instance->batch().syncMemFromHost(instance->arguments());
  if (zvecReadConfigU32(ConfigKey::kBypassEngine) != kBypassDeviceCommand) {
    if (const cl_int err = runNxuCmd(mergeCmdProperty(ownParams, mInstances), powerSave)) return err;
  }
  for (const auto& instance : mInstances) instance->batch().syncMemToHost(instance->arguments());
  return CL_SUCCESS;
}

// A pattern instance changes its buffers in place, while a recorded batch gets new ones with each change of arguments.
bool rtBatchGroup::keepsCommand() const {
  return std::none_of(mInstances.begin(), mInstances.end(), [](const auto& i) { return i->isCreateFromBatch(); });
}

cl_int rtBatchGroup::runNxuCmd(rtCmdParamTable params, bool powerSave) {
  constexpr auto kSignature = "cl_int rtBatchGroup::runNxuCmd(std::map<dravix_cmd_param_type, rt_uint64> &, rt_bool)";
  rtNxuCmdPool& pool = mContext->nxuCmdPool();
  const rtNxuCmdPool::Loan loan = [&] {
    const rt_trace::Section section("[ZVEC RT] EnqueueBatch: b. nxu init cmd");
    return pool.initNxuCmd(this);
  }();
  zvec_common::ScopeExit destroy([&] { pool.destroyNxuCmd(this); });

  if (loan.reused) {
    for (const auto& instance : mInstances) instance->sendSubcmdParams();
  } else if (const cl_int err = buildNxuCmd(loan.cmd, params)) {
    return refuse(err, "%s: Failed to buildNxuCmd \n", kSignature);
  }
  sendCmdParams(loan.cmd, params, powerSave);
  mContext->activeQos();

  const rt_trace::Section section("[ZVEC RT] EnqueueBatch: e. nxu run cmd");
  if (!rtNxuCmdPool::runNxuCmdAsync(loan.cmd) || !rtNxuCmdPool::waitNxuCmd(loan.cmd)) return CL_ENGINE_FAILURE_QBX;
  if (keepsCommand()) {
    pool.pushReuseNxuCmd(this);
    destroy.dismiss();
  }
  return CL_SUCCESS;
}

cl_int rtBatchGroup::buildNxuCmd(DeviceCmd& cmd, rtCmdParamTable& params) {
  constexpr rt_uint64 kSemaphoresOfAPack = 32;
  const rt_trace::Section section("[ZVEC RT] EnqueueBatch: c. nxu add subcmd");
  rtSubcmdPack pack(this);
  for (const auto& instance : mInstances) {
    DeviceSubCmd* subCmd = instance->createNxuSubCmd(cmd);
    if (subCmd == nullptr) return CL_SUBCMD_CREATION_FAILURE_QBX;
    if (const cl_int err = pack.offer(*instance, subCmd)) return err;
  }
  params.set(dravix_cmd_param_type::kSemaphoreCount, pack.empty() ? 0 : kSemaphoresOfAPack);
  if (const cl_int err = pack.tie(cmd, *mContext->getDeviceList().front())) return err;

  const rt_trace::Section buildSection("[ZVEC RT] EnqueueBatch: d. nxu build cmd");
  cmd.build();
  return CL_SUCCESS;
}
