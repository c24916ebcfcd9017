// A group's life up to its first run.
#include "batchgroup/batch_group.h"

#include <algorithm>
#include <optional>

#include "batchgroup/group_event.h"
#include "batchgroup/hse_packs.h"
#include "batchgroup/tcm_placement.h"
#include "core/context.h"
#include "core/globals.h"
#include "core/trace.h"
#include "queue/task.h"

using Status = rtBatchGroup::BatchGroupStatus;

// Finalises a group on the calling thread, which holds its lock. Any failure leaves the group in Error.
class rtBatchGroupFinalizeCmd final : public rtTask {
 public:
  explicit rtBatchGroupFinalizeCmd(rtBatchGroup& group) : mGroup(group) { RT_INFO("Create command %s\n", kName); }

  cl_int error() const { return mError; }

 private:
  static constexpr const char* kName = "zvec_runtime";

  void onExecuteBegin() override {
    if (rt_trace::isOn()) mSection.emplace(concat(kName, '(', reinterpret_cast<uintptr_t>(&mGroup), ')').c_str());
    // A group gets BatchAdded once addInstance() has stored an instance, so the steps that follow
    // count on at least one; checkOneKindOfWork() takes the front one without a test.
    mGroup.checkStatusesAndSet({Status::BatchAdded}, Status::Finalizing);
  }
  void execute() override { mGroup.runFinalizeSteps(); }
  void onExecuteEnd() override { mGroup.mStatus = Status::Finalized; }

  // An rtException keeps its own code, while the three handlers below give fixed ones. The error
  // is only noted here; finalize() reads it after the run and throws a new exception with it.
  void handleException(const rtException& exception) override {
    constexpr auto kSignature = "virtual void rtBatchGroupFinalizeCmd::handleException(const rtException &)";
    fail(refuse(exception.code(), "%s: %s\n", kSignature, exception.what()));
  }
  void handleException(const PlatformException& exception) override {
    constexpr auto kSignature =
        "virtual void rtBatchGroupFinalizeCmd::handleException(const zvec_util::v0::zvec_exception::Exception &)";
    fail(refuse(CL_INTERNAL_ERROR_QBX, "%s: %s\n", kSignature, exception.what()));
  }
  void handleException(const std::exception& exception) override {
    constexpr auto kSignature = "virtual void rtBatchGroupFinalizeCmd::handleException(const std::exception &)";
    fail(refuse(CL_STANDARD_EXCEPTION_QBX, "%s: %s\n", kSignature, exception.what()));
  }
  void handleException() override {
    constexpr auto kSignature = "virtual void rtBatchGroupFinalizeCmd::handleException()";
    fail(refuse(CL_INVALID_VALUE, "%s: Caught an unknown exception \n", kSignature));
  }

  // Error is in none of the status lists of this file, so addBatch(), setArg(), setArgDone() and
  // another finalize() all refuse the group from now on.
  void fail(cl_int error) {
    mGroup.mStatus = Status::Error;
    mError = error;
  }

  rtBatchGroup& mGroup;
  cl_int mError = CL_SUCCESS;
  std::optional<rt_trace::Section> mSection;
};

cl_batch_group_qbx rtBatchGroup::create(cl_context context, const char* name, const cl_batch_group_desc_qbx* desc,
                                        cl_int& err) {
  constexpr auto kSignature =
      "rtBatchGroup::rtBatchGroup(const std::shared_ptr<rtContext> &, const std::string &, "
      "const cl_batch_group_desc_qbx *, cl_int &)";
  std::shared_ptr<rtContext> owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  if (name == nullptr) return failCreation(err, CL_INVALID_VALUE);
  // A null desc means no flags. Zero and the reserved flag pass, and one other bit is enough for a
  // refusal, with or without the reserved one.
  if (desc != nullptr && (desc->flags & ~cl_bitfield{CL_BATCH_GROUP_RESERVED_FLAG_QBX}) != 0) {
    return failCreation(err,
                        refuse(CL_INVALID_VALUE, "%s: flags of cl_batch_group_desc_qbx is invalid.\n", kSignature));
  }
  return allocateHdl(std::make_shared<rtBatchGroup>(std::move(owner), name, /*implicit=*/false), err);
}

rtBatchGroup::rtBatchGroup(std::shared_ptr<rtContext> context, std::string name, bool implicit)
    : rtApiObject(HDL_BATCH_GROUP, std::move(name)),
      mContext(std::move(context)),
      mId(pRtGbl->batchGroupIds.next()),
      mImplicit(implicit) {}

// The pool is reached through the context, so the call is made in the destructor body: mContext,
// which keeps the context alive, is destroyed only after it.
rtBatchGroup::~rtBatchGroup() { mContext->nxuCmdPool().destroyNxuCmd(this); }

// The complaint finishes a sentence whose bracket is still open, so it has to begin with ")". For
// a group that is not finalised yet, setArgDone() gives "status(2) is not
// BatchGroupStatus::Finalized", 2 being BatchAdded.
void rtBatchGroup::requireStatus(std::initializer_list<Status> allowed, cl_int code, const char* complaint) const {
  if (std::find(allowed.begin(), allowed.end(), mStatus) != allowed.end()) return;
  throw rtException(code, concat("the batch group (", this, ") status(", static_cast<rt_uint>(mStatus), complaint));
}

void rtBatchGroup::checkStatusesAndSet(std::initializer_list<Status> allowed, Status next) {
  requireStatus(allowed, CL_INVALID_SCHEDULER_QBX, ") is invalid");
  mStatus = next;
}

cl_int rtBatchGroup::setProperty(cl_batch_group_property_type type, cl_ulong value) {
  constexpr auto kSignature = "cl_int rtBatchGroup::setProperty(const cl_batch_group_property_type, const cl_ulong)";
  const auto key = cmdParamOf(type);
  if (!key) return refuse(CL_INVALID_VALUE, "%s: Unknown cl_batch_group_property_type.\n", kSignature);
  if (key == dravix_cmd_param_type::kPriority && value > kMaxPriority) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_GROUP_PRIORITY_QBX property value should be 0~31.\n", kSignature);
  }
  if (key == dravix_cmd_param_type::kPowerPolicy && value > kMaxPowerPolicy) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_GROUP_POWERPOLICY_QBX property value should be 0, 1, 3.\n",
                  kSignature);
  }
  std::scoped_lock lock(mMutex);
  mCmdParams[*key] = value;
  return CL_SUCCESS;
}

cl_int rtBatchGroup::addBatch(cl_batch_qbx batch, cl_uint numEvents, const cl_batch_group_event_qbx* waitList,
                              cl_batch_group_event_qbx* event) {
  const std::shared_ptr<rtBatchBase> added = rtBatchBase::get(batch);
  if (!added) return CL_INVALID_BATCH_OBJECT_QBX;
  cl_int err = CL_SUCCESS;
  rtBatchInstance::List waits = rtBatchGroupEvent::getWaitList(*this, numEvents, waitList, err);
  rtBatchInstance* instance = nullptr;
  if (err == CL_SUCCESS) err = addInstance(added, std::move(waits), &instance);
  if (err != CL_SUCCESS || event == nullptr) return err;
  return rtBatchGroupEvent::handOut(shared_from_this(), *instance, *event);
}

cl_int rtBatchGroup::addInstance(const std::shared_ptr<rtBatchBase>& batch, rtBatchInstance::List waits,
                                 rtBatchInstance** added) {
  std::scoped_lock lock(mMutex);
  // Held until the instance is made: checkBatch() reads the batch's state and the constructor
  // takes over its parameters and arguments, and all of it has to come from one moment.
  const auto batchLock = batch->lock();
  if (const cl_int err = rtBatchInstance::checkBatch(*batch)) return err;
  requireStatus({Status::Created, Status::BatchAdded}, CL_INVALID_BATCH_GROUP_OBJECT_QBX,
                ") is not BatchGroupStatus::Created");
  // Each instance has an allocation of its own, so its address stays the same when the vector
  // grows. Wait lists, events and the pointer handed back through added depend on that.
  mInstances.push_back(std::make_unique<rtBatchInstance>(batch, std::move(waits)));
  mStatus = Status::BatchAdded;
  if (added != nullptr) *added = mInstances.back().get();
  return CL_SUCCESS;
}

void rtBatchGroup::finalize(cl_batch_group_qbx group) {
  const std::shared_ptr<rtBatchGroup> found = get(group);
  if (!found) throw rtException(CL_INVALID_BATCH_GROUP_OBJECT_QBX, concat("Invalid batch group object(", group, ")"));
  found->finalize();
}

void rtBatchGroup::finalize() {
  std::scoped_lock lock(mMutex);
  rtBatchGroupFinalizeCmd task(*this);
  task.run();
  if (task.error() == CL_SUCCESS) return;
  throw rtException(task.error(), concat("batch group object(", apiValue(), ") finalize failed!"));
}

// The semaphores come first, then TCM, then the subcommands. The last two cannot be swapped,
// because preparing a subcommand reads the TCM memories and windows of its instance.
void rtBatchGroup::runFinalizeSteps() {
  // Each failed step is thrown as CL_INVALID_SCHEDULER_QBX, and the step's own code is dropped.
  // The complaint ends with an open bracket, which the group's address and ")" complete.
  const auto require = [this](cl_int result, const char* complaint) {
    if (result != CL_SUCCESS) throw rtException(CL_INVALID_SCHEDULER_QBX, concat(complaint, this, ")"));
  };
  {
    rtHsePacks packs(mInstances);
    packs.printCmdHseDependency();
    require(packs.setHSELocalKeyAndCheckDependency(), "Failed to set hse local keys for batch group(");
    require(packs.pairHseVidAndWriteBack(), "Failed to pair vid for batch group(");
  }
  require(setupTcm(mInstances, *mContext->memManager(), mImplicit), "Failed to setup tcm for batch group(");
  require(prepareSubcmd(), "Failed to prepare subcmd for batch group(");
}

cl_int rtBatchGroup::setArg(cl_batch_group_event_qbx event, cl_uint index, size_t size, const void* value) {
  constexpr auto kSignature =
      "static cl_int rtBatchGroup::setArg(cl_batch_group_qbx, cl_batch_group_event_qbx, cl_uint, size_t, const void *)";
  const std::shared_ptr<rtBatchGroupEvent> target = rtBatchGroupEvent::get(event);
  // An event of another group is refused too, as its instance is guarded by that group's lock and
  // not by this one.
  if (!target || &target->group() != this) return CL_INVALID_EVENT;

  std::scoped_lock lock(mMutex);
  requireStatus({Status::Finalized}, CL_INVALID_BATCH_GROUP_OBJECT_QBX, ") is not BatchGroupStatus::ReadyToEnqueue");
  // Changes the arguments of this one instance and marks it stale. The subcommand is rebuilt
  // later, by updateSubcmd(), so several arguments can be set for the price of one rebuild.
  const cl_int err = target->instance().setArg(index, size, value);
  return err == CL_SUCCESS ? err : refuse(err, "%s: Set arg %d failed!\n", kSignature, static_cast<int>(index));
}

cl_int rtBatchGroup::setArgDone() {
  std::scoped_lock lock(mMutex);
  requireStatus({Status::Finalized}, CL_INVALID_SCHEDULER_QBX, ") is not BatchGroupStatus::Finalized");
  return updateSubcmd();
}

// Repeats the last two steps of finalisation; the semaphores are not paired again. TCM goes first
// because a changed memory or window marks an instance stale, and prepareSubcmd() rebuilds only
// stale ones. Unlike in finalisation, the failed step's own code is passed on.
cl_int rtBatchGroup::updateSubcmd() {
  constexpr auto kSignature = "cl_int rtBatchGroup::updateSubcmd(std::map<dravix_cmd_param_type, rt_uint64> &)";
  if (const cl_int err = setupTcm(mInstances, *mContext->memManager(), mImplicit)) {
    return refuse(err, "%s: Failed to setup tcm for batch group %p\n", kSignature, this);
  }
  if (const cl_int err = prepareSubcmd()) {
    return refuse(err, "%s: Failed to prepare subcmd for batch group %p\n", kSignature, this);
  }
  return CL_SUCCESS;
}

// Stops at the first failure. Instances that got their subcommand before it are no longer stale,
// so a later call passes over them and goes on with the rest.
cl_int rtBatchGroup::prepareSubcmd() {
  if (const cl_int err = checkOneKindOfWork()) return err;
  for (const auto& instance : mInstances) {
    if (const cl_int err = instance->prepareSubcmd(name())) return err;
  }
  return CL_SUCCESS;
}

// A device command cannot wait for the CPU, nor the CPU for a part of one.
cl_int rtBatchGroup::checkOneKindOfWork() const {
  constexpr auto kSignature = "cl_int rtBatchGroup::prepareSubcmd(std::map<dravix_cmd_param_type, rt_uint64> &)";
  const bool onCpu = mInstances.front()->isCpuTrigger();
  for (const auto& instance : mInstances) {
    if (instance->isCpuTrigger() == onCpu) continue;
    // The CPU batch is the one named, whichever comes first. With engine batch A before CPU batch
    // B, onCpu is false and B is named where the mismatch is found; with B before A, onCpu is true
    // and the front one, again B, is named.
    return refuse(CL_INVALID_SCHEDULER_QBX,
                  "%s: Batch \"%s\" runs on the CPU, and cannot share a group with engine work.\n", kSignature,
                  (onCpu ? mInstances.front() : instance)->batch().name().c_str());
  }
  return CL_SUCCESS;
}
