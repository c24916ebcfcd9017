#pragma once

#include <memory>

#include "batchgroup/batch_instance.h"
#include "queue/event.h"

class rtBatchGroup;

// Names an instance of a group: in wait lists, and to give it arguments and properties. It never takes part in a queue.
// It keeps its group alive, and nothing in the group refers to it.
class rtBatchGroupEvent final : public rtEventBase {
 public:
  rtBatchGroupEvent(std::shared_ptr<rtBatchGroup> group, rtBatchInstance& instance);
  ~rtBatchGroupEvent() override;

  // Null unless the value is a live batch-group event.
  static std::shared_ptr<rtBatchGroupEvent> get(cl_batch_group_event_qbx event);
  static cl_event asEvent(cl_batch_group_event_qbx event) { return reinterpret_cast<cl_event>(event); }
  // Gives the application a new event for the instance.
  static cl_int handOut(std::shared_ptr<rtBatchGroup> group, rtBatchInstance& instance,
                        cl_batch_group_event_qbx& event);

  // The instances that a new one of `group` is to wait for; none when `err` is set.
  static rtBatchInstance::List getWaitList(const rtBatchGroup& group, cl_uint count,
                                           const cl_batch_group_event_qbx* events, cl_int& err);

  using rtEventBase::setProperty;
  static cl_int setProperty(cl_batch_group_event_qbx event, cl_batch_group_event_property_type type, cl_ulong value);

  const rtBatchGroup& group() const { return *mGroup; }
  rtBatchInstance& instance() const { return mInstance; }

 private:
  const std::shared_ptr<rtBatchGroup> mGroup;
  rtBatchInstance& mInstance;
};
