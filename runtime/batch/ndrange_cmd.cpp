/*
 * Records one kernel launch as a batch command and later writes the record that describes it to
 * the engine. Construction checks the launch and fixes its work sizes and arguments, and the later
 * steps only read them. The optimiser is told of the kernel, its memory needs, its arguments and
 * the launch itself through setGoptInfo. It answers with an optimised command, from which
 * getBatchInfo takes the placed memories. That command must have its preloads, code and constant
 * pool settled before the record is made.
 */
#include "batch/ndrange_cmd.h"

#include "batch/batch.h"
#include "core/globals.h"
#include "memory/buffer_base.h"
#include "ops/devices.h"
#include "zvec_sys/config.h"

namespace {

using ArgumentType = Argument::ArgumentType;
using zvec_sys::Zvec_KernelInfo;

// Multiplied by the kernel's osg max count in memSizes(), so a count of 4 asks for 1024 and a
// count of 0 asks for nothing.
constexpr rt_size kOsgEntrySize = 256;

// Null also for an argument of another kind.
rtBufferBase* bufferOf(const Argument& argument) {
  // The kind is tested before the cast, so `as` is reached only for an argument that holds a
  // buffer. The raw pointer shares no ownership and must not outlive the argument's hold on the
  // buffer.
  return argument.takesBuffer() ? argument.as<ArgumentBuffer>().buffer().get() : nullptr;
}

// The declared kind decides only for constant memory, which stays kConstant even in L1. Otherwise
// the placement of the buffer decides, so a global argument whose buffer lies in L1 is reported as
// kFastGlobal.
gopt::MemType memTypeOf(ArgumentType kind, const rtBufferBase& buffer) {
  if (kind == ArgumentType::kConstMemory) return gopt::MemType::kConstant;
  return buffer.isL1() ? gopt::MemType::kFastGlobal : gopt::MemType::kGlobal;
}

gopt::ErrorCode setKernelArg(gopt::GOPT& optimiser, cl_kernel kernel, const Argument& argument) {
  if (const rtBufferBase* buffer = bufferOf(argument)) {
    return optimiser.setKernelArg(kernel, argument.name(), memTypeOf(argument.kind(), *buffer), buffer->size(),
                                  buffer->name());
  }
  // Semaphores and buffer arguments that are null end here. The optimiser is told nothing about
  // them, and that counts as success.
  if (argument.kind() != ArgumentType::kLocalMemory) return gopt::GOPT_SUCCESS;
  // Local memory has a size but no buffer behind it, hence the empty name.
  return optimiser.setKernelArg(kernel, argument.name(), gopt::MemType::kLocal,
                                argument.as<ArgumentLocalMemory>().localSize(), {});
}

// Reads the memories through their pointers, so describeMemories() must have filled the record
// first.
void logKernelInfo(const Zvec_KernelInfo& record) {
  RT_INFO("[RT] Kernel Name:      %s\n", record.kernelName.c_str());
  RT_INFO("[RT] instance id:      %d\n", record.instanceId);
  RT_INFO("[RT] toolchain type:   %d\n", static_cast<int>(record.toolchainType));
  RT_INFO("[RT] instruct mem:     0x%lx\n", record.knl_inst_mem->getPA());
  RT_INFO("[RT] instruct size:    %zu\n", record.knl_inst_mem->getSize());
  RT_INFO("[RT] arg table mem:    0x%lx\n", record.arg_tbl_mem->getPA());
  RT_INFO("[RT] private mem:      0x%lx\n", record.private_mem->getPA());
  RT_INFO("[RT] local mem:        0x%lx\n", record.local_mem->getPA());
  RT_INFO("[RT] rv55 stack mem:   0x%lx\n", record.rv55_stack_mem->getPA());
  RT_INFO("[RT] osg mem:          0x%lx\n", record.osg_mem->getPA());
  RT_INFO("[RT] osg max count:    %d\n", record.osgMaxCount);
  RT_INFO("[RT] cpool mem:        0x%lx\n", record.const_pool_mem->getPA());
}

}  // namespace

// The result goes to `err` on success too, so the caller need not preset it. `mKernel` is set
// before init() runs, which uses it from its first check on.
rtBatchNDRangeCmd::rtBatchNDRangeCmd(rtBatch& batch, std::shared_ptr<rtKernel> kernel, const rtNDRange& range,
                                     const char* suffix, cl_int& err)
    : rtBatchCmd(batch), mKernel(std::move(kernel)) {
  err = init(batch, range, suffix);
}

// Stops at the first step that fails; CL_SUCCESS is zero, so a plain test of the code is enough.
// The fast global check has to follow getArgList(), which fills the list that it walks.
cl_int rtBatchNDRangeCmd::init(rtBatch& batch, const rtNDRange& range, const char* suffix) {
  constexpr auto kSignature =
      "rtBatchNDRangeCmd::rtBatchNDRangeCmd(std::shared_ptr<rtBatch>, std::shared_ptr<rtKernel>, cl_uint, const size_t "
      "*, const size_t *, const size_t *, std::string, cl_int &)";
  if (mKernel->context() != batch.context()) {
    return refuse(CL_INVALID_CONTEXT, "%s: %s: The batch and the kernel in batch have different context.\n", kSignature,
                  "rtBatchNDRangeCmd");
  }
  if (const cl_int err = resolveWorkSizes(kSignature, range, mKernel->info(), mSizes)) return err;
  if (const cl_int err = mKernel->getArgList(mArguments)) return err;
  if (const cl_int err = checkFastGlobalMemory(kSignature, batch)) return err;
  // Naming comes last, so a refused launch never gets that far. For a kernel `blur` the prefix is
  // `blur:`.
  return setCmdName("cl_int rtBatchNDRangeCmd::setCmdName()", batch, mKernel->name() + ':', suffix,
                    "auto_suffix_name_");
}

// A plain launch has no L1 placement to offer, and a batch places fast global memory only in L1. The argument setter
// already takes nothing but L1 buffers for such an argument.
cl_int rtBatchNDRangeCmd::checkFastGlobalMemory(const char* signature, const rtBatch& batch) const {
  for (rt_size i = 0; i < mArguments.size(); ++i) {
    const rtBufferBase* buffer = bufferOf(*mArguments[i]);
    // Only arguments declared fast global are judged, and one that is null passes in both sorts of
    // batch.
    if (mArguments[i]->kind() != ArgumentType::kFastGlobalMemory || buffer == nullptr) continue;
    if (batch.isImplicit() && buffer->isL1()) {
      return refuse(CL_INVALID_KERNEL_ARGS,
                    "%s: clEnqueueNDRangeKernel does not support __fast_global, please use Batch.\n", signature);
    }
    // An L1 buffer passes here. The index in the message counts from 0, so 2 means the third
    // argument.
    if (!batch.isImplicit() && (buffer->isDRAM() || buffer->isTCM())) {
      return refuse(CL_INVALID_KERNEL_ARGS,
                    "%s: The kernel argument(%dth) is defined as __fast_global, please create buffer by "
                    "clCreateBufferQBX.\n",
                    signature, static_cast<int>(i));
    }
  }
  return CL_SUCCESS;
}

// Links the semaphores in the order of the arguments and stops at the first failure. Links made
// before it are not taken back here. A kernel without semaphore arguments succeeds at once.
cl_int rtBatchNDRangeCmd::linkSemaphoreArguments() {
  for (const std::shared_ptr<Argument>& argument : mArguments) {
    if (argument->kind() != ArgumentType::kSemaphore) continue;
    const cl_int err = links().add(rtSemaphore::Role::kKernelArg, argument->as<ArgumentSemaphore>().semaphore());
    if (err != CL_SUCCESS) return err;
  }
  return CL_SUCCESS;
}

// Hands the batch the kernel and the buffers that are set. Local memory, semaphores and null
// buffers add nothing, and a buffer that serves two arguments is handed over twice.
void rtBatchNDRangeCmd::addResourcesTo(rtBatch& batch) const {
  batch.addKernel(*mKernel);
  for (const std::shared_ptr<Argument>& argument : mArguments) {
    if (bufferOf(*argument) != nullptr) batch.addBuffer(argument->as<ArgumentBuffer>().buffer());
  }
}

// The two kinds of kernel differ in what is preloaded. A kernel-language one preloads private
// memory but not local memory, and gives its full local size as the preload size. The other
// preloads local memory, sized by its local section, and leaves private memory alone. The argument
// table is preloaded for both. The cast to KernelInfoCI is made only in the branch where the
// kernel is not a kernel-language one.
gopt::KernelMemSize rtBatchNDRangeCmd::memSizes() const {
  const KernelInfoBase& info = mKernel->info();
  return {.constPoolSize = info.getTotalPoolSize(),
          .localMemSize = info.getLocalMemorySize(),
          .osgMemSize = info.getOsgMaxCount() * kOsgEntrySize,
          .localMemPreloadSize =
              isKernelLanguage() ? info.getLocalMemorySize() : info.as<KernelInfoCI>().getLocalSection().size(),
          .localMemPreload = !isKernelLanguage(),
          .argTableSize = info.getArgBufSize(),
          .argTablePreload = true,
          .privateMemPerLane = info.getPrivateMemorySize(),
          .privateMemPreload = isKernelLanguage(),
          .rvStackMemSize = info.getRVStackSize(),
          .programSize = mKernel->getInstructionBuffer()->size()};
}

// Registers the kernel first, since the sizes, the arguments and the launch then refer to it by
// the same key. A nonzero code from any step ends the work and is turned into an OpenCL error by
// refuseSchedule().
cl_int rtBatchNDRangeCmd::setGoptInfo(gopt::GOPT& optimiser) const {
  constexpr auto kSignature = "virtual cl_int rtBatchNDRangeCmd::setGoptInfo(std::shared_ptr<gopt::GOPT>)";
  const cl_kernel key = mKernel->apiValue();
  const auto codeAddress = static_cast<rt_uint>(mKernel->getInstructionBuffer()->getPA(nullptr));
  gopt::Scheduler& scheduler = optimiser.scheduler();

  if (const auto code = scheduler.createKernel(key, mKernel->name(), codeAddress, mKernel->info().getConstPoolHash())) {
    return refuseSchedule(kSignature, "GOPT add kernel cmd Failed", code);
  }
  if (const auto code = scheduler.setKernelMemSize(key, memSizes())) {
    return refuseSchedule(kSignature, "GOPT set kernel related mem size Failed", code);
  }
  for (const std::shared_ptr<Argument>& argument : mArguments) {
    if (const auto code = setKernelArg(optimiser, key, *argument)) {
      return refuseSchedule(kSignature, "GOPT set kernel arg Failed", code);
    }
  }
  // The size arrays hold three entries whatever `workDim` is, so a launch in one dimension still
  // passes complete arrays.
  const auto code = optimiser.addNdr(eventKey(), name(), key, mSizes.workDim, mSizes.globalOffset.data(),
                                     mSizes.globalSize.data(), mSizes.localSize.data(),
                                     goptCmdInfo(mKernel->id(), gopt::Engine::kOther), waits().size(), waits().data());
  return code ? refuseSchedule(kSignature, "GOPT add ndr info Failed", code) : CL_SUCCESS;
}

std::shared_ptr<zvec_sys::Zvec_CmdInfo> rtBatchNDRangeCmd::getBatchInfo(const rtBatch& batch,
                                                                        const RtOptCmd& optCmd) const {
  // The cast is unchecked, so the caller must pass the optimised form of a kernel launch.
  const auto& launch = static_cast<const RtOptKernelCmd&>(optCmd);
  // Either cause is enough to make the launch wait: the optimiser asked for it, or the command
  // waits on a semaphore.
  auto record = makeCmdInfo<Zvec_KernelInfo>(mKernel->id(), launch.id, launch.waitCompute || waitsOnSemaphore());
  record->finishBefore = launch.finishBefore;
  record->kernelName = name();
  record->toolchainType = isKernelLanguage() ? Zvec_KernelInfo::ToolchainType::kKernelLanguage
                                             : Zvec_KernelInfo::ToolchainType::kCompilerBinary;
  // The list is filled by rtPreloadPlanner::setupPreloadInfo(), which must have run on this
  // command before.
  record->pldGlsu = ZVEC::RtGLSU::generatePreloadTask(launch.preloadList);
  describeMemories(launch, *record);
  describeWorkSizes(*record);

  logKernelInfo(*record);
  tellDebugTools(batch, *record);
  return record;
}

// Copies the placements into the record. The private memory is read for its size, so it must not
// be null; for a kernel-language launch the same holds for the constant pool.
void rtBatchNDRangeCmd::describeMemories(const RtOptKernelCmd& optCmd, Zvec_KernelInfo& record) const {
  const KernelInfoBase& info = mKernel->info();
  record.knl_inst_mem = optCmd.instructionMem;
  record.instInDram = optCmd.codeInDram;
  record.arg_tbl_mem = optCmd.argMem;
  record.private_mem = optCmd.privateMem;
  record.privateSize = optCmd.privateMem->getSize();
  record.rv55_stack_mem = optCmd.rvStackMem;
  record.rvStackSize = info.getRVStackSize();
  record.const_pool_mem = optCmd.constPoolMem;
  record.osg_mem = optCmd.osgMem;
  record.osgMaxCount = info.getOsgMaxCount();

  if (isKernelLanguage()) {
    record.local_mem = optCmd.localMem;
    // A pool of size 0 has no header to skip, so its offset stays 0. Otherwise the constants start
    // right after the header.
    record.constPoolOffset = optCmd.constPoolMem->getSize() != 0 ? KernelInfoCL::kConstPoolHeaderSize : 0;
  } else {
    // Here local memory shares one block with the argument table and begins where the arguments
    // end: with an argument buffer of 64 bytes, the local offset is 64.
    record.local_mem = optCmd.argMem;
    record.localOffset = info.getArgBufSize();
  }
}

void rtBatchNDRangeCmd::describeWorkSizes(Zvec_KernelInfo& record) const {
  record.workDim = mSizes.workDim;
  record.globalOffset = mSizes.globalOffset.data();
  record.globalSize = mSizes.globalSize.data();
  record.localSize = mSizes.localSize.data();
  for (rt_size i = 0; i < mSizes.localSize.size(); ++i) {
    record.invLocalSize[i] = 1.0f / static_cast<float>(mSizes.localSize[i]);
    // With a global size of 64 and a local size of 16 there are 4 groups, and the inverse is
    // 0.0625. The division is on integers and would drop a remainder. An unused dimension of 1 by
    // 1 gives one group.
    record.groupCount[i] = mSizes.globalSize[i] / mSizes.localSize[i];
  }
  // The area covers the first two dimensions only: 8 by 4 gives 32 and an inverse of 0.03125,
  // whatever the third is.
  record.localArea = mSizes.localSize[0] * mSizes.localSize[1];
  record.invLocalArea = 1.0f / static_cast<float>(record.localArea);
}

// Serves two independent settings, the dump and the debug list. A failure in either is only
// logged, so the launch goes on without it.
void rtBatchNDRangeCmd::tellDebugTools(const rtBatch& batch, const Zvec_KernelInfo& record) const {
  constexpr auto kSignature =
      "virtual std::shared_ptr<rtBatchCmdInfo> rtBatchNDRangeCmd::getBatchInfo(std::shared_ptr<RtOptCmd>, cl_int &)";
  if (pCLGbl->dump.isOn) {
    const ZV_ERR_CODE code =
        zvDumpKernelInfoToProgramInfoFile(mKernel->name(), record.instanceId, record.kernelId, batch.id(), name(),
                                          mKernel->info().getPrivateMemorySize());
    if (code != ZV_OK) {
      RT_ERROR("%s: zvDumpKernelInfoToProgramInfoFile return fail (%s)\n", kSignature, zvGetErrorString(code));
    }
  }
  if (zvecReadConfigU32(ConfigKey::kDebugInfo) == 1) {
    // The constants are given by the address behind the pool's header, so `constPoolOffset` must
    // already be in the record.
    const rt_int err = mKernel->addDbgInfoToList(pCLGbl->debugList, batch.id(), record.knl_inst_mem->getPA(),
                                                 record.const_pool_mem->getPA() + record.constPoolOffset);
    if (err != CL_SUCCESS) RT_ERROR("%s: addDbgInfoToList return fail \n", kSignature);
  }
}

cl_int rtBatchNDRangeCmd::fillHseInfo() { return fillSemaphoreSteps<ZVEC::RtZVEC>(); }
