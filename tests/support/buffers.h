// Buffers, queues and events, made short for tests.
#pragma once

#include "support/api.h"
#include "support/random.h"

namespace zvec_test {

using Queue = Owned<cl_command_queue, clReleaseCommandQueue>;
using Buffer = Owned<cl_mem, clReleaseMemObject>;
using Event = Owned<cl_event, clReleaseEvent>;

inline constexpr cl_command_queue_properties kInOrder = 0;
inline constexpr cl_command_queue_properties kOutOfOrder = CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE;

inline Queue makeQueue(cl_context context, cl_command_queue_properties properties = kInOrder) {
  // Starts as an error, so that a creation call that never writes it fails the test too.
  cl_int err = CL_INVALID_VALUE;
  Queue queue(clCreateCommandQueue(context, theDevice(), properties, &err));
  EXPECT_CL(err);
  return queue;
}

inline Buffer makeBuffer(cl_context context, size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE,
                         void* hostPtr = nullptr, const char* name = nullptr) {
  cl_int err = CL_INVALID_VALUE;
  Buffer buffer(clCreateBufferQBX(context, flags, size, hostPtr, &err, name));
  EXPECT_CL(err);
  return buffer;
}

// A DRAM buffer that starts with a copy of `contents`.
inline Buffer makeBufferWith(cl_context context, Bytes contents, cl_mem_flags flags = CL_MEM_READ_WRITE,
                             const char* name = nullptr) {
  // `contents` is taken by value because the API wants a host pointer to non-const data. The
  // buffer is filled during creation, so the copy may go when this returns.
  return makeBuffer(context, contents.size(), flags | CL_MEM_COPY_HOST_PTR, contents.data(), name);
}

inline Buffer makeSubBuffer(cl_mem parent, size_t origin, size_t size, cl_mem_flags flags = 0,
                            const char* name = nullptr) {
  // Both are in bytes and count from the start of the parent: origin 4096 and size 256 cover bytes
  // 4096 to 4351.
  const cl_buffer_region region{origin, size};
  cl_int err = CL_INVALID_VALUE;
  Buffer buffer(clCreateSubBufferQBX(parent, flags, CL_BUFFER_CREATE_TYPE_REGION, &region, &err, name));
  EXPECT_CL(err);
  return buffer;
}

// The event stays incomplete until clSetUserEventStatus is called on it, and holds back the
// commands that wait for it.
inline Event makeUserEvent(cl_context context) {
  cl_int err = CL_INVALID_VALUE;
  Event event(clCreateUserEvent(context, &err));
  EXPECT_CL(err);
  return event;
}

// Both block. On an out-of-order queue they wait for no other command.
inline void writeBuffer(cl_command_queue queue, cl_mem buffer, const Bytes& bytes, size_t offset = 0) {
  EXPECT_CL(clEnqueueWriteBuffer(queue, buffer, CL_TRUE, offset, bytes.size(), bytes.data(), 0, nullptr, nullptr));
}

inline Bytes readBuffer(cl_command_queue queue, cl_mem buffer) {
  // The size comes from the object itself, so this reads all of a buffer, and of a sub-buffer just
  // its own region.
  Bytes bytes(query<size_t>(clGetMemObjectInfo, buffer, CL_MEM_SIZE));
  EXPECT_CL(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes.size(), bytes.data(), 0, nullptr, nullptr));
  return bytes;
}

inline cl_int statusOf(cl_event event) {
  return query<cl_int>(clGetEventInfo, event, CL_EVENT_COMMAND_EXECUTION_STATUS);
}

// Waits for the event, and returns CL_COMPLETE or the error of its command.
inline cl_int finalStatusOf(cl_event event) {
  // If the command failed, this call returns only a general error; the command's own negative code
  // comes from the status query below.
  clWaitForEvents(1, &event);
  return statusOf(event);
}

// A test with a context and an in-order queue.
class QueueTest : public ContextTest {
 protected:
  // Finishes the queue before ~ContextTest() looks for leftover handles and device memory, which
  // pending commands could still hold. The queue is released between the two, as a member of this
  // class. A test may have released it already, so null is skipped.
  ~QueueTest() override {
    if (mQueue != nullptr) clFinish(mQueue);
  }

  Buffer buffer(size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE) { return makeBuffer(mContext, size, flags); }
  Buffer bufferWith(const Bytes& contents, cl_mem_flags flags = CL_MEM_READ_WRITE) {
    return makeBufferWith(mContext, contents, flags);
  }
  void write(cl_mem buffer, const Bytes& bytes, size_t offset = 0) { writeBuffer(mQueue, buffer, bytes, offset); }
  Bytes read(cl_mem buffer) { return readBuffer(mQueue, buffer); }

  Queue mQueue = makeQueue(mContext);
};

}  // namespace zvec_test
