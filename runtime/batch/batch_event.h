#pragma once

#include <memory>
#include <vector>

#include "queue/event.h"

class rtBatch;
class rtBatchCmd;

// Names a recorded command in wait lists, and carries semaphore properties to it. It never takes part in a queue. It
// keeps its batch alive, and nothing in the batch refers to it.
class rtBatchEvent final : public rtEventBase {
 public:
  using List = std::vector<std::shared_ptr<rtBatchEvent>>;

  rtBatchEvent(std::shared_ptr<rtBatch> batch, std::shared_ptr<rtBatchCmd> command);
  ~rtBatchEvent() override;

  // Null unless the value is a live batch event.
  static std::shared_ptr<rtBatchEvent> get(cl_batch_event_qbx event);
  // Every kind of event has its handle in the same field.
  static cl_event asEvent(cl_batch_event_qbx event) { return reinterpret_cast<cl_event>(event); }
  // Gives the application a new event for the command.
  static cl_int handOut(std::shared_ptr<rtBatch> batch, std::shared_ptr<rtBatchCmd> command, cl_batch_event_qbx& event);

  // The events that a new command of `batch` is to wait for; none when `err` is set. Takes the mutex of the batch of
  // each, so the caller holds none.
  static List getWaitList(const rtBatch& batch, cl_uint count, const cl_batch_event_qbx* events, cl_int& err);
  // Makes a new command of `batch`, whose mutex the caller holds, wait for the commands of `waited`: through a new
  // semaphore for each that belongs to another batch.
  static cl_int setupWaitEventList(const rtBatch& batch, const std::shared_ptr<rtBatchCmd>& command,
                                   const List& waited);

  // Also for batch-group events.
  static cl_int getInfo(cl_batch_event_qbx event, cl_event_info param, QueryReply reply);
  static cl_int setProperty(cl_batch_qbx batch, const cl_batch_event_qbx* event, cl_event_property_type type,
                            void* value);
  cl_int setProperty(cl_event_property_type type, void* value) override;

 private:
  cl_int checkCanBeWaitedFor(const rtBatch& waiter) const;

  const std::shared_ptr<rtBatch> mBatch;
  const std::shared_ptr<rtBatchCmd> mCommand;
};
