// Work that needs every kind of device memory, and whose result is easy to foresee: out = in + amount + kBias.
#pragma once

#include <stdexcept>

#include "support/groups.h"
#include "support/kernels.h"
#include "support/semaphores.h"

namespace zvec_test::workload {

inline constexpr size_t kSize = 256;

// Half of the bias comes from the constant pool, and half from a structure in private memory if the toolchain has them.
inline constexpr uint8_t kBias = 6;
struct Half {
  uint32_t value = kBias / 2;
};

inline Bytes resultOf(Bytes input, int32_t amount) {
  for (uint8_t& byte : input) byte += amount + kBias;
  return input;
}

// Registers the kernel's function, and describes the kernel.
inline KernelDescription describeAdd(Toolchain toolchain) {
  using namespace zvec_host;
  const bool hasStructures = toolchain == Toolchain::kKernelLanguage;
  const KernelDescription description{
      .name = hasStructures ? "add" : "compiled_add",
      .parameters = {global("in"), global("out"), hasStructures ? structure<Half>("half") : value<uint32_t>("half"),
                     value<int32_t>("amount")},
      .constants = Bytes(4, kBias / 2),
      .localMemorySize = 64};
  registerKernel(description.name, [at = tableOffsets(description, toolchain), hasStructures](KernelCall& call) {
    const auto in = call.buffer<uint8_t>(at[0], kSize);
    const auto out = call.buffer<uint8_t>(at[1], kSize);
    const Half half = hasStructures ? call.structure<Half>(at[2]) : call.arg<Half>(at[2]);
    const uint32_t addend = call.arg<int32_t>(at[3]) + call.constants[0] + half.value;
    call.forEachItem([&](const WorkId& id) { out[id[0]] = in[id[0]] + addend; });
  });
  return description;
}

// Setting a buffer as an argument may allocate its memory, so the functions that do it can fail. They throw this.
struct Refusal : std::runtime_error {
  explicit Refusal(cl_int error) : runtime_error("refused with " + std::to_string(error)), code(error) {}

  cl_int code;
};

inline void require(cl_int code) {
  if (code != CL_SUCCESS) throw Refusal(code);
}

inline void setAddArguments(cl_kernel add, cl_mem in, cl_mem out, int32_t amount) {
  for (const cl_int code : {setArg(add, 0, in), setArg(add, 1, out), setArg(add, 2, Half{}), setArg(add, 3, amount)}) {
    require(code);
  }
}

inline cl_int enqueueAdd(cl_command_queue queue, cl_kernel add, cl_mem in, cl_mem out, int32_t amount, Event& done) {
  setAddArguments(add, in, out, amount);
  return clEnqueueNDRangeKernel(queue, add, 1, nullptr, &kSize, nullptr, 0, nullptr, done.out());
}

inline cl_int setBufferArgument(cl_batch_qbx batch, cl_uint id, cl_mem buffer) {
  return clSetBatchArgQBX(batch, id, sizeof buffer, &buffer);
}

// The buffers with which batches are recorded. The first two become arguments.
struct Stations {
  explicit Stations(cl_context context)
      : in(makeBuffer(context, kSize, kBatchArgument)),
        out(makeBuffer(context, kSize, kBatchArgument)),
        l1(makeBuffer(context, kSize, kInL1)),
        tcm(makeBuffer(context, 2 * kSize, kInTcm)),
        tcmWindow(makeSubBuffer(tcm, kSize, kSize)),
        sharedTcm(makeBuffer(context, kSize, kInTcm | CL_MEM_ATTR_SHARED_QBX)) {}

  Buffer in, out, l1, tcm, tcmWindow, sharedTcm;
};

// Takes the input through L1 and TCM to the kernel.
struct Pipeline {
  enum Argument : cl_uint { kIn, kOut, kHalf, kAmount };

  static Batch record(cl_context context, cl_kernel add, const Stations& stations) {
    Batch batch = makeBatch(context);
    recordCopy(batch, stations.in, stations.l1, kSize, {.engine = CL_DMA_GLSU});
    recordCopy(batch, stations.l1, stations.tcmWindow, kSize);
    setAddArguments(add, stations.tcmWindow, stations.out, 0);
    recordLaunch(batch, add, kSize);
    return batch;
  }

  static void setArguments(cl_batch_qbx batch, cl_mem in, cl_mem out, int32_t amount) {
    require(setBufferArgument(batch, kIn, in));
    require(setBufferArgument(batch, kOut, out));
    require(clSetBatchArgQBX(batch, kAmount, sizeof amount, &amount));
  }
};

// Two batches. The producer leaves the result in shared TCM, and a semaphore tells the consumer to copy it out.
struct Pack {
  enum ProducerArgument : cl_uint { kIn, kHalf, kAmount };
  enum ConsumerArgument : cl_uint { kOut };

  static Pack record(cl_context context, cl_kernel add, const Stations& stations) {
    Pack pack{makeBatch(context), makeBatch(context)};
    const Semaphore semaphore = makeSemaphore(context);
    setAddArguments(add, stations.in, stations.sharedTcm, 0);
    EXPECT_CL(linkWake(pack.producer, recordLaunch(pack.producer, add, kSize), semaphore));
    EXPECT_CL(linkWait(pack.consumer, recordCopy(pack.consumer, stations.sharedTcm, stations.out, kSize), semaphore));
    return pack;
  }

  cl_int finalize() const {
    const cl_int err = clFinalizeBatchQBX(producer);
    return err != CL_SUCCESS ? err : clFinalizeBatchQBX(consumer);
  }

  Batch producer, consumer;
};

// A group of a pack and, behind it, a pipeline that takes its result: it adds twice. Not yet finalised.
class Chain {
 public:
  Chain(cl_context context, const Pack& pack, cl_batch_qbx pipeline)
      : mBetween(makeBuffer(context, kSize)),
        mGroup(makeGroup(context)),
        mProducer(addBatch(mGroup, pack.producer)),
        mConsumer(addBatch(mGroup, pack.consumer)),
        mPipeline(addBatch(mGroup, pipeline, {mConsumer})) {}

  static Bytes resultOf(const Bytes& input, int32_t amount) {
    return workload::resultOf(workload::resultOf(input, amount), amount);
  }

  cl_batch_group_qbx group() const { return mGroup; }

  void setArguments(cl_mem in, cl_mem out, int32_t amount) const {
    require(setInstanceArg(mGroup, mProducer, Pack::kIn, in));
    require(setInstanceArg(mGroup, mProducer, Pack::kAmount, amount));
    require(setInstanceArg(mGroup, mConsumer, Pack::kOut, mBetween.get()));
    require(setInstanceArg(mGroup, mPipeline, Pipeline::kIn, mBetween.get()));
    require(setInstanceArg(mGroup, mPipeline, Pipeline::kOut, out));
    require(setInstanceArg(mGroup, mPipeline, Pipeline::kAmount, amount));
  }

 private:
  Buffer mBetween;
  Group mGroup;
  Instance mProducer, mConsumer, mPipeline;
};

inline cl_uint usedPoolBytes() {
  return query<cl_uint>(clGetRingBufferInfoQBX, theDevice(), CL_RING_BUF_CONST_POOL_USED_QBX) +
         query<cl_uint>(clGetRingBufferInfoQBX, theDevice(), CL_RING_BUF_ARG_TABLE_USED_QBX);
}

}  // namespace zvec_test::workload
