// Batch groups and batch binaries, made short for tests.
#pragma once

#include <initializer_list>

#include "support/batches.h"

namespace zvec_test {

using Group = Owned<cl_batch_group_qbx, clReleaseBatchGroupQBX>;
using Instance = Owned<cl_batch_group_event_qbx, clReleaseBatchGroupEventQBX>;

inline Group makeGroup(cl_context context) {
  cl_int err = CL_INVALID_VALUE;
  Group group(clCreateBatchGroupQBX(context, "group", nullptr, &err));
  EXPECT_CL(err);
  return group;
}

inline Instance addBatch(cl_batch_group_qbx group, cl_batch_qbx batch,
                         const std::vector<cl_batch_group_event_qbx>& after = {}) {
  Instance instance;
  EXPECT_CL(
      clAddBatchToBatchGroupQBX(group, batch, after.size(), after.empty() ? nullptr : after.data(), instance.out()));
  return instance;
}

// A group of batches that do not wait for each other, not yet finalised.
inline Group groupOf(cl_context context, std::initializer_list<cl_batch_qbx> batches) {
  Group group = makeGroup(context);
  for (const cl_batch_qbx batch : batches) addBatch(group, batch);
  return group;
}

template <typename T>
cl_int setInstanceArg(cl_batch_group_qbx group, cl_batch_group_event_qbx instance, cl_uint index, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return clSetBatchGroupArgQBX(group, instance, index, sizeof value, &value);
}

// Enqueues the group and waits. The error of the enqueue, or else the final status of the run.
inline cl_int runGroup(cl_command_queue queue, cl_batch_group_qbx group) {
  Event event;
  const cl_int err = clEnqueueBatchGroupQBX(queue, group, 0, nullptr, event.out());
  return err != CL_SUCCESS ? err : finalStatusOf(event);
}

template <typename T>
cl_int setArgById(cl_batch_qbx batch, cl_uint index, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return clSetBatchArgQBX(batch, index, sizeof value, &value);
}

inline Bytes binaryOf(cl_batch_qbx batch) { return queryArray<uint8_t>(clGetBatchInfoQBX, batch, CL_BATCH_BINARY_QBX); }

// Null, with the code in `err`, when the binary is refused.
inline Batch tryLoadBatch(cl_context context, const Bytes& binary, cl_int& err) {
  return Batch(
      clCreateBatchWithBinaryQBX(context, binary.size(), reinterpret_cast<const char*>(binary.data()), "loaded", &err));
}

inline Batch loadBatch(cl_context context, const Bytes& binary) {
  cl_int err = CL_INVALID_VALUE;
  Batch batch = tryLoadBatch(context, binary, err);
  EXPECT_CL(err);
  return batch;
}

}  // namespace zvec_test
