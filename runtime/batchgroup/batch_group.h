#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "batchgroup/batch_instance.h"
#include "core/api_object.h"

class rtCommandQueue;
class rtContext;
struct rtEnqueueArgs;

// Batches that run together as one device command; the only road to the accelerator. Batches are added, the group is
// finalised once, and then it is enqueued any number of times, one run after the other, with arguments that may change
// in between.
//
// The object lock is the group lock. It guards everything that can change, the instances included, and is held for a
// whole finalisation or run. It is taken before a batch's.
class rtBatchGroup final : public rtApiObject<rtBatchGroup, cl_batch_group_qbx, CL_INVALID_BATCH_GROUP_OBJECT_QBX> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_BATCH_GROUP};

  enum class BatchGroupStatus : rt_uint {
    Error,  // a finalisation failed; the group can only be released
    Created,
    BatchAdded,
    Finalizing,
    Finalized,
    Enqueued,
    Running,
  };

  static cl_batch_group_qbx create(cl_context context, const char* name, const cl_batch_group_desc_qbx* desc,
                                   cl_int& err);
  // Both throw when the group is in the wrong status, and the first at every failure.
  static void finalize(cl_batch_group_qbx group);
  static cl_int enqueue(cl_command_queue queue, cl_batch_group_qbx group, const rtEnqueueArgs& args);

  // Runs one batch with its own arguments, through an implicit group. Every failure is thrown.
  static void enqueueBatch(cl_command_queue queue, cl_batch_qbx batch, const rtEnqueueArgs& args);
  static void enqueueBatch(const std::shared_ptr<rtCommandQueue>& queue, const std::shared_ptr<rtBatchBase>& batch,
                           const rtEnqueueArgs& args, cl_command_type type);

  // An implicit group holds one batch, and never gets a handle.
  rtBatchGroup(std::shared_ptr<rtContext> context, std::string name, bool implicit);
  ~rtBatchGroup() override;

  const std::shared_ptr<rtContext>& context() const { return mContext; }

  // All but the first throw when the group is in the wrong status. A refusal changes nothing.
  cl_int setProperty(cl_batch_group_property_type type, cl_ulong value);
  cl_int addBatch(cl_batch_qbx batch, cl_uint numEvents, const cl_batch_group_event_qbx* waitList,
                  cl_batch_group_event_qbx* event);
  cl_int setArg(cl_batch_group_event_qbx event, cl_uint index, size_t size, const void* value);
  // Does now the work that changed arguments would cause at the next run.
  cl_int setArgDone();

 private:
  friend class rtBatchGroupFinalizeCmd;
  friend class rtBatchGroupRunCmd;

  // What an enqueue takes from the batch of an implicit group that outlives its runs. The instance keeps the command
  // parameters that it was made with, so from the second enqueue on the batch's are passed as the group's own.
  enum class Refresh { kNothing, kInstance, kInstanceAndParams };

  static std::shared_ptr<rtBatchGroup> createImplicitBatchGroup(const std::shared_ptr<rtBatchBase>& batch);
  cl_int addInstance(const std::shared_ptr<rtBatchBase>& batch, rtBatchInstance::List waits,
                     rtBatchInstance** added = nullptr);
  void finalize();
  cl_int enqueue(const std::shared_ptr<rtCommandQueue>& queue, const rtEnqueueArgs& args, cl_command_type type,
                 Refresh refresh);

  // These are called with the group lock held.

  // batch_group.cpp
  void requireStatus(std::initializer_list<BatchGroupStatus> allowed, cl_int code, const char* complaint) const;
  void checkStatusesAndSet(std::initializer_list<BatchGroupStatus> allowed, BatchGroupStatus next);
  void runFinalizeSteps();
  cl_int updateSubcmd();
  cl_int prepareSubcmd();
  cl_int checkOneKindOfWork() const;

  // group_run.cpp
  void updateImplicitBatch(Refresh refresh);
  // Throws CL_INVALID_SCHEDULER_QBX unless the group is running.
  cl_int run(bool powerSave, const rtCmdParams& ownParams);
  cl_int runInstances(bool powerSave, const rtCmdParams& ownParams);
  cl_int runNxuCmd(rtCmdParamTable params, bool powerSave);
  cl_int buildNxuCmd(DeviceCmd& cmd, rtCmdParamTable& params);
  bool keepsCommand() const;

  const std::shared_ptr<rtContext> mContext;
  const rt_uint mId;
  const bool mImplicit;

  BatchGroupStatus mStatus = BatchGroupStatus::Created;
  rtCmdParams mCmdParams;
  rtBatchInstances mInstances;
};
