/*
 * Carries out one subcommand on the host. It reads the driver information first, then walks the
 * program's instructions in order, which wait for or wake semaphores, run descriptors or launch
 * kernels. Operands and device addresses become host memory through one MemoryBus built on the
 * run's TCM. Descriptors and kernels get the interpreter itself as their device, so a launch must
 * set its fields before it calls the kernel. The first exception ends the run, and the
 * instructions after it, wakes included, are not carried out.
 */
#include "engine/host/subcommand_run.h"

#include <optional>

#include "engine/host/command_format.h"
#include "engine/host/kernel_registry.h"
#include "engine/host/memory_bus.h"
#include "zvec_common/text.h"
#include "zvec_host/code_image.h"
#include "zvec_host/log.h"

namespace zvec_host {
namespace {

using zvec_common::ByteReader;
using zvec_common::Checked;
using zvec_common::concat;

// Each dimension must be made of whole groups: 4 groups of 16 need a global size of 64, and 60 is
// refused. One kernel call handles a whole group, so the product of the local sizes is held
// against the lanes: 8 by 4 by 1 counts as 32 items.
void checkGeometry(const LaunchGeometry& geometry) {
  Checked items = 1;
  for (size_t i = 0; i < geometry.localSize.size(); ++i) {
    items *= geometry.localSize[i];
    if ((Checked(geometry.groupCount[i]) * geometry.localSize[i]).value() != geometry.globalSize[i]) {
      throw Violation("the work-groups do not make up the global size");
    }
    if (geometry.end(i) <= geometry.globalOffset[i]) throw Violation("the range of global ids is empty, or wraps");
  }
  if (!items.fitsIn(KernelCall::kLanes)) throw Violation("a work-group is larger than the vector unit");
}

// Carries out the instructions of one subcommand. It is the device to the descriptors, and to the kernels.
class Interpreter final : private DescriptorPort, private KernelCall {
 public:
  Interpreter(const SubcommandRun& run, Semaphores& semaphores) : mRun(run), mSemaphores(semaphores), mBus(run.tcm) {}

  void run() {
    start();
    // All handlers advance this one reader, so each must consume exactly its own payload; the next
    // instruction is read where the last one stopped.
    for (ByteReader program(mRun.program); program.remaining() > 0;) execute(program);
  }

  // The subcommand, and the step that it has reached.
  std::string position() const {
    // With id 7, name conv and step 3 this gives "subcommand 7 (conv), step 3". The step is left
    // out for a failure before the first instruction.
    const std::string_view name = mHeader.algoName.view();
    return concat("subcommand ", mRun.id, name.empty() ? "" : concat(" (", name, ")"),
                  mStep ? concat(", step ", *mStep) : "");
  }

 private:
  void start() {
    ByteReader driverInfo(mRun.driverInfo);
    mHeader = driverInfo.read<DriverInfo>();
    // The magic comes first, because the other header fields mean nothing until the buffers are
    // filled.
    if (mHeader.magic != DriverInfo::kMagic) throw Violation("the command buffers were never filled");
    if (!mHeader.violation.view().empty()) throw Violation(std::string(mHeader.violation.view()));
    mOperandTable = driverInfo.take(Checked(mHeader.operandCount) * sizeof(Operand));
    if (mRun.type == dravix_device_type::kZvec) mBus.enableMpu(mHeader.mpuAddress, mHeader.mpuRegionCount);
  }

  void execute(ByteReader& program) {
    const auto instruction = program.read<Instruction>();
    // Set before the dispatch, so that a failure inside the instruction is reported with its step.
    mStep = instruction.step;
    switch (instruction.opcode) {
      case Instruction::Opcode::kWait: return waitSemaphore(program.read<uint32_t>());
      case Instruction::Opcode::kWake: return wakeSemaphore(program.read<uint32_t>());
      case Instruction::Opcode::kDescriptor: return runDescriptor(program, *this);
      case Instruction::Opcode::kLaunch: return launch(program.read<Launch>());
    }
    throw Violation("unknown instruction");
  }

  void launch(const Launch& launch) {
    if (mRun.type != dravix_device_type::kZvec) throw Violation("only the vector unit runs kernels");
    checkGeometry(launch.geometry);
    // The code goes through operand, not l1Operand, so it need not lie in L1 as the kernel's data
    // must.
    const auto function = findKernel(readCodeImage(operand(launch.code)));
    geometry = launch.geometry;
    argumentTable = l1Operand(launch.argumentTable, "argument table");
    constants = l1Operand(launch.constants, "constant pool");
    localMemory = l1Operand(launch.localMemory, "local memory");
    privateMemory = l1Operand(launch.privateMemory, "private memory");
    mPrivateAddress = operandAt(launch.privateMemory).address;
    // A device would write all over its stack, so the host does too: it shows when something else was placed there.
    const std::span<uint8_t> stack = l1Operand(launch.stack, "stack");
    std::fill(stack.begin(), stack.end(), 0);
    osgArea = l1Operand(launch.osgArea, "OSG area");

    const WorkId& groups = launch.geometry.groupCount;
    for (uint64_t z = 0; z < groups[2]; ++z) {
      for (uint64_t y = 0; y < groups[1]; ++y) {
        for (uint64_t x = 0; x < groups[0]; ++x) {
          groupId = {x, y, z};
          (*function)(*this);
        }
      }
    }
  }

  Operand operandAt(OperandIndex index) const {
    // The table was taken with exactly operandCount entries, so this check also keeps the subspan
    // below inside it.
    if (index >= mHeader.operandCount) throw Violation(concat("there is no operand ", index));
    return ByteReader(mOperandTable.subspan(index * sizeof(Operand))).read<Operand>();
  }

  std::span<uint8_t> l1Operand(OperandIndex index, const char* role) {
    const auto [address, size] = operandAt(index);
    // An empty operand may have any address, since it touches no bytes of L1.
    if (size > 0 && !kL1Range.contains(address, size)) throw Violation(concat("the ", role, " is not in L1"));
    return mBus.translate(address, size);
  }

  std::span<uint8_t> operand(OperandIndex index) override {
    const auto [address, size] = operandAt(index);
    return mBus.translate(address, size);
  }

  uint8_t* translate(uint64_t address, Checked size, size_t align) override {
    if (address % align != 0) throw Violation(concat("address 0x", zvec_common::Hex{address}, " is misaligned"));
    return mBus.translate(address, size.value()).data();
  }

  void waitSemaphore(uint32_t id) override { mSemaphores.wait(id); }
  void wakeSemaphore(uint32_t id) override { mSemaphores.wake(id); }

  const SubcommandRun& mRun;
  Semaphores& mSemaphores;
  MemoryBus mBus;
  DriverInfo mHeader;
  zvec_common::ByteSpan mOperandTable;
  std::optional<uint32_t> mStep;
};

}  // namespace

bool runSubcommand(const SubcommandRun& run, Semaphores& semaphores) noexcept {
  // Declared outside the try block, so that the handlers can still ask it for the position.
  Interpreter interpreter(run, semaphores);
  try {
    interpreter.run();
    return true;
  } catch (const RunAbandoned&) {
    return false;
  } catch (const std::exception& failure) {
    logError(concat("Failure in ", interpreter.position(), ": ", failure.what()));
    return false;
  } catch (...) {
    logError(concat("Failure in ", interpreter.position(), ": the kernel threw an unknown exception"));
    return false;
  }
}

}  // namespace zvec_host
