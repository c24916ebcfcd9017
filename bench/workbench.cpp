#include "workbench.h"

#include "zvec_host/kernel.h"
#include "zvec_host/toolchain.h"

namespace {

constexpr size_t kWorkItems = 1;

Kernel makeEmptyKernel(cl_context context) {
  using namespace zvec_host;
  const KernelDescription empty{.name = "empty", .parameters = {global("in"), global("out"), value<int32_t>("count")}};
  registerKernel(empty.name, [](KernelCall&) {});

  const std::vector<uint8_t> binary = writeProgramBinary({.kernels = {empty}});
  const size_t size = binary.size();
  const uint8_t* bytes = binary.data();
  const auto program = create<Program>(clCreateProgramWithBinary, context, 0, nullptr, &size, &bytes, nullptr);
  return create<Kernel>(clCreateKernel, program.get(), empty.name.c_str());
}

// Says whether command `index` of a graph is a launch, and adds the events that it waits for to `waits`.
bool describeCommand(Shape shape, size_t index, size_t count, const std::vector<BatchEvent>& events,
                     std::vector<cl_batch_event_qbx>& waits) {
  if (shape == Shape::kChain) {
    if (index > 0) waits.push_back(events[index - 1].get());
    return index % 2 == 1;
  }
  if (shape == Shape::kLayers) {
    constexpr size_t kWidth = 20;
    const size_t layer = index / kWidth;
    if (layer == 0) return false;
    for (const size_t step : {0, 1, 7}) waits.push_back(events[(layer - 1) * kWidth + (index + step) % kWidth].get());
    return layer % 2 == 1;
  }
  const size_t loads = count / 2;
  if (index >= loads) waits.push_back(events[index - loads].get());
  return index >= loads;
}

}  // namespace

Workbench::Workbench() {
  cl_platform_id platform = nullptr;
  check(clGetPlatformIDs(1, &platform, nullptr));
  check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_DEFAULT, 1, &mDevice, nullptr));
  mContext = create<Context>(clCreateContext, nullptr, 1, &mDevice, nullptr, nullptr);
  mQueue = create<Queue>(clCreateCommandQueue, context(), mDevice, 0);
  mSource = warmBuffer(kSmallBufferSize, CL_MEM_BATCH_INPUT_OUTPUT_QBX);
  mResult = warmBuffer(kSmallBufferSize, CL_MEM_BATCH_INPUT_OUTPUT_QBX);

  mKernel = makeEmptyKernel(context());
  const cl_mem in = mSource.get(), out = mResult.get();
  const cl_int count = 1;
  check(clSetKernelArg(mKernel.get(), 0, sizeof in, &in));
  check(clSetKernelArg(mKernel.get(), 1, sizeof out, &out));
  check(clSetKernelArg(mKernel.get(), 2, sizeof count, &count));
}

Buffer Workbench::warmBuffer(size_t size, cl_mem_flags flags) const {
  Buffer buffer = makeBuffer(context(), nullptr, size, flags);
  const cl_uint pattern = 0x40608050;
  check(clEnqueueFillBuffer(queue(), buffer.get(), &pattern, sizeof pattern, 0, size, 0, nullptr, nullptr));
  finish();
  return buffer;
}

void Workbench::enqueueCopy(cl_event* event) const {
  check(clEnqueueCopyBuffer(queue(), mSource.get(), mResult.get(), 0, 0, kSmallCopySize, 0, nullptr, event));
}

void Workbench::enqueueLaunch(cl_event* event) const {
  check(clEnqueueNDRangeKernel(queue(), mKernel.get(), 1, nullptr, &kWorkItems, nullptr, 0, nullptr, event));
}

Batch Workbench::batchOfCopies(size_t count) const {
  Batch batch = emptyBatch(0);
  for (size_t index = 0; index < count; ++index) recordCopy(batch.get(), index, {}, nullptr);
  check(clFinalizeBatchQBX(batch.get()));
  return batch;
}

Batch Workbench::batchOfLaunches(size_t count) const {
  Batch batch = emptyBatch(0);
  for (size_t index = 0; index < count; ++index) recordLaunch(batch.get(), {}, nullptr);
  check(clFinalizeBatchQBX(batch.get()));
  return batch;
}

Batch Workbench::graph(Shape shape, size_t count) const {
  Batch batch = emptyBatch(CL_BATCH_OUT_OF_ORDER_EXEC_QBX);
  std::vector<BatchEvent> events;
  Waits waits;
  for (size_t index = 0; index < count; ++index) {
    waits.clear();
    cl_batch_event_qbx event = nullptr;
    if (describeCommand(shape, index, count, events, waits)) {
      recordLaunch(batch.get(), waits, &event);
    } else {
      recordCopy(batch.get(), index, waits, &event);
    }
    events.emplace_back(event);
  }
  check(clFinalizeBatchQBX(batch.get()));
  return batch;
}

void Workbench::expectCompletion(const Event& event) const {
  finish();
  cl_int status = CL_QUEUED;
  check(clGetEventInfo(event.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr));
  check(status);
}

Batch Workbench::emptyBatch(cl_batch_flags_qbx flags) const {
  const cl_batch_desc_qbx desc{flags};
  return create<Batch>(clCreateBatchQBX, context(), mDevice, "bench", &desc);
}

void Workbench::recordCopy(cl_batch_qbx batch, size_t index, const Waits& waits, cl_batch_event_qbx* event) const {
  const size_t offset = index * kSmallCopySize % kSmallBufferSize;
  check(clBatchCopyBufferQBX(batch, mSource.get(), mResult.get(), offset, offset, kSmallCopySize, waits.size(),
                             waits.empty() ? nullptr : waits.data(), event, nullptr));
}

void Workbench::recordLaunch(cl_batch_qbx batch, const Waits& waits, cl_batch_event_qbx* event) const {
  check(clBatchNDRangeKernelQBX(batch, mKernel.get(), 1, nullptr, &kWorkItems, nullptr, waits.size(),
                                waits.empty() ? nullptr : waits.data(), event, nullptr));
}
