#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "batch/batch_base.h"
#include "batch/buffer_info.h"
#include "batch/engine_info.h"
#include "batch/schedule.h"
#include "batch/semaphore_links.h"

class rtBatchCmd;
class rtDevice;
class rtKernel;
struct rtNDRange;

// What every recording function is told besides its work.
struct rtRecordArgs {
  cl_uint numEvents = 0;
  const cl_batch_event_qbx* waitList = nullptr;
  cl_batch_event_qbx* event = nullptr;  // receives the command's event, unless it is null
  const char* name = nullptr;
};

// A recorded batch. Commands are recorded into it; finalisation then does, once, all the work that does not depend on a
// run, and each use only patches the result and hands it to the engine. It owns its commands and keeps their buffers
// and kernels alive. The batch mutex guards every field that can change.
class rtBatch final : public rtBatchBase {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_BATCH};

  enum class State { kRecording, kFailed, kFinalized };

  struct UsedBuffer {
    std::shared_ptr<rtBufferBase> buffer;
    rt_size copyEnd;  // how far into it the copies reach, also through its sub-buffers
  };

  static cl_batch_qbx create(cl_context context, cl_device_id device, const rt_char* name,
                             const cl_batch_desc_qbx* desc, cl_int& err);

  // An implicit batch holds the one command of a plain enqueue, and never gets a handle.
  rtBatch(std::shared_ptr<rtContext> context, std::shared_ptr<rtDevice> device, std::string name,
          cl_batch_flags_qbx flags, bool implicit);
  ~rtBatch() override;

  std::shared_ptr<rtBatch> shared() { return std::static_pointer_cast<rtBatch>(shared_from_this()); }
  cl_batch_flags_qbx flags() const { return mFlags; }
  bool isImplicit() const { return mImplicit; }
  rt_uint64 getHseInstanceKey() const override { return reinterpret_cast<uintptr_t>(this); }

  // These take the batch mutex.

  cl_int getInfo(cl_batch_info_qbx param, QueryReply reply) override;
  cl_int setProperty(cl_batch_property_type type, cl_ulong value) override;
  cl_int setArgOf(rtBatchArgValues& target, cl_uint index, size_t size, const void* value) override;

  // A refusal leaves the batch as it was. A copy that cannot be built is thrown.
  cl_int addNDRangeKernelCommand(cl_kernel kernel, const rtNDRange& range, const rtRecordArgs& args);
  // `batch` is null when the application's value names none; a missing descriptor is refused before that.
  static cl_int addCopyCommand(const std::shared_ptr<rtBatch>& batch, cl_command_type type, const void* desc,
                               const rtRecordArgs& args);

  // An error leaves the batch failed. An exception leaves it recording, but the next attempt fails it.
  cl_int finalize();

  // Sets up a new subcommand, for the engine that trigger() names, to run the finalised batch with these arguments and
  // TCM placements. It then no longer depends on the batch. Failures of the engine and of memory are thrown.
  cl_int prepareSubcmd(SubCmd& subCmd, const rtBatchArgValues& values, const rtTcmMemories& tcmMemories,
                       const std::string& groupName);

  // For the group that settles the batch's semaphore pack. The second writes the ids of the link records into the
  // engine's records, and makes the batch ready when it succeeds.
  void fillHseLocalKey(rt_uint64 localKey);
  cl_int fillCmdHseInfo();

  // These are for a finalised batch, and need no lock.

  ZV_HW_ENGINE trigger() const override;
  bool kernelUsesEdma() const { return mKernelUsesEdma; }
  const std::vector<rtBatchOptCmdNode>& steps() const { return mSchedule.steps; }
  bool hasHseLinks() const { return mHasHseLinks; }
  const rtSemaphorePartners& semaphorePartners() const { return mSemaphorePartners; }

  // A batch that the CPU drives has no subcommand, and cannot be patched: CL_INVALID_SCHEDULER_QBX when `values`
  // replaces one of its buffers.
  cl_int checkCpuArguments(const rtBatchArgValues& values) const;
  // Runs its copies in order on the calling thread. They look after host pointers themselves.
  void executeCpuOp() const;

  // These need the batch mutex.

  State state() const { return mState; }
  // False from the finalisation of a batch with semaphores until a group has given them their ids.
  bool isHseReady() const { return mHseReady; }
  // What the vector engine is told of the steps. A run patches these records in place.
  const zvec_sys::Zvec_BatchInfo& engineRecords() const { return mBatchInfo.get(); }
  // In the order of recording.
  const std::vector<std::shared_ptr<rtBatchCmd>>& commands() const { return mCommands; }
  // In the order of first use, a parent before its sub-buffers.
  const std::vector<UsedBuffer>& buffers() const { return mBuffers; }

  // For a command that is being recorded.
  rt_uint nextAutoNameNumber() { return mNameCounter++; }
  bool checkCmdName(std::string_view name) const { return !mCmdNames.contains(name); }
  void addBuffer(const std::shared_ptr<rtBufferBase>& buffer, rt_size copyEnd = 0);
  void addKernel(const rtKernel& kernel);

  // For a copy that is being finalised.
  void addDeviceOp(std::shared_ptr<RtOpBase> op) { mDeviceOps.push_back(std::move(op)); }

 private:
  enum class SubcmdUse { kRun, kBinary };

  struct HostBackedBuffer {
    rtBufferBase* buffer;
    std::optional<rt_uint> argId;
  };

  Buffers ownHostBackedBuffers(const rtBatchArgValues& values) const override;

  // All of these are called with the batch mutex held, but for the first.

  // batch_record.cpp
  template <typename MakeCmd>
  cl_int record(const rtRecordArgs& args, MakeCmd makeCmd);
  void addCmd(std::shared_ptr<rtBatchCmd> command);

  // batch_finalize.cpp
  cl_int runFinalizeSteps();
  void setupMemory();
  cl_int checkCpuWork() const;
  cl_int checkSubCmdType() const;
  cl_int prepareBatchInfo();
  void setUserBufferInfo();
  void setKernelBufferInfo();
  cl_int setTcmBufferInfo();
  cl_int setupArgTables(bool& preloadsOwnCode);
  cl_int genHseProperties();
  void setupModifyInfo();

  // batch_subcmd.cpp
  cl_int repatch(const rtBatchArgValues& values, const rtTcmMemories& tcmMemories);
  cl_int setupSubcmd(SubCmd& subCmd, SubcmdUse use, const std::string& namePrefix);
  void setupZvecSubcmdWithoutLock(SubCmd& subCmd, SubcmdUse use, const std::string& namePrefix) const;
  void setupEdmaSubcmdWithoutLock(SubCmd& subCmd) const;
  rt_uint fillOptions() const;

  // batch_encode.cpp
  cl_int prepareBinary();
  cl_int setupPatternBinary(ZV_HW_ENGINE engine);

  const std::shared_ptr<rtDevice> mDevice;
  const cl_batch_flags_qbx mFlags;
  const bool mImplicit;

  State mState = State::kRecording;
  bool mFinalizeTried = false;
  cl_ulong mSubcmdType = CL_BATCH_SUBCMD_AUTO_QBX;

  // What was recorded.
  rt_uint mNameCounter = 0;
  std::vector<std::shared_ptr<rtBatchCmd>> mCommands;
  std::set<std::string_view> mCmdNames;
  std::vector<UsedBuffer> mBuffers;
  std::map<const rtBufferBase*, rt_size> mBufferIndex;
  bool mKernelUsesEdma = false;
  bool mGtclRecognised = true;
  bool mGtclUsed = false;

  // What finalisation has made of it.
  rtSchedulerInfo mSchedule;
  std::vector<std::shared_ptr<RtOpBase>> mDeviceOps;  // the copies, in the order of execution
  std::vector<HostBackedBuffer> mHostBackedBuffers;
  rtBatchInfo mBatchInfo;
  // Points into the records of mBatchInfo; never null. It is held apart to keep the batch object small (see batch.cpp).
  std::unique_ptr<rtBatchBufferInfo> mBufferInfo;

  // For semaphores.
  bool mHasHseLinks = false;
  bool mHseReady = true;
  rtSemaphorePartners mSemaphorePartners;

  // For the batch binary.
  std::vector<rt_uchar> mBinary;
  cl_ulong mEncoderOption = 0;
  bool mBinaryRefresh = true;  // the option or the patches have changed since the last encoding
};
