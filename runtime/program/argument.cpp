/*
 * Checks the size and value given for a kernel parameter and keeps the result. setInfo() hands
 * both to the store() of the parameter's kind, which builds the new state in locals and assigns
 * the member last, so a refusal leaves the earlier value whole. Buffer kinds share one store() and
 * differ in checkBuffer(); values share another and differ in fillLanes(). Kinds with a fixed size
 * compare it before they read through the pointer.
 */
#include "program/argument.h"

#include <algorithm>
#include <cstring>

#include "batch/semaphore.h"
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"

namespace {

// The application's values need not be aligned.
template <typename T>
T load(const void* value) {
  T loaded;
  std::memcpy(&loaded, value, sizeof(T));
  return loaded;
}

// The lanes of the vector unit are at least this wide.
constexpr rt_uint kNarrowestLane = 2;

}  // namespace

// mIsSet goes up on the first success and never comes down, because a later refusal leaves an
// earlier value that still counts. An exception from store() leaves it alone too.
rt_int Argument::setInfo(rt_size size, const void* value) {
  const rt_int err = store(size, value);
  if (err == CL_SUCCESS) mIsSet = true;
  return err;
}

// Local memory does not come through here: its size is the value itself, and its userSize() is 0.
rt_int Argument::checkUserSize(rt_size size) const {
  constexpr auto kSignature = "rt_int Argument::checkUserSize(size_t) const";
  if (size == userSize()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_SIZE,
                "%s: the size(%zu bytes) of the parameter(%s) provided by the user does not match the expected "
                "parameter size(%zu byte).\n",
                kSignature, size, name().c_str(), userSize());
}

// An empty buffer skips checkBuffer(), so null suits every buffer kind. The assignment gives up
// the earlier buffer, so it waits until the checks have passed.
rt_int ArgumentBuffer::store(rt_size size, const void* value) {
  std::shared_ptr<rtBufferBase> buffer;
  if (const rt_int err = getBuffer(size, value, buffer)) return err;
  if (const rt_int err = buffer ? checkBuffer(*buffer) : CL_SUCCESS) return err;
  mBuffer = std::move(buffer);
  return CL_SUCCESS;
}

// Null comes in two forms, a null value or a pointer to a null handle. Both succeed and leave
// `buffer` empty, but their size must still match.
rt_int ArgumentBuffer::getBuffer(rt_size size, const void* value, std::shared_ptr<rtBufferBase>& buffer) const {
  constexpr auto kSignature = "rt_int ArgumentBuffer::getBuffer(size_t, const void *, std::shared_ptr<rtBufferBase> &)";
  if (const rt_int err = checkUserSize(size)) return err;
  const cl_mem memory = value != nullptr ? load<cl_mem>(value) : nullptr;
  if (memory == nullptr) {
    RT_INFO("arg(%s) it is a null buffer \n", name().c_str());
    return CL_SUCCESS;
  }
  buffer = rtBufferBase::get(memory);
  return buffer ? CL_SUCCESS : refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid Mem Object\n", kSignature);
}

rt_int ArgumentGlobalMemory::checkBuffer(rtBufferBase& buffer) const {
  constexpr auto kSignature = "virtual rt_int ArgumentGlobalMemory::setInfo(size_t, const void *)";
  if (!buffer.isL1() && !buffer.isHighAddr()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_VALUE,
                "%s: Invalid Arg(%s) Value: global mem type should be DRAM/TCM/NULL/(Pointer to NULL) without "
                "CL_MEM_HIGH_ADDR_QBX flag.\n",
                kSignature, name().c_str());
}

rt_int ArgumentFastGlobalMemory::checkBuffer(rtBufferBase& buffer) const {
  constexpr auto kSignature = "virtual rt_int ArgumentFastGlobalMemory::setInfo(size_t, const void *)";
  if (buffer.isL1()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_VALUE,
                "%s: Invalid Arg(%s) Value: fast global mem type should be L1/NULL/(Pointer to NULL).\n", kSignature,
                name().c_str());
}

// Unlike global memory, this accepts L1. A high address is refused because the parameter has one
// 32-bit word in the table.
rt_int ArgumentConstMemory::checkBuffer(rtBufferBase& buffer) const {
  constexpr auto kSignature = "virtual rt_int ArgumentConstMemory::setInfo(size_t, const void *)";
  if (!buffer.isHighAddr()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_VALUE,
                "%s: Invalid Arg(%s) Value: constant mem type should be DRAM/TCM/L1/NULL/(Pointer to NULL) without "
                "CL_MEM_HIGH_ADDR_QBX flag.\n",
                kSignature, name().c_str());
}

rt_int ArgumentPointer::checkBuffer(rtBufferBase& buffer) const {
  constexpr auto kSignature = "virtual rt_int ArgumentPointer::setInfo(size_t, const void *)";
  if (!buffer.isHighAddr()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_VALUE,
                "%s: Invalid Arg(%s) Value: pointer mem type should be without CL_MEM_HIGH_ADDR_QBX flag.\n",
                kSignature, name().c_str());
}

// High addresses may pass here, because the address fills two table words: elementCount() is 8 / 4
// = 2.
rt_int ArgumentLongAddr::checkBuffer(rtBufferBase& buffer) const {
  constexpr auto kSignature = "virtual rt_int ArgumentLongAddr::setInfo(size_t, const void *)";
  if (buffer.isDRAM()) return CL_SUCCESS;
  return refuse(CL_INVALID_ARG_VALUE,
                "%s: Invalid Arg(%s) Value: HighAddr mem type should be DRAM or Pointer to NULL.\n", kSignature,
                name().c_str());
}

rt_int ArgumentLocalMemory::store(rt_size size, const void* value) {
  constexpr auto kSignature = "virtual rt_int ArgumentLocalMemory::setInfo(size_t, const void *)";
  if (value != nullptr) {
    return refuse(CL_INVALID_ARG_VALUE, "%s: Invalid Arg(%s) Value: local mem argValue must be NULL.\n", kSignature,
                  name().c_str());
  }
  if (size == 0) {
    return refuse(CL_INVALID_ARG_SIZE, "%s: Invalid Arg(%s) Size: local mem argSize must not be 0.\n", kSignature,
                  name().c_str());
  }
  // mLocalSize has 32 bits: 4294967296 bytes would be cut to 0, which reads as not set.
  if (size > UINT32_MAX) {
    return refuse(CL_INVALID_ARG_SIZE, "%s: Invalid Arg(%s) Size: local mem argSize must fit 32 bits.\n", kSignature,
                  name().c_str());
  }
  mLocalSize = static_cast<rt_uint>(size);
  return CL_SUCCESS;
}

rt_int ArgumentSemaphore::store(rt_size size, const void* value) {
  constexpr auto kSignature = "virtual rt_int ArgumentSemaphore::setInfo(size_t, const void *)";
  if (const rt_int err = checkUserSize(size)) return err;
  // A semaphore has no null form, unlike a buffer, so a null pointer is an error.
  if (value == nullptr) {
    return refuse(CL_INVALID_ARG_VALUE, "%s: Invalid Arg(%s) Value: pointer of semaphore must not be NULL.\n",
                  kSignature, name().c_str());
  }
  std::shared_ptr<rtSemaphore> semaphore = rtSemaphore::get(load<cl_semaphore_qbx>(value));
  if (!semaphore) {
    return refuse(CL_INVALID_ARG_VALUE, "%s: Invalid Arg(%s) Value: invalid semaphore.\n", kSignature, name().c_str());
  }
  if (semaphore->isFinalized()) {
    return refuse(CL_INVALID_SEMAPHORE_QBX,
                  "%s: the semaphore(%p) in the kernel argument has been setted in finalized batch!!!\n", kSignature,
                  semaphore.get());
  }
  mSemaphore = std::move(semaphore);
  return CL_SUCCESS;
}

rt_int ArgumentStruct::store(rt_size size, const void* value) {
  if (const rt_int err = checkUserSize(size)) return err;
  // The vector starts as zeros, so a null value, which only draws warnings, sets a structure
  // filled with zeros.
  std::vector<rt_uchar> bytes(size);
  if (value == nullptr) {
    RT_WARNING("Invalid Arg(%s) Value: pointer of struct must not be NULL.\n", name().c_str());
    RT_WARNING("bypass 0 size and null argument \n");
  } else {
    std::copy_n(static_cast<const rt_uchar*>(value), size, bytes.begin());
  }
  mBytes = std::move(bytes);
  return CL_SUCCESS;
}

rt_int ArgumentValue::store(rt_size size, const void* value) {
  if (const rt_int err = checkUserSize(size)) return err;
  const rt_size length = mLaneCount * elementSize();
  // make_shared zeroes the new array. fillLanes() relies on that for the bytes it does not write,
  // and a null value becomes zero in every lane. The old array is not reused, because clones share
  // it and a launch may be reading it.
  std::shared_ptr<rt_uchar[]> lanes = std::make_shared<rt_uchar[]>(length);
  if (value == nullptr) {
    RT_WARNING("Invalid Arg(%s) Value: pointer of value must not be NULL.\n", name().c_str());
    RT_WARNING("bypass null argument \n");
  } else if (const rt_int err = fillLanes(value, {lanes.get(), length})) {
    return err;
  }
  mLanes = std::move(lanes);
  return CL_SUCCESS;
}

ArgumentValueCL::ArgumentValueCL(Label label, rt_size size, rt_uint laneCount, rt_uint userElementSize)
    : ArgumentValue(ArgumentType::kValueCL, std::move(label),
                    {size, alignUp(userElementSize, kNarrowestLane), alignUp(userElementSize, kNarrowestLane)},
                    laneCount, userElementSize) {}

rt_int ArgumentValueCL::fillLanes(const void* value, std::span<rt_uchar> lanes) const {
  // Only the low bytes of a lane are written, and no sign is carried up. With three one-byte
  // elements in two-byte lanes, source bytes 0, 1 and 2 land at 0, 2 and 4, while bytes 1, 3 and 5
  // stay zero.
  for (rt_size i = 0; i < laneCount(); ++i) {
    rtMemCpy(lanes.data(), i * elementSize(), value, i * getUserElementSize(), getUserElementSize());
  }
  return CL_SUCCESS;
}

// The single lane is `size` rounded up to whole words: 1 byte takes 4, and 8 bytes take 8. All of
// it counts as the element, since widening gives the added bytes a meaning.
ArgumentValueCI::ArgumentValueCI(Label label, rt_uint size, ArgTypeFlagCI flags)
    : ArgumentValue(ArgumentType::kValueCI, std::move(label), {size, alignUp(size, kWordSize), 0}, 1,
                    alignUp(size, kWordSize)),
      mFlags(flags) {}

rt_size ArgumentValueCI::scalarWidth(ArgTypeFlagCI flags) {
  if (flags.hasAny({ArgBitCI::kChar, ArgBitCI::kBool})) return sizeof(cl_char);
  if (flags.has(ArgBitCI::kShort)) return sizeof(cl_short);
  if (flags.hasAny({ArgBitCI::kInt, ArgBitCI::kFloat})) return sizeof(cl_int);
  return flags.has(ArgBitCI::kLong) ? sizeof(cl_long) : 0;
}

// Beside kChar the bool flag is ignored and kUnsigned decides. A float counts as signed, which
// changes nothing because its four bytes need no widening.
bool ArgumentValueCI::isSigned() const {
  const bool isBool = mFlags.has(ArgBitCI::kBool) && !mFlags.has(ArgBitCI::kChar);
  return !isBool && !mFlags.has(ArgBitCI::kUnsigned);
}

rt_int ArgumentValueCI::transformTo4bytesAndSetValue(const void* value, std::span<rt_uchar> lane) const {
  constexpr auto kSignature =
      "rt_int ArgumentValueCI::transformTo4bytesAndSetValue(const void *, const ArgTypeFlagCI, std::vector<rt_char> &)";
  const rt_size width = scalarWidth(mFlags);
  if (width == 0) {
    return refuse(CL_INVALID_ARG_VALUE, "%s: unexpected ArgType(0x%llx) \n", kSignature, mFlags.printable());
  }
  rtMemCpy(lane.data(), value, width);
  // The value is little-endian, so its highest byte holds the sign. A short of -2 arrives as FE
  // FF; FF is above 127, so bytes 2 and 3 become FF and the word still reads -2. Unsigned, the
  // same bytes get zeros and stay 65534.
  const bool isNegative = isSigned() && lane[width - 1] > CL_SCHAR_MAX;
  for (rt_size i = width; i < kWordSize; ++i) lane[i] = isNegative ? CL_UCHAR_MAX : 0;
  return CL_SUCCESS;
}
