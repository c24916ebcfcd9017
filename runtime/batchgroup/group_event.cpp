#include "batchgroup/group_event.h"

#include <span>

#include "batchgroup/batch_group.h"
#include "core/logging.h"

rtBatchGroupEvent::rtBatchGroupEvent(std::shared_ptr<rtBatchGroup> group, rtBatchInstance& instance)
    : rtEventBase(EventType::kBatchGroup, group->context()), mGroup(std::move(group)), mInstance(instance) {
  RT_INFO("Batch group event(%p) of batch group(%p) is created\n", &mInstance, mGroup.get());
}

rtBatchGroupEvent::~rtBatchGroupEvent() {
  RT_INFO("Batch group event(%p) of batch group(%p) is destroyed\n", &mInstance, mGroup.get());
}

std::shared_ptr<rtBatchGroupEvent> rtBatchGroupEvent::get(cl_batch_group_event_qbx event) {
  std::shared_ptr<rtEventBase> found = rtEventBase::get(asEvent(event));
  if (!found || found->eventType() != EventType::kBatchGroup) return nullptr;
  return std::static_pointer_cast<rtBatchGroupEvent>(std::move(found));
}

cl_int rtBatchGroupEvent::handOut(std::shared_ptr<rtBatchGroup> group, rtBatchInstance& instance,
                                  cl_batch_group_event_qbx& event) {
  cl_int err = CL_SUCCESS;
  const cl_event value = allocateHdl(std::make_shared<rtBatchGroupEvent>(std::move(group), instance), err);
  if (err == CL_SUCCESS) event = reinterpret_cast<cl_batch_group_event_qbx>(value);
  return err;
}

rtBatchInstance::List rtBatchGroupEvent::getWaitList(const rtBatchGroup& group, cl_uint count,
                                                     const cl_batch_group_event_qbx* events, cl_int& err) {
  const auto fail = [&](cl_int code) {
    err = code;
    return rtBatchInstance::List();
  };
  if ((count > 0) != (events != nullptr)) return fail(CL_INVALID_EVENT_WAIT_LIST);

  std::vector<std::shared_ptr<rtBatchGroupEvent>> found;
  for (const cl_batch_group_event_qbx event : std::span(events, count)) {
    if (!found.emplace_back(get(event))) return fail(CL_INVALID_EVENT);
  }
  rtBatchInstance::List instances;
  for (const auto& event : found) {
    if (&event->group() != &group) return fail(CL_INVALID_EVENT_WAIT_LIST);
    instances.push_back(&event->instance());
  }
  return instances;
}

cl_int rtBatchGroupEvent::setProperty(cl_batch_group_event_qbx event, cl_batch_group_event_property_type type,
                                      cl_ulong value) {
  const std::shared_ptr<rtBatchGroupEvent> found = get(event);
  return found ? found->instance().setProperty(type, value) : CL_INVALID_EVENT;
}
