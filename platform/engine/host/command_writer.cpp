/*
 * Turns a batch or a DMA task into two command buffers: a table of operands behind a header, and a
 * program of instructions. The same walk over the records runs twice, first to count operands and
 * bytes for measureCommands, then to check and store them for writeCommands. Because both passes
 * share that walk, the sizes asked for are the sizes filled, provided the records do not change in
 * between. A record that cannot be serialised throws a Violation, which the measuring pass drops
 * and the filling pass logs.
 */
#include "engine/host/command_writer.h"

#include "engine/host/command_format.h"
#include "zvec_common/text.h"
#include "zvec_host/log.h"
#include "zvec_sys/dma_desc.h"

namespace zvec_host {
namespace {

using zvec_common::ByteSpan;
using zvec_common::Checked;
using zvec_common::concat;
using zvec_sys::Zvec_BatchInfo;
using zvec_sys::Zvec_CmdInfo;
using zvec_sys::Zvec_CopyInfo;
using zvec_sys::Zvec_HseInfo;
using zvec_sys::Zvec_KernelInfo;
using zvec_sys::engine30::BufferRequests;
using zvec_sys::engine30::DmaTaskInfo;
using zvec_sys::memory::MemoryKind;
using Opcode = Instruction::Opcode;

// Walks the records once. What becomes of the bytes and operands is up to the subclass.
class Serialiser : public zvec_sys::engine30::DescSink {
 public:
  void serialise(const Zvec_BatchInfo& batch) {
    const auto& steps = batch.cmd_infos;
    for (size_t i = 0; i < steps.size(); ++i) {
      serialiseStep(*steps[i]);
      checkPreloadsForNext(*steps[i], i + 1 < steps.size() ? steps[i + 1].get() : nullptr);
    }
  }

  // These records carry no step number, so their index serves. It moves on only after a descriptor
  // is done, so after a throw step() still names the one that failed.
  void serialise(const DmaTaskInfo& task) {
    for (const auto& record : task.getDescInfos()) {
      serialiseDescriptor(record.get());
      ++mStep;
    }
  }

  uint32_t step() const { return mStep; }

 protected:
  ~Serialiser() = default;

 private:
  // The program runs in the order written here: waits come before the step's preloads, those
  // before its own work, and wakes last, so that whoever is woken finds the work done. A step that
  // is not a copy is cast to a kernel, so infoType must match the object's real type.
  void serialiseStep(const Zvec_CmdInfo& step) {
    mStep = step.instanceId;
    serialiseSemaphores(step.hseInfo.get(), Zvec_HseInfo::kWait, Opcode::kWait);
    serialiseTask(step.pldEdma.get());
    serialiseTask(step.pldGlsu.get());
    if (step.infoType == Zvec_CmdInfo::InfoType::kCopy) {
      serialiseTask(static_cast<const Zvec_CopyInfo&>(step).pldGlsuNext.get());
    } else {
      serialiseLaunch(static_cast<const Zvec_KernelInfo&>(step));
    }
    serialiseSemaphores(step.hseInfo.get(), Zvec_HseInfo::kWake, Opcode::kWake);
  }

  // A device would start the launch before the copy that carries its preloads has done them, unless it waits.
  static void checkPreloadsForNext(const Zvec_CmdInfo& step, const Zvec_CmdInfo* next) {
    if (step.infoType != Zvec_CmdInfo::InfoType::kCopy || !static_cast<const Zvec_CopyInfo&>(step).pldGlsuNext) return;
    // A null `next` means the copy is the batch's last step, which is refused too, as no launch is
    // left to use the preloads.
    if (next == nullptr || next->infoType != Zvec_CmdInfo::InfoType::kKernel || !next->waitFlag) {
      throw Violation("a copy carries the preloads of a launch that does not wait for it");
    }
  }

  // Each slot in use in the given direction gives one instruction followed by its semaphore's id.
  // With two slots set to wait and one to wake, the call for kWait writes two such pairs and the
  // call for kWake one.
  void serialiseSemaphores(const Zvec_HseInfo* semaphores, Zvec_HseInfo::Direction direction, Opcode opcode) {
    if (semaphores == nullptr) return;
    for (size_t slot = 0; slot < Zvec_HseInfo::kSlots; ++slot) {
      if (semaphores->flags1[slot] == 0 || semaphores->directions[slot] != direction) continue;
      write(Instruction{opcode, mStep});
      write(semaphores->ids[slot]);
    }
  }

  void serialiseTask(const DmaTaskInfo* task) {
    if (task == nullptr) return;
    for (const auto& record : task->getDescInfos()) serialiseDescriptor(record.get());
  }

  // The record calls back into this object: fillDesc enters its memories through addOperand and
  // writes its bytes through write, right behind the instruction that announces them.
  void serialiseDescriptor(const zvec_sys::engine30::DmaDescInfo* record) {
    if (record == nullptr) throw Violation("a descriptor is null");
    write(Instruction{Opcode::kDescriptor, mStep});
    record->fillDesc(*this);
  }

  // The two checks on memories skip a null one, because addOperand reports it below under the name
  // of its role.
  void serialiseLaunch(const Zvec_KernelInfo& kernel) {
    // A device fetches code from DRAM by another path than from its instruction memory, so it must be told which.
    if (kernel.knl_inst_mem && kernel.instInDram != (kernel.knl_inst_mem->getKind() == MemoryKind::kDram)) {
      throw Violation(kernel.instInDram ? "the code is said to lie in DRAM, but lies on the chip"
                                        : "the code lies in DRAM, but the launch does not say so");
    }
    // A device starts the stack pointer at the end of the stack that the launch names, and the stack grows down.
    if (kernel.rv55_stack_mem && kernel.rvStackSize != kernel.rv55_stack_mem->getSize()) {
      throw Violation("the launch's stack size is not that of its stack memory");
    }
    checkDerivedSizes(kernel);
    write(Instruction{Opcode::kLaunch, mStep});
    // A braced list is evaluated from left to right, so the operands get their indices in the
    // order of these fields, in both passes. A launch takes seven of them, and a null memory fails
    // the launch even where its extent would be zero.
    write(Launch{
        .geometry = {kernel.workDim, workIdAt(kernel.globalOffset), workIdAt(kernel.globalSize),
                     workIdAt(kernel.localSize), kernel.groupCount},
        .code = addRest(kernel.knl_inst_mem, 0, "instruction memory"),
        .argumentTable = addRest(kernel.arg_tbl_mem, kernel.argTableOffset, "argument table"),
        .constants = addRest(kernel.const_pool_mem, kernel.constPoolOffset, "constant pool"),
        .localMemory = addRest(kernel.local_mem, kernel.localOffset, "local memory"),
        .privateMemory = addOperand(kernel.private_mem, 0, kernel.privateSize, "private memory"),
        .stack = addOperand(kernel.rv55_stack_mem, 0, kernel.rvStackSize, "stack"),
        .osgArea = addOperand(kernel.osg_mem, 0, uint64_t{kernel.osgMaxCount} * KernelCall::kOsgEntrySize, "OSG area"),
    });
  }

  // The memory from `offset` to its end.
  OperandIndex addRest(const ZvecMem& memory, uint64_t offset, const char* role) {
    // A null memory counts as zero bytes here, so that addOperand can report it instead of this
    // line dereferencing it. For a memory of 1000 bytes and an offset of 200, the extent is 800.
    return addOperand(memory, offset, Checked(memory ? memory->getSize() : 0) - offset, role);
  }

  // A device takes these from the launch instead of working them out, so they must be the work-group's own.
  static void checkDerivedSizes(const Zvec_KernelInfo& kernel) {
    const WorkId local = workIdAt(kernel.localSize);
    for (size_t i = 0; i < local.size(); ++i) {
      // The comparison is exact, so the record must hold the result of this same single-precision
      // division: a size of 8 needs 0.125.
      if (kernel.invLocalSize[i] != 1.0f / static_cast<float>(local[i])) {
        throw Violation("a reciprocal of the work-group size is not that of its size");
      }
    }
    // Only the first two dimensions count: a work-group of 8 by 4 by 2 has an area of 32 and a
    // reciprocal of 0.03125.
    if (kernel.localArea != local[0] * local[1] || kernel.invLocalArea != 1.0f / static_cast<float>(kernel.localArea)) {
      throw Violation("the work-group's area, or its reciprocal, is not that of its size");
    }
  }

  static WorkId workIdAt(const uint64_t* three) {
    if (three == nullptr) throw Violation("the launch has no geometry");
    return {three[0], three[1], three[2]};
  }

  // The instanceId of the current step in a batch, or the index of the current record in a DMA
  // task. It goes into each instruction and into the log line of a failure.
  uint32_t mStep = 0;
};

// Checks no operand, not even for null, and hands out the indices that filling would. Faulty
// ranges therefore surface only when the buffers are filled.
class Measurer final : public Serialiser {
 public:
  OperandIndex addOperand(const ZvecMem&, Checked, Checked, const char*) override { return mOperandCount++; }
  void writeBytes(ByteSpan bytes) override { mProgramSize += bytes.size(); }

  BufferRequests requests() const {
    return {{"DrvInfo", sizeof(DriverInfo) + mOperandCount * sizeof(Operand)}, {"Kreg", mProgramSize}};
  }

 private:
  OperandIndex mOperandCount = 0;
  uint64_t mProgramSize = 0;
};

class Filler final : public Serialiser {
 public:
  // With too few command buffers both spans stay empty, and the first put throws. That holds even
  // for a batch without steps, since finish still has a header to store.
  explicit Filler(SubCmdInfo& info) : mMemories(info.referencedMemories) {
    if (info.cmdBuffers.size() <= kProgramBuffer) return;
    mDriverInfo = bytesOf(*info.cmdBuffers[kDriverInfoBuffer]);
    mProgram = bytesOf(*info.cmdBuffers[kProgramBuffer]);
    // An operand's index is also its place in this list, so entries left from an earlier filling
    // would shift every index.
    mMemories.clear();
    mMemories.reserve(mDriverInfo.size() / sizeof(Operand));
  }

  // The range may end exactly at the memory's end: in 1000 bytes, 100 bytes at offset 900 pass and
  // 101 do not.
  OperandIndex addOperand(const ZvecMem& memory, Checked offset, Checked extent, const char* role) override {
    if (!memory) throw Violation(concat("the ", role, " is null"));
    if (!(offset + extent).fitsIn(memory->getSize())) {
      throw Violation(concat("the ", role, " (", extent.value(), " bytes at offset ", offset.value(),
                             ") does not lie in ", *memory));
    }
    const Operand operand{memory->getPA() + offset.value(), extent.value()};
    // The table entry goes first: if it does not fit, put throws and the list of memories has not
    // grown past the table.
    put(mDriverInfo, sizeof(DriverInfo) + mMemories.size() * sizeof operand, &operand, sizeof operand);
    mMemories.push_back(memory.get());
    return static_cast<OperandIndex>(mMemories.size() - 1);
  }

  void writeBytes(ByteSpan bytes) override {
    put(mProgram, mProgramSize, bytes.data(), bytes.size());
    mProgramSize += bytes.size();
  }

  // Until this has run, the buffers are no subcommand.
  void finish() {
    const DriverInfo header{.operandCount = static_cast<uint32_t>(mMemories.size())};
    put(mDriverInfo, 0, &header, sizeof header);
  }

 private:
  // Both buffers are written through here alone, so this check is what keeps records that grew
  // since measuring from running over the end.
  static void put(std::span<uint8_t> buffer, size_t offset, const void* bytes, size_t size) {
    if (!zvec_common::rangeFits(offset, size, buffer.size())) throw Violation("a command buffer is too small");
    std::copy_n(static_cast<const uint8_t*>(bytes), size, buffer.begin() + offset);
  }

  std::vector<const zvec_sys::memory::Memory*>& mMemories;
  std::span<uint8_t> mDriverInfo;
  std::span<uint8_t> mProgram;
  size_t mProgramSize = 0;
};

template <typename Records>
BufferRequests measure(const Records& records) {
  Measurer measurer;
  try {
    measurer.serialise(records);
  } catch (const Violation&) {
    // Filling gets no further than this either, and reports it.
  }
  return measurer.requests();
}

std::string describe(const Zvec_BatchInfo& batch) { return concat("the vector subcommand of batch ", batch.graphId); }
std::string describe(const DmaTaskInfo&) { return "an EDMA subcommand"; }

// After a failure the buffers may hold some operands and instructions, but not the header, which
// finish stores last.
template <typename Records>
bool fill(const Records& records, SubCmdInfo& info) {
  Filler filler(info);
  try {
    filler.serialise(records);
    filler.finish();
    return true;
  } catch (const Violation& violation) {
    logError(concat("Cannot fill ", describe(records), ", step ", filler.step(), ": ", violation.what()));
    return false;
  }
}

}  // namespace

BufferRequests measureCommands(const Zvec_BatchInfo& batch) { return measure(batch); }
BufferRequests measureCommands(const DmaTaskInfo& task) { return measure(task); }

bool writeCommands(const Zvec_BatchInfo& batch, SubCmdInfo& info) { return fill(batch, info); }
bool writeCommands(const DmaTaskInfo& task, SubCmdInfo& info) { return fill(task, info); }

}  // namespace zvec_host
