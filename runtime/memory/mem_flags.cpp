/*
 * Turns the flags of a buffer into its traits: the kind of memory, the rights, the alignment and
 * the properties. The entry points pick a row of kClasses, from the flags for a top-level buffer
 * and from the parent's type for a sub-buffer, and hand it to a FlagReader. Its stages take the
 * bits they understand out of mUnread, so whatever is left at the end is invalid for that kind of
 * memory. Traits are written while the checks still run, so they count only when the result is
 * CL_SUCCESS.
 */
#include "memory/mem_flags.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "core/error.h"
#include "core/logging.h"
#include "zvec_sys/memory.h"

namespace {

using zvec_sys::memory::DramMemory;
using zvec_sys::memory::L1Memory;
using zvec_sys::memory::TcmMemory;
using FlagGroup = std::initializer_list<cl_mem_flags>;

constexpr cl_mem_flags kDeviceAccessFlags = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;
constexpr cl_mem_flags kHostAccessFlags = CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS;
constexpr cl_mem_flags kHostPtrFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;
constexpr cl_mem_flags kImportFlags = CL_IMPORT_DMA_BUF_QBX | CL_IMPORT_AHARDWARE_BUF_QBX;
constexpr cl_mem_flags kBatchFlags = CL_MEM_BATCH_INPUT_OUTPUT_QBX | CL_MEM_BATCH_MALLOC_ONLY_QBX;
// Consecutive bits, each for twice the alignment of the one before.
constexpr cl_mem_flags kAlignmentFlags = (CL_MEM_ALIGN_1024_QBX << 1) - CL_MEM_ALIGN_2_QBX;

// Where a sub-buffer gives no alignment flag, its origin must be a multiple of this, whatever the
// parent's alignment.
constexpr rt_uint kSubBufferAlignment = 16;

// One row of rules for a kind of memory. A new kind needs a row before the DRAM one, which
// firstClassOrDram takes as its fallback.
struct BufferClass {
  rt_object_type type;
  cl_mem_flags chosenBy;
  rt_uint defaultAlignment;
  // The property flags that this kind accepts; others stay unread and are refused.
  cl_mem_flags propertyFlags;
};

// In order of precedence; the last is chosen by no flag.
constexpr BufferClass kClasses[] = {
    {HDL_LOMRANGE, CL_MEM_ALLOC_ON_ZVEC_L1_QBX, L1Memory::defaultMemAlign, kBatchFlags},
    {HDL_TCMRANGE, CL_MEM_ALLOC_ON_NXU_TCM_QBX, TcmMemory::defaultMemAlign, kBatchFlags | CL_MEM_ATTR_SHARED_QBX},
    {HDL_BINARY_TCMRANGE, CL_MEM_BATCH_BINARY_USE_TCM_QBX, TcmMemory::defaultMemAlign,
     kBatchFlags | CL_MEM_ATTR_SHARED_QBX},
    {HDL_MEM, 0, DramMemory::defaultMemAlign, kBatchFlags | kHostPtrFlags | kImportFlags | CL_MEM_HIGH_ADDR_QBX},
};

// Counts the group's flags that are set: CL_MEM_READ_ONLY with CL_MEM_WRITE_ONLY gives 2 and
// fails, while none or one passes.
bool holdsAtMostOne(cl_mem_flags flags, FlagGroup group) {
  return std::count_if(group.begin(), group.end(), [&](cl_mem_flags flag) { return flags & flag; }) <= 1;
}

void logGroup(const char* signature, FlagGroup group) {
  for (const cl_mem_flags flag : group) RT_ERROR("%s: - %s\n", signature, clMemFlagToString(flag));
}

bool checkMutualExclusiveFlag(cl_mem_flags flags, FlagGroup group) {
  constexpr auto kSignature = "bool rtHelper::checkMutualExclusiveFlag(cl_mem_flags, ...)";
  if (holdsAtMostOne(flags, group)) return true;
  RT_ERROR("%s: The following flags are mutual exclusive:\n", kSignature);
  logGroup(kSignature, group);
  return false;
}

bool checkMutualExclusiveProperty(cl_mem_flags properties, FlagGroup group) {
  constexpr auto kSignature = "bool rtBufferBase::checkMutualExclusiveProperty(cl_mem_flags, ...)";
  if (holdsAtMostOne(properties, group)) return true;
  RT_ERROR("%s: The following cl_mem_flags are mutual exclusive:\n", kSignature);
  logGroup(kSignature, group);
  return false;
}

rt_uint devicePermission(cl_mem_flags flags) {
  return (flags & (CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY) ? kDeviceWrite : kNoPermission) |
         (flags & (CL_MEM_READ_WRITE | CL_MEM_READ_ONLY) ? kDeviceRead : kNoPermission);
}

// Here the flags take rights away: no flag leaves both, CL_MEM_HOST_READ_ONLY removes kHostWrite,
// and CL_MEM_HOST_NO_ACCESS removes both.
rt_uint hostPermission(cl_mem_flags flags) {
  return (flags & (CL_MEM_HOST_NO_ACCESS | CL_MEM_HOST_READ_ONLY) ? kNoPermission : kHostWrite) |
         (flags & (CL_MEM_HOST_NO_ACCESS | CL_MEM_HOST_WRITE_ONLY) ? kNoPermission : kHostRead);
}

// Reads the flags of one buffer in stages, each of which takes the bits that it understands. The order of the stages
// decides the code when several things are wrong.
class FlagReader {
 public:
  // Keeps references, so the traits and the parent's must outlive the reader; `parent` is null for
  // a top-level buffer, whose origin is 0.
  FlagReader(const BufferClass& bufferClass, const rtMemTraits* parent, rt_uint origin, rtMemTraits& traits)
      : mClass(bufferClass), mParent(parent), mOrigin(origin), mTraits(traits) {}

  cl_int read(cl_mem_flags flags) {
    constexpr auto kSignature = "virtual cl_int rtBufferBase::setupMemProperty(cl_mem_flags)";
    mTraits = {
        .type = mClass.type, .flags = flags, .alignment = mParent ? kSubBufferAlignment : mClass.defaultAlignment};
    // The flag that chose the class is accepted, but not one for another class: L1 and TCM flags
    // together choose L1, and the TCM bit, which no stage takes, is refused below. A sub-buffer
    // may repeat the flag for its parent's kind.
    mUnread = flags & ~mClass.chosenBy;
    // Must come before setupPermission, which takes these bits out of mUnread.
    if (!checkPermissionFlags()) return CL_INVALID_VALUE;
    if (const cl_int err = setupPermission()) return err;
    if (const cl_int err = setupAlignment()) return err;
    if (const cl_int err = addMemProperty()) return err;
    // For example, a host access flag on an L1 buffer ends here, as setupPermission takes that
    // group for DRAM alone.
    if (mUnread != 0) return refuse(CL_INVALID_VALUE, "%s: Contains invalid flags: %lu!!\n", kSignature, mUnread);
    return checkPropertyValid();
  }

 private:
  bool isDram() const { return mClass.type == HDL_MEM; }
  bool isL1() const { return mClass.type == HDL_LOMRANGE; }

  cl_mem_flags take(cl_mem_flags group) {
    const cl_mem_flags taken = mUnread & group;
    mUnread &= ~group;
    return taken;
  }

  bool checkPermissionFlags() const {
    if (!checkMutualExclusiveFlag(mUnread, {CL_MEM_READ_ONLY, CL_MEM_WRITE_ONLY, CL_MEM_READ_WRITE})) return false;
    return !isDram() ||
           checkMutualExclusiveFlag(mUnread, {CL_MEM_HOST_READ_ONLY, CL_MEM_HOST_WRITE_ONLY, CL_MEM_HOST_NO_ACCESS});
  }

  cl_int setupPermission() {
    constexpr auto kSignature = "virtual cl_int rtBufferBase::addPermissionToChild(_PermissionMode &, bool, bool)";
    rt_uint permission = takeAccess(kDeviceAccessFlags, devicePermission, kDeviceRead | kDeviceWrite);
    if (isDram()) permission |= takeAccess(kHostAccessFlags, hostPermission, kHostRead | kHostWrite);
    // A sub-buffer's rights must be a subset of its parent's. With a read-only parent,
    // CL_MEM_READ_WRITE asks for read and write, the mask leaves read, and the two differ, so it
    // is refused.
    if (mParent && (permission & mParent->permission) != permission) {
      return refuse(CL_INVALID_VALUE, "%s: Invalid memory access qualifiers of sub-buffer\n", kSignature);
    }
    mTraits.permission = static_cast<_PermissionMode>(permission);
    return CL_SUCCESS;
  }

  // A sub-buffer that gives no flag of a group inherits the `rights` that the group governs.
  rt_uint takeAccess(cl_mem_flags group, rt_uint (*permissionOf)(cl_mem_flags), _PermissionMode rights) {
    const cl_mem_flags given = take(group);
    return mParent && given == 0 ? mParent->permission & rights : permissionOf(given);
  }

  cl_int setupAlignment() {
    constexpr auto kSignature = "virtual cl_int rtBufferBase::addMemProperty(cl_mem_flags &)";
    const cl_mem_flags given = take(kAlignmentFlags | CL_MEM_BYPASS_ALIGN_CHECK_QBX);
    // The bypass flag was taken with the alignments, so the count also refuses it beside one of
    // them.
    if (std::popcount(given) > 1) {
      return refuse(CL_INVALID_MEM_MODE_QBX, "%s: ALIGNMENT flags are mutually exclusive\n", kSignature);
    }
    // The quotient is a power of two: CL_MEM_ALIGN_16_QBX lies three bits above
    // CL_MEM_ALIGN_2_QBX, which gives 8, and 2 * 8 = 16.
    if (given & kAlignmentFlags) mTraits.alignment = 2 * static_cast<rt_uint>(given / CL_MEM_ALIGN_2_QBX);
    if (given & CL_MEM_BYPASS_ALIGN_CHECK_QBX) mTraits.alignment = 1;
    // A top-level L1 buffer cannot go below its default, even with the bypass flag: a smaller
    // request is raised without an error.
    if (isL1() && !mParent) mTraits.alignment = std::max(mTraits.alignment, mClass.defaultAlignment);
    return checkOffsetAlign();
  }

  cl_int checkOffsetAlign() const {
    constexpr auto kSignature = "cl_int rtBufferBase::checkOffsetAlign()";
    // An origin of 24 fails the default of 16, as 8 is left over, but passes with
    // CL_MEM_ALIGN_8_QBX. The bypass flag has set the alignment to 1, which divides any origin,
    // and a top-level origin of 0 passes too.
    if (mOrigin % mTraits.alignment == 0) return CL_SUCCESS;
    RT_ERROR("%s: Sub-buffer cl_buffer_region->origin = %d is not aligned to %d on device memory\n", kSignature,
             static_cast<int>(mOrigin), static_cast<int>(mTraits.alignment));
    return refuse(CL_MISALIGNED_SUB_BUFFER_OFFSET,
                  "%s: Use CL_MEM_BYPASS_ALIGN_CHECK_QBX flag to bypass alignment check.\n", kSignature);
  }

  cl_int addMemProperty() {
    mTraits.properties = take(mClass.propertyFlags);
    if (!mParent) return CL_SUCCESS;
    // Merged before the checks that follow, so a sub-buffer is judged with its parent's
    // properties: CL_MEM_COPY_HOST_PTR on a window of a CL_MEM_USE_HOST_PTR buffer fails in
    // checkDramProperties.
    mTraits.properties |= mParent->properties;
    return checkCompatibleWithParent();
  }

  // A window can be neither shared nor backed by the application's memory unless the whole is.
  cl_int checkCompatibleWithParent() const {
    constexpr auto kSignature = "virtual cl_int rtBufferBase::checkCompatibleWithChild(std::set<cl_mem_flags> &)";
    constexpr cl_mem_flags kOfTheWhole = CL_MEM_ATTR_SHARED_QBX | CL_MEM_USE_HOST_PTR;
    // The mask keeps only what the sub-buffer added itself, because inherited bits are also in the
    // parent's.
    if ((mTraits.properties & ~mParent->properties & kOfTheWhole) == 0) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: Parent flag and sub-buffer flag are not compatible. \n", kSignature);
  }

  cl_int checkPropertyValid() const {
    if (isDram()) return checkDramProperties();
    if (isL1()) return checkBatchProperties() ? CL_SUCCESS : CL_INVALID_VALUE;
    return checkTcmProperties();
  }

  bool checkBatchProperties() const {
    return checkMutualExclusiveProperty(mTraits.properties,
                                        {CL_MEM_BATCH_INPUT_OUTPUT_QBX, CL_MEM_BATCH_MALLOC_ONLY_QBX});
  }

  cl_int checkDramProperties() const {
    constexpr auto kSignature = "virtual cl_int rtDRAMBuffer::checkPropertyValid()";
    // Run twice with a different `flag`, so that CL_MEM_ALLOC_HOST_PTR and CL_MEM_COPY_HOST_PTR
    // may be combined with each other, but neither with CL_MEM_USE_HOST_PTR or an import.
    const auto oneSourceWith = [&](cl_mem_flags flag) {
      return checkMutualExclusiveProperty(
          mTraits.properties, {CL_MEM_USE_HOST_PTR, flag, CL_IMPORT_AHARDWARE_BUF_QBX, CL_IMPORT_DMA_BUF_QBX});
    };
    if (!checkBatchProperties() || !oneSourceWith(CL_MEM_ALLOC_HOST_PTR) || !oneSourceWith(CL_MEM_COPY_HOST_PTR)) {
      return CL_INVALID_VALUE;
    }
    // A top-level buffer may name an alignment only if it equals the default; a sub-buffer's was
    // checked against its origin instead.
    if (mParent || mTraits.alignment == mClass.defaultAlignment) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: Invalid alignment flags of DRAM parent buffer\n", kSignature);
  }

  cl_int checkTcmProperties() const {
    constexpr auto kSignature = "virtual cl_int rtTCMBuffer::checkPropertyValid()";
    // Unlike L1, which raises a small alignment and accepts a larger one, TCM refuses a top-level
    // alignment that differs from its default.
    if (mParent || mTraits.alignment == mClass.defaultAlignment) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: Invalid setting alignment flags of TCM parent buffer\n", kSignature);
  }

  const BufferClass& mClass;
  const rtMemTraits* const mParent;
  const rt_uint mOrigin;
  rtMemTraits& mTraits;
  cl_mem_flags mUnread = 0;
};

template <typename Predicate>
const BufferClass& firstClassOrDram(Predicate matches) {
  // The search leaves out the last row, and find_if returns its end when nothing matches, which
  // here is that DRAM row, so the result can always be dereferenced.
  return *std::find_if(std::begin(kClasses), std::prev(std::end(kClasses)), matches);
}

}  // namespace

cl_int setupMemProperty(cl_mem_flags flags, rtMemTraits& traits) {
  const BufferClass& chosen = firstClassOrDram([&](const BufferClass& each) { return flags & each.chosenBy; });
  return FlagReader(chosen, nullptr, 0, traits).read(flags);
}

cl_int setupMemProperty(cl_mem_flags flags, const rtMemTraits& parent, rt_uint origin, rtMemTraits& traits) {
  // The parent's type decides, so a sub-buffer needs no flag for its kind of memory.
  const BufferClass& inherited = firstClassOrDram([&](const BufferClass& each) { return each.type == parent.type; });
  return FlagReader(inherited, &parent, origin, traits).read(flags);
}

cl_mem_flags inheritMemFlags(cl_mem_flags own, cl_mem_flags parent) {
  cl_mem_flags inherited = kHostPtrFlags;
  // An access group is inherited only if the buffer gave none of its flags. A CL_MEM_WRITE_ONLY
  // window of a parent with CL_MEM_READ_WRITE and CL_MEM_COPY_HOST_PTR reports CL_MEM_WRITE_ONLY
  // and CL_MEM_COPY_HOST_PTR.
  for (const cl_mem_flags group : {kDeviceAccessFlags, kHostAccessFlags}) {
    if ((own & group) == 0) inherited |= group;
  }
  return own | (parent & inherited);
}

// Names a single flag; a combination matches no case and comes back as the unknown name.
const char* clMemFlagToString(cl_mem_flags flag) {
  switch (flag) {
    RT_NAME_CASE(CL_MEM_READ_WRITE);
    RT_NAME_CASE(CL_MEM_WRITE_ONLY);
    RT_NAME_CASE(CL_MEM_READ_ONLY);
    RT_NAME_CASE(CL_MEM_USE_HOST_PTR);
    RT_NAME_CASE(CL_MEM_ALLOC_HOST_PTR);
    RT_NAME_CASE(CL_MEM_COPY_HOST_PTR);
    RT_NAME_CASE(CL_MEM_HOST_WRITE_ONLY);
    RT_NAME_CASE(CL_MEM_HOST_READ_ONLY);
    RT_NAME_CASE(CL_MEM_HOST_NO_ACCESS);
    RT_NAME_CASE(CL_MEM_BATCH_INPUT_OUTPUT_QBX);
    RT_NAME_CASE(CL_MEM_BATCH_MALLOC_ONLY_QBX);
    RT_NAME_CASE(CL_IMPORT_DMA_BUF_QBX);
    RT_NAME_CASE(CL_IMPORT_AHARDWARE_BUF_QBX);
    RT_NAME_CASE(CL_MEM_ALLOC_ON_NXU_TCM_QBX);
    RT_NAME_CASE(CL_MEM_ALLOC_ON_ZVEC_L1_QBX);
    RT_NAME_CASE(CL_MEM_HIGH_ADDR_QBX);
    RT_NAME_CASE(CL_MEM_BATCH_BINARY_USE_TCM_QBX);
    RT_NAME_CASE(CL_MEM_ATTR_SHARED_QBX);
    RT_NAME_CASE(CL_MEM_BYPASS_ALIGN_CHECK_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_2_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_4_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_8_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_16_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_32_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_64_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_128_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_256_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_512_QBX);
    RT_NAME_CASE(CL_MEM_ALIGN_1024_QBX);
    default: return "CL_MEM_UNKNOWN_FLAG";
  }
}
