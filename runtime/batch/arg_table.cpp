/*
 * Lays out the argument table of a kernel launch and the constant pool it may share with other
 * launches. build first finds or fills the pool, then has a Writer take one of two paths: setArgs
 * for kernel-language binaries, setCiArgs for the others. Either path checks sizes, acquires the
 * table and sets mSlots; setSlots then walks the arguments in order, and a setter chosen by kind
 * takes slots from that shared cursor. Addresses are written as words, some of them registered for
 * later replacement, while values and structures become arguments of the batch.
 */
#include "batch/arg_table.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "batch/buffer_info.h"
#include "batch/ndrange_cmd.h"
#include "batch/schedule.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "program/dump.h"
#include "program/kernel.h"
#include "zvec_sys/config.h"

namespace {

using Bytes = std::span<const rt_uchar>;
using ArgumentType = Argument::ArgumentType;

constexpr rt_size kWordSize = Argument::kWordSize;

// In the header of a kernel-language constant pool.
constexpr rt_size kPoolSizeOffset = 0;
// The eight hash bytes fill 240 to 247, so the constants, which are written after them, have to
// start at 248 or higher to leave them intact.
constexpr rt_size kPoolHashOffset = 240;

// Hands out the slots of a table in order: from `start` up to `end`, and then from 0 up to `spillEnd`.
class SlotCursor {
 public:
  SlotCursor() = default;
  SlotCursor(rt_size start, rt_size end, rt_size spillEnd) : mNext(start), mEnd(end), mSpillEnd(spillEnd) {}

  // The offset of the next slot, unless there is no room for it.
  std::optional<rt_size> take(rt_size size, rt_size alignment) {
    // Checked before and after aligning, because either the previous slot or the alignment can
    // bring mNext exactly to mEnd. With a range of 32 to 48 and a spillEnd of 32, an mNext of 44
    // aligned to 16 gives 48, and the slot goes to 0. Only an exact hit spills: a slot too big for
    // the bytes left is refused, not moved.
    spillIfFull();
    if (alignment != 0) mNext = alignUp(mNext, alignment);
    spillIfFull();
    if (!rangeFits(mNext, size, mEnd)) return std::nullopt;
    return std::exchange(mNext, mNext + size);
  }

 private:
  // Works once: mSpillEnd becomes 0 with the switch, so when the second range is full too, the
  // cursor ends up with the empty range 0 to 0 and has no room for further slots.
  void spillIfFull() {
    if (mNext != mEnd) return;
    mNext = 0;
    mEnd = std::exchange(mSpillEnd, 0);
  }

  rt_size mNext = 0;
  rt_size mEnd = 0;
  rt_size mSpillEnd = 0;
};

}  // namespace

// Writes the table of one launch. No size or offset of a kernel's binary is trusted.
class rtArgTableBuilder::Writer {
 public:
  Writer(const rtArgTableBuilder& builder, const rtBatchNDRangeCmd& launch, const RtOptKernelCmd& optCmd,
         ArgTable& result)
      : mBatch(builder.mBatch),
        mBufferInfo(builder.mBufferInfo),
        mDump(builder.mDump),
        mLaunch(launch),
        mOptCmd(optCmd),
        mResult(result) {}

  cl_int setArgs(const KernelInfoCL& info);
  cl_int setCiArgs(const KernelInfoCI& info);

 private:
  cl_int setPrivateData(const KernelInfoCL& info, rt_size argumentStart);
  cl_int setStructBytes(const ArgumentStruct& argument, rt_size argumentStart);

  cl_int setSlots();
  cl_int setSlot(const Argument& argument);
  cl_int setArgPtr(const ArgumentBuffer& argument);
  cl_int setArgLongAddr(const ArgumentLongAddr& argument);
  cl_int setArgLocal(const Argument& argument);
  cl_int setArgSemaphore(const ArgumentSemaphore& argument);
  cl_int setArgStructAddress(const ArgumentStruct& argument);
  cl_int setArgValue(const ArgumentValue& argument);

  cl_int putWord(const Argument& argument, rt_uint word, rt_size& offset);
  void putValue(const Argument& argument, rtArgumentInfo value);
  void dumpArgInfoStart(const ArgumentBuffer& argument) const;
  cl_int refuseLayout(const char* part) const;
  // The entry point that the kernel's toolchain takes, for the logs.
  const char* signature() const {
    return mLaunch.isKernelLanguage()
               ? "cl_int rtBatch::ArgTable::setArgs(const std::vector<std::shared_ptr<Argument>> &)"
               : "cl_int rtBatch::ArgTable::setCiArgs(const std::vector<std::shared_ptr<Argument>> &)";
  }

  const rtBatch& mBatch;
  rtBatchBufferInfo& mBufferInfo;
  rtGraphDump* const mDump;
  const rtBatchNDRangeCmd& mLaunch;
  const RtOptKernelCmd& mOptCmd;
  ArgTable& mResult;
  // Shared by the setters, so the offset of a slot follows from those taken before it and the
  // argument order is part of the layout. Empty until setArgs or setCiArgs has acquired the table.
  SlotCursor mSlots;
};

cl_int rtArgTableBuilder::Writer::setArgs(const KernelInfoCL& info) {
  const KernelInfoCL::Declaration& layout = info.declaration();
  const rt_size tableSize = info.getArgBufSize();
  // Widening the first operand makes the sum an rt_size, so two large values from the binary can't
  // wrap round in a narrower type and slip past the check below.
  const rt_size argumentStart = rt_size{layout.structAreaSize} + layout.stackArgumentSize;
  if (argumentStart > tableSize) return refuseLayout("the argument start");
  if (const cl_int err = setPrivateData(info, argumentStart)) return err;
  if (const cl_int err = mBufferInfo.acquireDataBuffer(mResult.table, rtMemPoolType::kArgTable, tableSize)) return err;

  // Structure bytes are written into the table, so they follow its acquisition. Without a
  // structure area they are skipped, while setSlots still gives the argument its address slot.
  for (const std::shared_ptr<Argument>& argument : mLaunch.arguments()) {
    if (argument->kind() != ArgumentType::kStruct || layout.structAreaSize == 0) continue;
    if (const cl_int err = setStructBytes(argument->as<ArgumentStruct>(), argumentStart)) return err;
  }
  mSlots = SlotCursor(argumentStart, tableSize, argumentStart);
  return setSlots();
}

cl_int rtArgTableBuilder::Writer::setCiArgs(const KernelInfoCI& info) {
  const rt_size argumentEnd = info.getArgBufSize();
  const std::vector<rt_uchar>& localBytes = info.getLocalSection();  // the optimiser has seen that they fit
  if (argumentEnd < kWordSize) return refuseLayout("the word count");
  const cl_int err =
      mBufferInfo.acquireDataBuffer(mResult.table, rtMemPoolType::kArgTable, argumentEnd + localBytes.size());
  if (err != CL_SUCCESS) return err;

  // The count leaves out the word that holds it: with four-byte words and an argumentEnd of 32 it
  // is 7. The check above keeps the subtraction from wrapping.
  const auto wordCount = static_cast<rt_uint>(argumentEnd / kWordSize - 1);
  rtMemCpy(mResult.table->getVA(), &wordCount, sizeof wordCount);
  if (!localBytes.empty()) rtMemCpy(mResult.table->getVA(), argumentEnd, localBytes.data(), localBytes.size());
  // Starts behind the count word and has no spill range, so the slots can't run into the local
  // bytes behind argumentEnd.
  mSlots = SlotCursor(kWordSize, argumentEnd, 0);
  return setSlots();
}

// What lies in front of the padding goes to the top of each lane's private memory.
cl_int rtArgTableBuilder::Writer::setPrivateData(const KernelInfoCL& info, rt_size argumentStart) {
  const KernelInfoCL::Declaration& layout = info.declaration();
  // Without the flag the copy starts at 0 and takes the stack arguments along; with it they are
  // skipped. For an argumentStart of 80, 16 stack bytes and 8 of padding, perLane is 72 without
  // the flag and 56 with it.
  const rt_size begin = info.flags().has(KernelFlag::kStackArgumentsInTable) ? layout.stackArgumentSize : 0;
  const Checked perLane = Checked(argumentStart) - layout.structAreaPadding - begin;
  if (!perLane.fitsIn(info.getPrivateMemorySize())) return refuseLayout("the private data");

  // perLane has passed fitsIn, so the subtraction from the private memory size can't go below
  // zero. Size and destination count the bytes of kLanes lanes; the source offset doesn't, as the
  // table holds a single copy. With 56 bytes and a private memory of 256, the destination is 200
  // times kLanes.
  mResult.privateData = {.size = perLane.value() * kLanes,
                         .sourceOffset = begin,
                         .destinationOffset = (info.getPrivateMemorySize() - perLane.value()) * kLanes};
  return CL_SUCCESS;
}

cl_int rtArgTableBuilder::Writer::setStructBytes(const ArgumentStruct& argument, rt_size argumentStart) {
  const Bytes bytes = argument.bytes();
  // The sum is signed and tested against 0 before rangeFits sees it, because privateOffset can be
  // negative: 80 with -40 gives 40.
  const int64_t offset = static_cast<int64_t>(argumentStart) + argument.privateOffset();
  if (offset < 0 || !rangeFits(offset, bytes.size(), mResult.table->getSize())) {
    return refuseLayout(argument.name().c_str());
  }
  putValue(argument, {.usedSize = bytes.size(),
                      .defaultValue{bytes.begin(), bytes.end()},
                      .copyList{{0, static_cast<rt_uint>(offset), bytes.size()}}});
  return CL_SUCCESS;
}

cl_int rtArgTableBuilder::Writer::setSlots() {
  for (const std::shared_ptr<Argument>& argument : mLaunch.arguments()) {
    if (const cl_int err = setSlot(*argument)) return err;
  }
  return CL_SUCCESS;
}

cl_int rtArgTableBuilder::Writer::setSlot(const Argument& argument) {
  switch (argument.kind()) {
    case ArgumentType::kGlobalMemory:
    case ArgumentType::kFastGlobalMemory:
    case ArgumentType::kConstMemory:
    case ArgumentType::kPointer: return setArgPtr(argument.as<ArgumentBuffer>());
    case ArgumentType::kLongAddr: return setArgLongAddr(argument.as<ArgumentLongAddr>());
    case ArgumentType::kLocalMemory: return setArgLocal(argument);
    case ArgumentType::kSemaphore: return setArgSemaphore(argument.as<ArgumentSemaphore>());
    case ArgumentType::kStruct: return setArgStructAddress(argument.as<ArgumentStruct>());
    case ArgumentType::kValueCL:
    case ArgumentType::kValueCI: return setArgValue(argument.as<ArgumentValue>());
    default:
      return refuse(CL_INVALID_KERNEL_ARGS, "%s: Unknown argument(%s) !\n", signature(), argument.name().c_str());
  }
}

// An argument without a buffer gets address 0 and no replacement entry. Otherwise, L1 aside, the
// offset that putWord reports is saved with the table, so that the address in that very slot can
// be replaced.
cl_int rtArgTableBuilder::Writer::setArgPtr(const ArgumentBuffer& argument) {
  const std::shared_ptr<rtBufferBase>& buffer = argument.buffer();
  const ZvecMem memory = buffer ? buffer->getDeviceMem(&mBatch) : nullptr;
  rt_size offset = 0;
  if (const cl_int err = putWord(argument, memory ? memory->getPA() : 0, offset)) return err;
  // An L1 buffer stays where the batch has placed it.
  if (buffer && !buffer->isL1()) mBufferInfo.savePtnReplaceAddr(memory, mResult.table, offset);
  dumpArgInfoStart(argument);
  return CL_SUCCESS;
}

cl_int rtArgTableBuilder::Writer::setArgLongAddr(const ArgumentLongAddr& argument) {
  const ZvecMem memory = argument.buffer() ? argument.buffer()->getDeviceMem(&mBatch) : nullptr;
  const rt_uint64 address = memory ? memory->getPA() : 0;
  // The low word comes first, then the high one, each in a slot of its own. With four-byte words
  // 0x123456789 becomes 0x23456789 and 0x1, and high tells the replacement which half the slot
  // holds.
  for (const bool high : {false, true}) {
    rt_size offset = 0;
    if (const cl_int err = putWord(argument, high ? address >> (kWordSize * CHAR_BIT) : address, offset)) return err;
    if (memory) mBufferInfo.savePtnReplaceHighAddr(memory, mResult.table, offset, high);
  }
  dumpArgInfoStart(argument);
  return CL_SUCCESS;
}

cl_int rtArgTableBuilder::Writer::setArgLocal(const Argument& argument) {
  constexpr auto kSignature = "cl_int rtBatch::ArgTable::setArgPtr(const std::shared_ptr<Argument> &, rt_size)";
  // Local memory has been prepared ahead of this and is matched by argument name, so a name that
  // differs from the one in localArgs refuses the launch.
  const auto found = std::find_if(mOptCmd.localArgs.begin(), mOptCmd.localArgs.end(),
                                  [&](const GoptArgInfo& local) { return local.name == argument.name(); });
  if (found == mOptCmd.localArgs.end()) {
    return refuse(CL_INVALID_KERNEL_ARGS, "%s: prepared __local failed!\n", kSignature);
  }
  rt_size offset = 0;
  return putWord(argument, found->memory->getPA(), offset);
}

// Unless the semaphore has an id of its own, the slot is written again when a group has given it one.
cl_int rtArgTableBuilder::Writer::setArgSemaphore(const ArgumentSemaphore& argument) {
  rtSemaphore& semaphore = *argument.semaphore();
  rt_size offset = 0;
  if (const cl_int err = putWord(argument, semaphore.vid(), offset)) return err;
  semaphore.addArgPointer(mLaunch, {mResult.table, offset});
  return CL_SUCCESS;
}

// Private addresses count the bytes of one lane, and a structure lies just below the top.
cl_int rtArgTableBuilder::Writer::setArgStructAddress(const ArgumentStruct& argument) {
  const auto& info = mLaunch.kernel().info().as<KernelInfoCL>();
  const rt_uint divisor = zvecReadConfigU32(ConfigKey::kStructAddressDivisor);
  // Scales the end of the private memory to one lane, by kLanes if the configured divisor is 0.
  // With an end of 8192, a divisor of 64, 8 bytes of padding and a privateOffset of -40, the word
  // is 128 + 8 - 40 = 96. The padding is added because setPrivateData leaves it out of the copy,
  // which moves the structure up by as much.
  const rt_uint64 top =
      (mOptCmd.privateMem->getPA() + mOptCmd.privateMem->getSize()) / (divisor != 0 ? divisor : kLanes);
  rt_size offset = 0;
  return putWord(argument, top + info.declaration().structAreaPadding + argument.privateOffset(), offset);
}

cl_int rtArgTableBuilder::Writer::setArgValue(const ArgumentValue& argument) {
  const rt_size laneSize = argument.getUserElementSize();
  rtArgumentInfo value{.usedSize = argument.laneCount() * laneSize};
  rt_size writtenSize = laneSize;
  if (argument.kind() == ArgumentType::kValueCI) {
    // Only its scalar counts, if it declares one. That is widened to a word, and the rest of a longer slot stays zero.
    value.usedSize = ArgumentValueCI::scalarWidth(argument.as<ArgumentValueCI>().flags());
    value.isSigned = value.usedSize != 0 && argument.as<ArgumentValueCI>().isSigned();
    writtenSize = std::max(value.usedSize, kWordSize);
  }
  // Lanes are taken one by one and only the first is aligned, so a vector may run on from the end
  // of the table into the spill range. In a table of 48 with 8 bytes left, four four-byte lanes
  // land at 40, 44, 0 and 4, and copyList keeps the pieces.
  for (rt_uint lane = 0; lane < argument.laneCount(); ++lane) {
    const std::optional<rt_size> offset = mSlots.take(laneSize, lane == 0 ? argument.alignment() : 0);
    if (!offset) return refuseLayout(argument.name().c_str());
    value.copyList.push_back({lane * laneSize, static_cast<rt_uint>(*offset), writtenSize});
    value.defaultValue.insert(value.defaultValue.end(), argument.lane(lane).begin(), argument.lane(lane).end());
  }
  // Brings the gathered lanes to the size the user passes: 12 bytes with a userSize of 16 get four
  // zero bytes at the end.
  value.defaultValue.resize(argument.userSize());
  putValue(argument, std::move(value));
  return CL_SUCCESS;
}

// Fills the next slot, and says where it lies.
cl_int rtArgTableBuilder::Writer::putWord(const Argument& argument, rt_uint word, rt_size& offset) {
  const std::optional<rt_size> slot = mSlots.take(sizeof word, argument.alignment());
  if (!slot) return refuseLayout(argument.name().c_str());
  offset = *slot;
  rtMemCpy(mResult.table->getVA(), offset, &word, sizeof word);
  return CL_SUCCESS;
}

// The recorded value is written as any later one will be, and becomes an argument of the batch.
void rtArgTableBuilder::Writer::putValue(const Argument& argument, rtArgumentInfo value) {
  value.memory = mResult.table;
  value.commandPrefix = joinText({getSubString(mLaunch.name(), ':'), ":"});
  value.argName = argument.name();
  // Needs memory and copyList in place, and has to run before the value is moved into the batch's
  // arguments.
  value.apply(value.defaultValue);
  mBufferInfo.addArgument(std::move(value));
}

void rtArgTableBuilder::Writer::dumpArgInfoStart(const ArgumentBuffer& argument) const {
  rtBufferBase* buffer = argument.buffer().get();
  if (mDump == nullptr || buffer == nullptr) return;
  zvDumpArgInfoToKernelArgInfoFileStart(*mDump, buffer->getBufferID(), argument.name(), buffer->name(),
                                        buffer->getPA(&mBatch), buffer->size());
}

cl_int rtArgTableBuilder::Writer::refuseLayout(const char* part) const {
  return refuse(CL_INVALID_KERNEL_ARGS, "%s: The argument table of kernel(%s) has no room for %s\n", signature(),
                mLaunch.kernel().name().c_str(), part);
}

// Kernels share a pool when hash and total size both agree; the constants themselves aren't
// compared.
rtConstPoolKey constPoolKeyOf(const KernelInfoBase& info) { return {info.getConstPoolHash(), info.getTotalPoolSize()}; }

cl_int rtArgTableBuilder::build(const rtBatchNDRangeCmd& launch, const RtOptKernelCmd& optCmd, ArgTable& result) {
  const KernelInfoBase& info = launch.kernel().info();
  // Comes before the dump is begun, so a failure here leaves no started entry behind.
  if (const cl_int err = setupConstantPool(info, result.constPool)) return err;

  if (mDump != nullptr) {
    zvDumpKernelInfoToKernelArgInfoFileStart(*mDump, launch.kernel().name(), launch.kernel().id(), launch.name(),
                                             optCmd.id);
  }
  Writer writer(*this, launch, optCmd, result);
  const cl_int err =
      launch.isKernelLanguage() ? writer.setArgs(info.as<KernelInfoCL>()) : writer.setCiArgs(info.as<KernelInfoCI>());
  // Runs on failure too, so that the entry begun above is ended either way.
  if (mDump != nullptr) zvDumpArgInfoToKernelArgInfoFileEnd(*mDump);
  return err;
}

cl_int rtArgTableBuilder::setupConstantPool(const KernelInfoBase& info, ZvecMem& memory) {
  const std::vector<rt_uchar>& constants = info.getConstPool();
  // A kernel without constants is no error, and memory stays as the caller passed it.
  if (constants.empty()) return CL_SUCCESS;

  // Taken by reference, so the memory acquired below stays in mConstPools and a later launch with
  // the same key skips the filling.
  ZvecMem& shared = mConstPools[constPoolKeyOf(info)];
  if (!shared) {
    const rt_uint64 size = info.getTotalPoolSize();
    if (const cl_int err = mBufferInfo.acquireDataBuffer(shared, rtMemPoolType::kConstPool, size)) return err;
    if (info.kind() == KernelInfoBase::Kind::kKernelLanguage) {
      rtMemCpy(shared->getVA(), kPoolSizeOffset, &size, sizeof size);
      rtMemCpy(shared->getVA(), kPoolHashOffset, &info.getConstPoolHash().value, sizeof(rt_uint64));
    }
    // The constants fill the end of the pool: 100 bytes in a pool of 356 start at 256.
    rtMemCpy(shared->getVA(), size - constants.size(), constants.data(), constants.size());
  }
  memory = shared;
  return CL_SUCCESS;
}
