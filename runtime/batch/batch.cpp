// The life of a recorded batch, and what the application may ask and set. Recording, finalisation and subcommands have
// files of their own.
#include "batch/batch.h"

#include "core/context.h"
#include "core/device.h"
#include "core/logging.h"
#include "memory/buffer_base.h"

namespace {

// The bits that an application may set at creation. checkFlags refuses a value with any bit
// outside this mask.
constexpr cl_batch_flags_qbx kAcceptedFlags = CL_BATCH_OUT_OF_ORDER_EXEC_QBX | CL_BATCH_PRIORITY_DMA_BIAS_QBX |
                                              CL_BATCH_RESERVED_FLAGS_QBX | CL_BATCH_NO_INDEX_TABLES_QBX;
// setProperty refuses a subcommand type at or above this, so CL_BATCH_SUBCMD_EDMA_QBX is the
// greatest one it takes.
constexpr cl_ulong kSubcmdTypeCount = CL_BATCH_SUBCMD_EDMA_QBX + 1;

// Every plain enqueue makes a batch. The C library's allocator merges all its free lists before it hands out a block of
// a kilobyte or more, which is dearer than one more small block, so the buffer information is held apart and the
// object, with the headers of its block and of its shared pointer, stays below that size.
constexpr rt_size kBatchObjectLimit = 960;
// A limit of 960 leaves 64 bytes below the kilobyte for the two headers. A new field that breaks
// this build belongs behind a pointer, like mBufferInfo.
static_assert(sizeof(rtBatch) <= kBatchObjectLimit);

// Only create calls this; the constructor takes its flags as they come. The DMA bias is refused
// alone and accepted together with the out-of-order flag.
cl_int checkFlags(cl_batch_flags_qbx flags) {
  constexpr auto kSignature =
      "rtBatch::rtBatch(std::shared_ptr<rtContext>, std::shared_ptr<rtDevice>, std::string, const cl_batch_desc_qbx *, "
      "cl_int &)";
  if ((flags & ~kAcceptedFlags) != 0) return CL_INVALID_VALUE;
  if ((flags & CL_BATCH_PRIORITY_DMA_BIAS_QBX) != 0 && (flags & CL_BATCH_OUT_OF_ORDER_EXEC_QBX) == 0) {
    return refuse(CL_INVALID_VALUE,
                  "%s: CL_BATCH_PRIORITY_DMA_BIAS_QBX not allow without CL_BATCH_OUT_OF_ORDER_EXEC_QBX\n", kSignature);
  }
  return CL_SUCCESS;
}

// A program that still asks for one of these sizes gets a cl_uint of zero, where an unknown
// parameter would be refused by getCommonInfo.
cl_int replyDeprecated(QueryReply reply, const char* name) {
  RT_INFO("Deprecated parameter name: %s, return value 0", name);
  return reply.with<cl_uint>(0);
}

}  // namespace

// The arguments are checked in the order context, device, name, flags, and the first bad one
// decides the error. A null descriptor counts as one without flags. The handle is allocated last,
// so a refused batch never reaches the application and dies with the local pointer.
cl_batch_qbx rtBatch::create(cl_context context, cl_device_id device, const rt_char* name,
                             const cl_batch_desc_qbx* desc, cl_int& err) {
  constexpr auto kSignature =
      "static cl_batch_qbx rtBatch::create(cl_context, cl_device_id, const rt_char *, const cl_batch_desc_qbx *, "
      "rt_bool, cl_int &)";
  std::shared_ptr<rtContext> owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  std::shared_ptr<rtDevice> target = rtDevice::get(device);
  if (!target) return failCreation(err, CL_INVALID_DEVICE);
  if (name == nullptr) return failCreation(err, CL_INVALID_VALUE);
  const cl_batch_flags_qbx flags = desc != nullptr ? desc->flags : 0;

  // The batch exists before its flags are checked, so even a refused creation uses up a batch id
  // and logs its flags.
  const auto batch = std::make_shared<rtBatch>(std::move(owner), std::move(target), name, flags, /*implicit=*/false);
  if (const cl_int code = checkFlags(flags)) {
    return failCreation(err, refuse(code, "%s: Failed to create batch!\n", kSignature));
  }
  return allocateHdl(batch, err);
}

// The parameters context and name have been moved into the base by the time the later members and
// the body run, so both are read back through this->. The base comes first also because mBatchInfo
// needs id().
rtBatch::rtBatch(std::shared_ptr<rtContext> context, std::shared_ptr<rtDevice> device, std::string name,
                 cl_batch_flags_qbx flags, bool implicit)
    : rtBatchBase(HDL_BATCH, std::move(context), std::move(name)),
      mDevice(std::move(device)),
      mFlags(flags),
      mImplicit(implicit),
      mBatchInfo(id()),
      mBufferInfo(std::make_unique<rtBatchBufferInfo>(*this->context()->memManager())) {
  RT_INFO("Batch %s flags: %#lx\n", this->name().c_str(), flags);
}

// The body runs before the members are destroyed, so mBuffers still keeps every buffer alive while
// it is told to forget this batch.
rtBatch::~rtBatch() {
  for (const UsedBuffer& used : mBuffers) used.buffer->detachMem(this);
}

// The lock is held until the reply is written, so a query can't see a finalisation half done. The
// L1 peaks come from mSchedule, which finalisation fills. Parameters without a case go on to the
// base, which relies on this lock.
cl_int rtBatch::getInfo(cl_batch_info_qbx param, QueryReply reply) {
  constexpr auto kSignature = "virtual cl_int rtBatch::getInfo(cl_batch_info_qbx, rt_size, void *, rt_size *)";
  std::scoped_lock lock(mMutex);
  switch (param) {
    case CL_BATCH_NAME_QBX: return reply.withText(name());
    case CL_BATCH_CONTEXT_QBX: return reply.with(context()->apiValue());
    case CL_BATCH_REFERENCE_COUNT_QBX: return reply.with(referenceCount());
    case CL_BATCH_DEVICE_QBX: return reply.with(mDevice->apiValue());
    case CL_BATCH_NUM_COMMANDS_QBX: return reply.with<cl_uint>(mCommands.size());
    case CL_BATCH_FINALIZED_QBX: return reply.with<cl_bool>(mState == State::kFinalized);
    case CL_BATCH_FLAGS_QBX: return reply.with(flags());
    case CL_BATCH_L1_PEAK_USER_QBX: return reply.with(mSchedule.l1PeakUsage.user);
    case CL_BATCH_L1_PEAK_KERNEL_QBX: return reply.with(mSchedule.l1PeakUsage.kernel);
    case CL_BATCH_L1_PEAK_SYSTEM_QBX: return reply.with(mSchedule.l1PeakUsage.system);
    case CL_BATCH_L1_PEAK_FREE_QBX: return reply.with(mSchedule.l1PeakUsage.free);
    // The binary is prepared inside the query, under the lock, and a failure there is returned in
    // place of the bytes.
    case CL_BATCH_BINARY_QBX:
      if (const cl_int err = prepareBinary()) return err;
      return reply.withArray(mBinary);
    case CL_BATCH_COMMAND_NAMES_QBX: return reply.withText(mBatchInfo.commandNames());
    case CL_BATCH_CPOOL_RINGBUF_SIZE_QBX: return replyDeprecated(reply, "CL_BATCH_CPOOL_RINGBUF_SIZE_QBX");
    case CL_BATCH_ARGTBL_RINGBUF_SIZE_QBX: return replyDeprecated(reply, "CL_BATCH_ARGTBL_RINGBUF_SIZE_QBX");
    case CL_BATCH_PRIVATE_RINGBUF_SIZE_QBX: return replyDeprecated(reply, "CL_BATCH_PRIVATE_RINGBUF_SIZE_QBX");
    default: return getCommonInfo(kSignature, param, reply);
  }
}

cl_int rtBatch::setProperty(cl_batch_property_type type, cl_ulong value) {
  constexpr auto kSignature = "virtual cl_int rtBatch::setProperty(const cl_batch_property_type, const cl_ulong)";
  std::scoped_lock lock(mMutex);
  switch (type) {
    // The type can change only while the batch is recording, so a batch whose finalisation failed
    // refuses it just as a finalised one does.
    case CL_BATCH_SUBCMD_TYPE_QBX:
      if (mState != State::kRecording) {
        return refuse(CL_INVALID_VALUE,
                      "%s: Invalid setting CL_BATCH_SUBCMD_TYPE_QBX property after batch finalized.\n", kSignature);
      }
      if (value >= kSubcmdTypeCount) {
        return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_SUBCMD_TYPE_QBX property value should be smaller than %lu.\n",
                      kSignature, kSubcmdTypeCount);
      }
      mSubcmdType = value;
      return CL_SUCCESS;
    case CL_BATCH_ENCODER_OPTION_QBX:
      // The comparison must come before the assignment. The |= keeps a refresh that is already
      // due: going from 0 to 1 sets the flag, and setting 1 again before the next encoding must
      // not clear it.
      mBinaryRefresh |= value != mEncoderOption;
      mEncoderOption = value;
      return CL_SUCCESS;
    case CL_BATCH_RESERVED_PROPERTY_QBX: return CL_SUCCESS;
    // The remaining properties are device parameters, which the base stores whatever state the
    // batch is in.
    default: return setDeviceProperty(type, value);
  }
}

// The value goes into the caller's map and not into the batch, so several users of one batch can
// hold different arguments. Only DRAM buffers are taken here.
cl_int rtBatch::setArgOf(rtBatchArgValues& target, cl_uint index, size_t size, const void* value) {
  constexpr auto kSignature =
      "virtual cl_int rtBatch::setArg(cl_uint, size_t, const void *, std::map<rt_uint, rtBatchArgData> &)";
  std::scoped_lock lock(mMutex);
  return storeArg({.signature = kSignature, .acceptsBinaryTcm = false}, target, index, size, value);
}

// A buffer that belongs to an argument is left out as soon as `values` has an entry for that
// argument, even a null one, since the run then doesn't use it. With argId 3 and an entry for 3,
// hostBackedBuffers adds the replacement instead. A buffer without an argId is always listed.
rtBatchBase::Buffers rtBatch::ownHostBackedBuffers(const rtBatchArgValues& values) const {
  Buffers buffers;
  for (const HostBackedBuffer& own : mHostBackedBuffers) {
    if (!own.argId || !values.contains(*own.argId)) buffers.push_back(own.buffer);
  }
  return buffers;
}
