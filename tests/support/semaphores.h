// Semaphores and their links, made short for tests.
#pragma once

#include <optional>

#include "support/batches.h"

namespace zvec_test {

using Semaphore = Owned<cl_semaphore_qbx, clReleaseSemaphoreQBX>;

inline Semaphore makeSemaphore(cl_context context, std::optional<cl_uint> id = std::nullopt) {
  // Starts as an error, so the check below also fails if the call never writes a code.
  cl_int err = CL_INVALID_VALUE;
  // Without an id the call gets a null pointer; an id of 0 is still passed as an id.
  Semaphore semaphore(clCreateSemaphoreQBX(context, id ? &*id : nullptr, &err));
  EXPECT_CL(err);
  return semaphore;
}

// No size goes with the value, so nothing here checks that Value is the structure `type` calls
// for; each caller must pair them correctly.
template <typename Value>
cl_int setEventProperty(cl_batch_qbx batch, cl_batch_event_qbx event, cl_event_property_type type, Value value) {
  return clSetBatchEventPropertyQBX(nullptr, batch, &event, type, &value);
}

// Each links the command behind `event`, which belongs to `batch`.

inline cl_int linkWait(cl_batch_qbx batch, cl_batch_event_qbx event, cl_semaphore_qbx semaphore) {
  // The list points at this function's own parameter, so the pointer is good only until the
  // return.
  return setEventProperty(batch, event, CL_EVENT_WAIT_SEMAPHORE_QBX, cl_semaphore_list_qbx{1, &semaphore});
}

inline cl_int linkWake(cl_batch_qbx batch, cl_batch_event_qbx event, cl_semaphore_qbx semaphore) {
  return setEventProperty(batch, event, CL_EVENT_WAKE_SEMAPHORE_QBX, cl_semaphore_list_qbx{1, &semaphore});
}

inline cl_int linkWaitId(cl_batch_qbx batch, cl_batch_event_qbx event, cl_uint id) {
  // A named variable because the structure takes its address; like `id`, it lives only for this
  // call.
  cl_uint ready = 1;
  return setEventProperty(batch, event, CL_EVENT_WAIT_PROPERTY_QBX, cl_event_wait_properties_qbx{1, &ready, &id});
}

inline cl_int linkWakeId(cl_batch_qbx batch, cl_batch_event_qbx event, cl_uint id) {
  cl_uint ready = 1;
  return setEventProperty(batch, event, CL_EVENT_WAKE_PROPERTY_QBX, cl_event_wake_properties_qbx{1, &ready, &id});
}

}  // namespace zvec_test
