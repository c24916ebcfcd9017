#include "api/api_entry.h"
#include "batchgroup/batch_group.h"
#include "batchgroup/group_event.h"
#include "queue/command_queue.h"

cl_int clEnqueueBatchQBX(cl_command_queue queue, cl_batch_qbx batch, cl_uint numEvents, const cl_event* waitList,
                         cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueBatchQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueBatchQBX(cl_command_queue, cl_batch_qbx, cl_uint, const cl_event *, cl_event *)"};
  return kEntry.call(
      [&] {
        return rtBatchGroup::enqueueBatch(queue, batch, {numEvents, waitList, event});
      },
      queue, batch, numEvents, waitList, event);
}

cl_batch_group_qbx clCreateBatchGroupQBX(cl_context context, const char* name, const cl_batch_group_desc_qbx* desc,
                                         cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateBatchGroupQBX", " %s(%p, %s, %p, %p)\n",
      "cl_batch_group_qbx clCreateBatchGroupQBX(cl_context, const char *, const cl_batch_group_desc_qbx *, "
      "cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtBatchGroup::create(context, name, desc, err); }, context, printable(name),
      desc, errcodeRet);
}

cl_int clRetainBatchGroupQBX(cl_batch_group_qbx group) {
  constexpr ApiEntry kEntry{"clRetainBatchGroupQBX", " %s(%p)\n", "cl_int clRetainBatchGroupQBX(cl_batch_group_qbx)"};
  return kEntry.call([&] { return rtBatchGroup::retain(group); }, group);
}

cl_int clReleaseBatchGroupQBX(cl_batch_group_qbx group) {
  constexpr ApiEntry kEntry{"clReleaseBatchGroupQBX", " %s(%p)\n", "cl_int clReleaseBatchGroupQBX(cl_batch_group_qbx)"};
  return kEntry.call([&] { return rtBatchGroup::release(group); }, group);
}

cl_int clSetBatchGroupPropertyQBX(cl_batch_group_qbx group, cl_batch_group_property_type type, cl_ulong value) {
  constexpr ApiEntry kEntry{
      "clSetBatchGroupPropertyQBX", " %s(%p, %u, %zu)\n",
      "cl_int clSetBatchGroupPropertyQBX(const cl_batch_group_qbx, const cl_batch_group_property_type, const "
      "cl_ulong)"};
  return kEntry.call([&] { return rtBatchGroup::with(group, &rtBatchGroup::setProperty, type, value); }, group, type,
                     value);
}

cl_int clAddBatchToBatchGroupQBX(cl_batch_group_qbx group, cl_batch_qbx batch, cl_uint numEvents,
                                 const cl_batch_group_event_qbx* waitList, cl_batch_group_event_qbx* event) {
  constexpr ApiEntry kEntry{"clAddBatchToBatchGroupQBX", " %s(%p, %p, %u, %p, %p)\n",
                            "cl_int clAddBatchToBatchGroupQBX(cl_batch_group_qbx, const cl_batch_qbx, cl_uint, const "
                            "cl_batch_group_event_qbx *, cl_batch_group_event_qbx *)"};
  return kEntry.call(
      [&] { return rtBatchGroup::with(group, &rtBatchGroup::addBatch, batch, numEvents, waitList, event); }, group,
      batch, numEvents, waitList, event);
}

cl_int clFinalizeBatchGroupQBX(cl_batch_group_qbx group) {
  constexpr ApiEntry kEntry{"clFinalizeBatchGroupQBX", " %s(%p)\n",
                            "cl_int clFinalizeBatchGroupQBX(cl_batch_group_qbx)"};
  return kEntry.call([&] { return rtBatchGroup::finalize(group); }, group);
}

cl_int clSetBatchGroupArgQBX(cl_batch_group_qbx group, cl_batch_group_event_qbx event, cl_uint index, size_t size,
                             const void* value) {
  constexpr ApiEntry kEntry{
      "clSetBatchGroupArgQBX", " %s(%p, %p, %u, %zu, %p)\n",
      "cl_int clSetBatchGroupArgQBX(cl_batch_group_qbx, cl_batch_group_event_qbx, cl_uint, size_t, const void *)"};
  return kEntry.call([&] { return rtBatchGroup::with(group, &rtBatchGroup::setArg, event, index, size, value); }, group,
                     event, index, size, value);
}

cl_int clSetBatchGroupArgDoneQBX(cl_batch_group_qbx group) {
  constexpr ApiEntry kEntry{"clSetBatchGroupArgDoneQBX", " %s(%p)\n",
                            "cl_int clSetBatchGroupArgDoneQBX(cl_batch_group_qbx)"};
  return kEntry.call([&] { return rtBatchGroup::with(group, &rtBatchGroup::setArgDone); }, group);
}

cl_int clEnqueueBatchGroupQBX(cl_command_queue queue, cl_batch_group_qbx group, cl_uint numEvents,
                              const cl_event* waitList, cl_event* event) {
  constexpr ApiEntry kEntry{
      "clEnqueueBatchGroupQBX", " %s(%p, %p, %u, %p, %p)\n",
      "cl_int clEnqueueBatchGroupQBX(cl_command_queue, cl_batch_group_qbx, cl_uint, const cl_event *, cl_event "
      "*)"};
  return kEntry.call(
      [&] {
        return rtBatchGroup::enqueue(queue, group, {numEvents, waitList, event});
      },
      queue, group, numEvents, waitList, event);
}

cl_int clSetBatchGroupEventPropertyQBX(cl_batch_group_event_qbx event, cl_event_property_type type, cl_ulong value) {
  constexpr ApiEntry kEntry{
      "clSetBatchGroupEventPropertyQBX", " %s(%p, %u, %lu)\n",
      "cl_int clSetBatchGroupEventPropertyQBX(cl_batch_group_event_qbx, const cl_event_property_type, const "
      "cl_ulong)"};
  return kEntry.call([&] { return rtBatchGroupEvent::setProperty(event, type, value); }, event, type, value);
}

cl_int clRetainBatchGroupEventQBX(cl_batch_group_event_qbx event) {
  constexpr ApiEntry kEntry{"clRetainBatchGroupEventQBX", " %s(%p)\n",
                            "cl_int clRetainBatchGroupEventQBX(cl_batch_group_event_qbx)"};
  return kEntry.call([&] { return rtEventBase::retain(rtBatchGroupEvent::asEvent(event)); }, event);
}

cl_int clReleaseBatchGroupEventQBX(cl_batch_group_event_qbx event) {
  constexpr ApiEntry kEntry{"clReleaseBatchGroupEventQBX", " %s(%p)\n",
                            "cl_int clReleaseBatchGroupEventQBX(cl_batch_group_event_qbx)"};
  return kEntry.call([&] { return rtEventBase::release(rtBatchGroupEvent::asEvent(event)); }, event);
}
