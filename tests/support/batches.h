// Recorded batches, made short for tests.
#pragma once

#include <algorithm>
#include <sstream>

#include "support/buffers.h"

namespace zvec_test {

using Batch = Owned<cl_batch_qbx, clReleaseBatchQBX>;
using BatchEvent = Owned<cl_batch_event_qbx, clReleaseBatchEventQBX>;
using BatchEvents = std::vector<cl_batch_event_qbx>;

// A buffer that becomes an argument of its batches, and the two kinds that only batches can use.
inline constexpr cl_mem_flags kBatchArgument = CL_MEM_READ_WRITE | CL_MEM_BATCH_INPUT_OUTPUT_QBX;
inline constexpr cl_mem_flags kInL1 = CL_MEM_READ_WRITE | CL_MEM_ALLOC_ON_ZVEC_L1_QBX;
inline constexpr cl_mem_flags kInTcm = CL_MEM_READ_WRITE | CL_MEM_ALLOC_ON_NXU_TCM_QBX;

inline Batch makeBatch(cl_context context, cl_batch_flags_qbx flags = 0, const char* name = "batch") {
  const cl_batch_desc_qbx desc{flags};
  cl_int err = CL_INVALID_VALUE;
  Batch batch(clCreateBatchQBX(context, theDevice(), name, &desc, &err));
  EXPECT_CL(err);
  return batch;
}

// What a recording may be given besides its work: recordCopy(batch, from, to, 64, {.after = {load}, .name = "store"}).
struct Recording {
  BatchEvents after;
  const char* name = nullptr;
  cl_uint engine = CL_DMA_EDMA;  // of a copy or fill
  size_t srcOffset = 0;
  size_t dstOffset = 0;

  const cl_batch_event_qbx* waitList() const { return after.empty() ? nullptr : after.data(); }
};

// Each returns the event of its command.

inline BatchEvent recordCopy(cl_batch_qbx batch, cl_mem src, cl_mem dst, size_t size, const Recording& how = {}) {
  const cl_copy_buffer_desc_qbx desc{
      CL_COPY_CMD_DESC_COPY_BUF_QBX, how.engine, src, dst, how.srcOffset, how.dstOffset, size};
  BatchEvent event;
  EXPECT_CL(clBatchCopyBufferAdvanceQBX(batch, CL_COMMAND_COPY_BUFFER, &desc, how.after.size(), how.waitList(),
                                        event.out(), how.name));
  return event;
}

// The engines take a pattern of four bytes; with one of eight, the fill falls back to the CPU.
template <typename Pattern>
BatchEvent recordFill(cl_batch_qbx batch, cl_mem dst, Pattern pattern, size_t size, const Recording& how = {}) {
  const cl_fill_buffer_desc_qbx desc{
      CL_COPY_CMD_DESC_FILL_QBX, how.engine, dst, how.dstOffset, size, &pattern, sizeof pattern};
  BatchEvent event;
  EXPECT_CL(clBatchCopyBufferAdvanceQBX(batch, CL_COMMAND_FILL_BUFFER, &desc, how.after.size(), how.waitList(),
                                        event.out(), how.name));
  return event;
}

inline BatchEvent recordLaunch(cl_batch_qbx batch, cl_kernel kernel, size_t items = 1, const Recording& how = {}) {
  BatchEvent event;
  EXPECT_CL(clBatchNDRangeKernelQBX(batch, kernel, 1, nullptr, &items, nullptr, how.after.size(), how.waitList(),
                                    event.out(), how.name));
  return event;
}

// The fields of a text that is separated by ';'.
inline std::vector<std::string> queryNames(cl_batch_qbx batch, cl_batch_info_qbx param) {
  std::istringstream text(query<std::string>(clGetBatchInfoQBX, batch, param));
  std::vector<std::string> names;
  for (std::string name; std::getline(text, name, ';');) names.push_back(name);
  return names;
}

// The id of the argument with this name: that of a buffer, or "<launch>:<parameter>".
inline cl_uint argumentId(cl_batch_qbx batch, const std::string& name) {
  const std::vector<std::string> names = queryNames(batch, CL_BATCH_ARG_NAMES_QBX);
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) {
    ADD_FAILURE() << "the batch has no argument " << name;
    return CL_UINT_MAX;
  }
  return queryArray<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_ARG_IDS_QBX).at(found - names.begin());
}

template <typename T>
cl_int setBatchArg(cl_batch_qbx batch, const std::string& name, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return clSetBatchArgQBX(batch, argumentId(batch, name), sizeof value, &value);
}

inline cl_int setBatchArg(cl_batch_qbx batch, const std::string& name, const Buffer& buffer) {
  return setBatchArg(batch, name, buffer.get());
}

// Enqueues the batch and waits for it. Returns the error of the enqueue or of the run, if there is one.
inline cl_int runBatch(cl_command_queue queue, cl_batch_qbx batch) {
  Event event;
  const cl_int err = clEnqueueBatchQBX(queue, batch, 0, nullptr, event.out());
  return err != CL_SUCCESS ? err : finalStatusOf(event);
}

// A test with a context, an in-order queue and a batch that is recording.
class BatchTest : public QueueTest {
 protected:
  Buffer argumentWith(const char* name, const Bytes& contents) {
    return makeBufferWith(mContext, contents, kBatchArgument, name);
  }
  cl_int finalize() { return clFinalizeBatchQBX(mBatch); }
  cl_int run() { return runBatch(mQueue, mBatch); }

  Batch mBatch = makeBatch(mContext);
};

}  // namespace zvec_test
