#include "batch/batch_event.h"

#include <span>

#include "batch/batch.h"
#include "batch/batch_cmd.h"
#include "core/context.h"
#include "core/logging.h"

rtBatchEvent::rtBatchEvent(std::shared_ptr<rtBatch> batch, std::shared_ptr<rtBatchCmd> command)
    : rtEventBase(EventType::kBatch, batch->context()), mBatch(std::move(batch)), mCommand(std::move(command)) {
  RT_INFO("Batch event(%p) of batch(%p) is created\n", mCommand.get(), mBatch.get());
}

rtBatchEvent::~rtBatchEvent() { RT_INFO("Batch event(%p) of batch(%p) is destroyed\n", mCommand.get(), mBatch.get()); }

std::shared_ptr<rtBatchEvent> rtBatchEvent::get(cl_batch_event_qbx event) {
  const std::shared_ptr<rtEventBase> found = rtEventBase::get(asEvent(event));
  return found && found->eventType() == EventType::kBatch ? std::static_pointer_cast<rtBatchEvent>(found) : nullptr;
}

cl_int rtBatchEvent::handOut(std::shared_ptr<rtBatch> batch, std::shared_ptr<rtBatchCmd> command,
                             cl_batch_event_qbx& event) {
  cl_int err = CL_SUCCESS;
  const cl_event value = allocateHdl(std::make_shared<rtBatchEvent>(std::move(batch), std::move(command)), err);
  if (err == CL_SUCCESS) event = reinterpret_cast<cl_batch_event_qbx>(value);
  return err;
}

rtBatchEvent::List rtBatchEvent::getWaitList(const rtBatch& batch, cl_uint count, const cl_batch_event_qbx* events,
                                             cl_int& err) {
  const auto fail = [&](cl_int code) {
    err = code;
    return List();
  };
  if ((count == 0) != (events == nullptr)) return fail(CL_INVALID_EVENT_WAIT_LIST);

  List waited;
  for (const cl_batch_event_qbx event : std::span(events, count)) {
    waited.push_back(get(event));
    if (!waited.back()) return fail(CL_INVALID_EVENT);
  }
  for (const std::shared_ptr<rtBatchEvent>& event : waited) {
    if (const cl_int code = event->checkCanBeWaitedFor(batch)) return fail(code);
  }
  return waited;
}

cl_int rtBatchEvent::checkCanBeWaitedFor(const rtBatch& waiter) const {
  constexpr auto kSignature =
      "static cl_int rtBatchEvent::checkWaitList(std::shared_ptr<rtBatch>, cl_uint, const cl_batch_event_qbx *)";
  if (context() != waiter.context()) return CL_INVALID_CONTEXT;
  const auto lock = mBatch->lock();
  if (mBatch->state() != rtBatch::State::kRecording) {
    return refuse(CL_INVALID_BATCH_OBJECT_QBX,
                  "%s: event(%p) of batch \"%s\" has been finalized, it is an illegal event setting.\n", kSignature,
                  handleAddress(), mBatch->name().c_str());
  }
  return status() < CL_COMPLETE ? CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST : CL_SUCCESS;
}

cl_int rtBatchEvent::setupWaitEventList(const rtBatch& batch, const std::shared_ptr<rtBatchCmd>& command,
                                        const List& waited) {
  for (const std::shared_ptr<rtBatchEvent>& event : waited) {
    if (event->mBatch.get() == &batch) {
      command->addWait(*event->mCommand);
    } else if (const cl_int err = command->links().addWaitFor(*event->mCommand)) {
      return err;
    }
  }
  return CL_SUCCESS;
}

cl_int rtBatchEvent::getInfo(cl_batch_event_qbx event, cl_event_info param, QueryReply reply) {
  constexpr auto kSignature = "cl_int rtBatchEvent::getInfo(cl_event_info, size_t, void *, size_t *)";
  const std::shared_ptr<rtEventBase> found = rtEventBase::get(asEvent(event));
  if (!found || (found->eventType() != EventType::kBatch && found->eventType() != EventType::kBatchGroup)) {
    return CL_INVALID_EVENT;
  }
  switch (param) {
    case CL_EVENT_REFERENCE_COUNT: return reply.with(found->referenceCount());
    case CL_EVENT_CONTEXT: return reply.with(found->context()->apiValue());
    case CL_EVENT_WAIT_PROPERTY_QBX:
    case CL_EVENT_WAKE_PROPERTY_QBX: return CL_INVALID_VALUE;
    case CL_EVENT_DBGINFO_QBX:
      return refuse(CL_INVALID_VALUE, "%s: Not support get info: CL_EVENT_DBGINFO_QBX\n", kSignature);
    case CL_EVENT_PMUINFO_QBX:
      return refuse(CL_INVALID_VALUE, "%s: Not support get info: CL_EVENT_PMUINFO_QBX\n", kSignature);
    default: return refuseQuery(kSignature, param);
  }
}

cl_int rtBatchEvent::setProperty(cl_batch_qbx batch, const cl_batch_event_qbx* event, cl_event_property_type type,
                                 void* value) {
  constexpr auto kSignature =
      "static cl_int rtBatchEvent::setProperty(cl_context, cl_batch_qbx, cl_batch_event_qbx *, cl_event_property_type, "
      "void *)";
  if (event == nullptr) {
    return refuse(CL_INVALID_EVENT, "%s: it is invalid to set property with null batch event \n", kSignature);
  }
  const std::shared_ptr<rtBatchEvent> found = get(*event);
  if (!found) return CL_INVALID_EVENT;
  const std::shared_ptr<rtBatch> owner = rtBatchBase::get<rtBatch>(batch);
  if (!owner) return CL_INVALID_BATCH_OBJECT_QBX;
  if (found->mBatch != owner) {
    return refuse(CL_INVALID_EVENT, "%s: the batch_event(%p) must belong to the batch(%p) \n", kSignature, found.get(),
                  owner.get());
  }
  if (value == nullptr) return refuse(CL_INVALID_VALUE, "%s: Invalid setting NULL to property", kSignature);
  return found->setProperty(type, value);
}

cl_int rtBatchEvent::setProperty(cl_event_property_type type, void* value) {
  constexpr auto kSignature = "virtual cl_int rtBatchEvent::setProperty(cl_event_property_type, void *)";
  const auto lock = mBatch->lock();
  if (mBatch->state() != rtBatch::State::kRecording) {
    return refuse(CL_INVALID_BATCH_OBJECT_QBX, "%s: Invalid HSE setting of finalized batch %p\n", kSignature,
                  mBatch.get());
  }
  rtSemaphoreLinks& links = mCommand->links();
  switch (type) {
    case CL_EVENT_WAIT_PROPERTY_QBX: return links.addIds(*static_cast<const cl_event_wait_properties_qbx*>(value));
    case CL_EVENT_WAKE_PROPERTY_QBX: return links.addIds(*static_cast<const cl_event_wake_properties_qbx*>(value));
    case CL_EVENT_WAIT_SEMAPHORE_QBX:
      return links.addList(rtSemaphore::Role::kWait, *static_cast<const cl_semaphore_list_qbx*>(value));
    case CL_EVENT_WAKE_SEMAPHORE_QBX:
      return links.addList(rtSemaphore::Role::kWake, *static_cast<const cl_semaphore_list_qbx*>(value));
    case CL_EVENT_CLEAR_SEMAPHORE_QBX:
      return refuse(CL_INVALID_VALUE, "%s: CL_EVENT_CLEAR_SEMAPHORE_QBX is not supported \n", kSignature);
    case CL_EVENT_CLEAR_PROPERTY_QBX:
      return refuse(CL_INVALID_VALUE, "%s: CL_EVENT_CLEAR_PROPERTY_QBX is not supported \n", kSignature);
    default: return refuse(CL_INVALID_VALUE, "%s: cl_event_property_type: type %u is unknown.\n", kSignature, type);
  }
}
