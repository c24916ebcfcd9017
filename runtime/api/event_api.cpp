#include "api/api_entry.h"
#include "queue/event.h"

cl_event clCreateUserEvent(cl_context context, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{"clCreateUserEvent", " %s(%p, %p)\n", "cl_event clCreateUserEvent(cl_context, cl_int *)"};
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtEventBase::create(context, err); }, context, errcodeRet);
}

cl_int clRetainEvent(cl_event event) {
  constexpr ApiEntry kEntry{"clRetainEvent", " %s(%p)\n", "cl_int clRetainEvent(cl_event)"};
  return kEntry.call([&] { return rtEventBase::retain(event); }, event);
}

cl_int clReleaseEvent(cl_event event) {
  constexpr ApiEntry kEntry{"clReleaseEvent", " %s(%p)\n", "cl_int clReleaseEvent(cl_event)"};
  return kEntry.call([&] { return rtEventBase::release(event); }, event);
}

cl_int clGetEventInfo(cl_event event, cl_event_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetEventInfo", " %s(%p, %d, %zu, %p, %p)\n",
                            "cl_int clGetEventInfo(cl_event, cl_event_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtEventBase::with(event, &rtEventBase::getInfo, param, QueryReply{size, value, sizeRet});
      },
      event, param, size, value, sizeRet);
}

cl_int clSetUserEventStatus(cl_event event, cl_int status) {
  constexpr ApiEntry kEntry{"clSetUserEventStatus", " %s(%p, %d)\n", "cl_int clSetUserEventStatus(cl_event, cl_int)"};
  return kEntry.call([&] { return rtEventBase::with(event, &rtEventBase::setEventStatus, status); }, event, status);
}

cl_int clSetEventCallback(cl_event event, cl_int status, PFN_EVENT_NOTIFY notify, void* userData) {
  constexpr ApiEntry kEntry{"clSetEventCallback", " %s(%p, %d, %p, %p)\n",
                            "cl_int clSetEventCallback(cl_event, cl_int, PFN_EVENT_NOTIFY, void *)"};
  return kEntry.call([&] { return rtEventBase::with(event, &rtEventBase::setEventCallback, status, notify, userData); },
                     event, status, notify, userData);
}

cl_int clWaitForEvents(cl_uint numEvents, const cl_event* events) {
  constexpr ApiEntry kEntry{"clWaitForEvents", " %s(%u, %p)\n", "cl_int clWaitForEvents(cl_uint, const cl_event *)"};
  return kEntry.call([&] { return rtEventBase::waitForEvents(numEvents, events); }, numEvents, events);
}

cl_int clSetEventPropertyQBX(cl_context context, cl_event* event, cl_event_property_type type, void* value) {
  constexpr ApiEntry kEntry{"clSetEventPropertyQBX", " %s(%p, %p, %u, %p)\n",
                            "cl_int clSetEventPropertyQBX(cl_context, cl_event *, cl_event_property_type, void *)"};
  return kEntry.call([&] { return rtEventBase::setProperty(context, event, type, value); }, context, event, type,
                     value);
}
