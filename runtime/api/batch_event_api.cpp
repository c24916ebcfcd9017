#include "api/api_entry.h"
#include "batch/batch_event.h"

cl_int clRetainBatchEventQBX(cl_batch_event_qbx event) {
  constexpr ApiEntry kEntry{"clRetainBatchEventQBX", " %s(%p)\n", "cl_int clRetainBatchEventQBX(cl_batch_event_qbx)"};
  return kEntry.call([&] { return rtEventBase::retain(rtBatchEvent::asEvent(event)); }, event);
}

cl_int clReleaseBatchEventQBX(cl_batch_event_qbx event) {
  constexpr ApiEntry kEntry{"clReleaseBatchEventQBX", " %s(%p)\n", "cl_int clReleaseBatchEventQBX(cl_batch_event_qbx)"};
  return kEntry.call([&] { return rtEventBase::release(rtBatchEvent::asEvent(event)); }, event);
}

cl_int clGetBatchEventInfoQBX(cl_batch_event_qbx event, cl_event_info param, size_t size, void* value,
                              size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetBatchEventInfoQBX", " %s(%p, 0x%x, %zu, %p, %p)\n",
      "cl_int clGetBatchEventInfoQBX(cl_batch_event_qbx, cl_event_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtBatchEvent::getInfo(event, param, QueryReply{size, value, sizeRet});
      },
      event, param, size, value, sizeRet);
}

cl_int clSetBatchEventPropertyQBX(cl_context context, cl_batch_qbx batch, cl_batch_event_qbx* event,
                                  cl_event_property_type type, void* value) {
  constexpr ApiEntry kEntry{"clSetBatchEventPropertyQBX", " %s(%p, %p, %p, %u, %p)\n",
                            "cl_int clSetBatchEventPropertyQBX(cl_context, cl_batch_qbx, cl_batch_event_qbx *, "
                            "cl_event_property_type, void *)"};
  return kEntry.call([&] { return rtBatchEvent::setProperty(batch, event, type, value); }, context, batch, event, type,
                     value);
}
