// The buffers, kernels and commands of one graph. The Scheduler owns them all, and every pointer or reference between
// them stays valid for as long as it lives. Addresses are byte offsets from the start of their memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/helpers.h"

namespace gopt {

// The caller hands in the kinds up to kL1Sub; the others are the optimiser's own.
enum class BufferType : uint32_t {
  kDram = 0,
  kTcm = 1,
  kTcmSub = 2,
  kL1 = 3,
  kL1Sub = 4,
  kItcm = 5,  // only as the destination of a preload
  kConstPool = 6,
  kStaticL1 = 7,  // bound to a fast-global argument
  kStaticL1Alternate = 8,
  kInvalid = 9,
};

struct MemBuffer {
  std::string name;
  uint64_t id = 0;  // the number of buffers recorded before it
  BufferType type = BufferType::kDram;
  uint64_t size = 0;
  uint64_t align = 1;
  std::string parentName;  // empty for a top-level buffer
  uint64_t offset = 0;     // in the parent
  bool readable = false;
  bool writable = false;
  uint64_t bufferId = 0;  // the run-time's id; 0 for system buffers and constant pools
  uint32_t address = 0;   // once placed; a sub-buffer holds its parent's, and readers add `offset`
  bool fixed = false;     // a system buffer, which placement leaves alone
  bool isSub = false;     // of an L1 or TCM buffer

  bool isInTcm() const { return type == BufferType::kTcm || type == BufferType::kTcmSub; }
  bool isInL1() const { return type != BufferType::kDram && !isInTcm(); }
};

using BufferMap = std::unordered_map<std::string, MemBuffer>;

// The wanted buffers in the order of recording.
std::vector<MemBuffer*> buffersById(BufferMap& buffers, bool (*isWanted)(const MemBuffer&));

// The kind of a kernel argument.
enum class MemType : uint32_t {
  kGlobal = 0,
  kFastGlobal = 1,  // a buffer that stays in L1 for the whole batch
  kConstant = 2,
  kLocal = 3,  // no buffer: each instance gets memory of the given size
};

// The binding of one argument.
struct KArgMem {
  std::string argName;
  uint64_t size = 0;
  std::string bufferName;  // empty for a local argument
  uint32_t address = 0;    // in L1, of a fast-global or constant argument
};

// The arguments whose memory all instances share.
struct KernelVariantSMem {
  std::vector<KArgMem> fastGlobal;
  std::vector<KArgMem> constant;
  std::vector<KArgMem> global;
};

// The local arguments, and the L1 addresses that one instance has for them, in the same order.
using KernelVariantNSMem = std::vector<KArgMem>;
using KernelVariantNSMemAddr = std::vector<uint32_t>;

// What a kernel needs, in bytes. All but the constant pool and the code is needed once for each instance.
struct KernelMemSize {
  uint64_t constPoolSize = 0;
  uint64_t localMemSize = 0;
  uint64_t osgMemSize = 0;
  uint64_t localMemPreloadSize = 0;  // the part of the local memory that has initial data
  // Placement then moves the local memory into the argument table: the table's sizes grow, and these two become 0.
  bool localMemPreload = false;
  uint64_t argTableSize = 0;
  bool argTablePreload = false;
  uint64_t privateMemPerLane = 0;
  bool privateMemPreload = false;
  uint64_t rvStackMemSize = 0;
  uint64_t programSize = 0;
};

struct Kernel : KernelMemSize {
  std::string name;
  uint32_t variant = 0;  // tells apart the code of kernels with one name
  rtHash constPoolHash;
  uint64_t argTablePreloadSize = 0;
  uint64_t privateMemSize = 0;           // of all lanes; set by placement
  const MemBuffer* constPool = nullptr;  // set by scheduling, when it has one

  // The arguments set since its last launch was added.
  KernelVariantSMem sMem;
  KernelVariantNSMem nsMem;
};

enum class PreloadKind : uint32_t { kKernelInstruction = 0, kConstPool = 1, kArgTable = 2, kPrivateMem = 3 };

// A request to fill on-chip memory before a launch.
struct DmaDescriptor {
  PreloadKind kind;
  BufferType memKind;  // kItcm for instructions, else kL1
  uint32_t address;
  uint64_t size;

  bool operator==(const DmaDescriptor&) const = default;
};

enum class Engine : uint32_t { kOther = 0, kGlsu = 1, kEdma = 2 };

// What the caller attaches to a command and reads back with it.
struct CmdInfo {
  uint32_t kernelNo = 0;  // of a launch: the id of its kernel
  // Unique in the graph. Scheduling hands the same ids out again, so that they rise along the final order.
  uint32_t instanceId = 0;
  Engine engine = Engine::kOther;  // of a copy
  bool waitsOnSemaphore = false;
  bool wakesSemaphore = false;

  bool usesSemaphores() const { return waitsOnSemaphore || wakesSemaphore; }
};

// Stands for the kernel number of a copy.
inline constexpr uint32_t kNoKernel = 0xffff;

enum class CmdType : uint32_t { kNdr = 0, kCopyBuffer = 1 };

struct EnqueueCmd;
using Dependencies = std::vector<const EnqueueCmd*>;

struct EnqueueCmd {
  EnqueueCmd(uint64_t id, std::string name, const CmdInfo& info, Dependencies dependencies)
      : id(id), position(id), name(std::move(name)), cmdInfo(info), dependencies(std::move(dependencies)) {}
  EnqueueCmd(const EnqueueCmd&) = delete;
  EnqueueCmd& operator=(const EnqueueCmd&) = delete;
  virtual ~EnqueueCmd() = default;

  virtual CmdType getType() const = 0;
  bool isNdr() const { return getType() == CmdType::kNdr; }
  bool isEnqueueCopyBuffer() const { return getType() == CmdType::kCopyBuffer; }
  bool isCopyOn(Engine engine) const { return cmdInfo.engine == engine && isEnqueueCopyBuffer(); }
  bool isDmaCopy() const { return isCopyOn(Engine::kGlsu) || isCopyOn(Engine::kEdma); }
  uint32_t kernelNo() const { return isNdr() ? cmdInfo.kernelNo : kNoKernel; }
  // The instance id of the command that the engine runs for it: its merge target, or itself.
  uint32_t stepInstanceId() const { return merged ? mergeTargetInstanceId : cmdInfo.instanceId; }

  const uint64_t id;  // the number of commands recorded before it
  uint64_t position;  // its index in the command list, always
  const std::string name;
  CmdInfo cmdInfo;

  Dependencies dependencies;  // the commands that must finish first
  uint64_t longestPathLength = 0;
  // The dependencies that were added to keep the commands with semaphores, and the launches, in recording order.
  const EnqueueCmd* hsePredecessor = nullptr;
  const EnqueueCmd* ndrPredecessor = nullptr;

  std::vector<DmaDescriptor> dmaDescriptors;  // only launches have any
  bool waitCompute = false;                   // it starts only when the launch before it has ended
  bool merged = false;                        // a copy that runs as a part of an earlier copy, its merge target
  uint32_t mergeTargetInstanceId = 0;         // has a meaning only when `merged` is set
  // At most one instance id. The copy may go on beside the commands that follow it, but ends before that one starts.
  std::vector<uint32_t> endBefore;
  std::vector<uint32_t> endBeforeKernelNos;  // for each entry of endBefore
};

using CommandList = std::vector<std::unique_ptr<EnqueueCmd>>;

// The L1 addresses of the working memory of one instance; 0 for a piece of no size.
struct InstanceAddr {
  uint32_t lmem = 0;  // local memory
  uint32_t pmem = 0;  // private memory
  uint32_t osgMem = 0;
  uint32_t rmem = 0;  // the stack of the control core
  uint32_t argTable = 0;
};

inline constexpr uint32_t kMaxWorkDim = 3;

struct WorkRange {
  using Sizes = std::array<uint64_t, kMaxWorkDim>;

  uint32_t workDim = 0;
  Sizes offsets{0, 0, 0};
  Sizes globalSizes{1, 1, 1};
  Sizes localSizes{1, 1, 1};
  Sizes groupCounts{1, 1, 1};
};

// A kernel launch.
struct NDR final : EnqueueCmd {
  // Takes over the arguments that `kernel` has been given.
  NDR(uint64_t id, std::string name, const WorkRange& range, Kernel& kernel, const CmdInfo& info,
      Dependencies dependencies);

  CmdType getType() const override { return CmdType::kNdr; }

  // What follows the first colon of its name.
  std::string_view kernelPart() const { return std::string_view(name).substr(name.find(':') + 1); }
  bool hasPreload(PreloadKind kind) const;

  const WorkRange range;
  Kernel& kernel;
  KernelVariantSMem sMem;
  KernelVariantNSMem nsMem;

  uint32_t instanceCount = 0;                      // the work-groups that have memory in L1 at once
  std::vector<InstanceAddr> instanceAddrs;         // by instance
  std::vector<KernelVariantNSMemAddr> nsMemAddrs;  // by instance, then by local argument; empty without them

  // Where its code lies: in DRAM, in one of two alternating buffers of the ITCM, or else resident there.
  bool runsFromDram = false;
  bool ping = false;
  bool pong = false;
  uint64_t itcmOffset = 0;
  bool instPreload = false;    // the code must be loaded first
  bool sectionStart = false;   // no code of earlier launches may be taken to be in the ITCM any longer
  bool perLaunchPlan = false;  // its code was planned without regard to the other launches
};

struct CopyBuffer final : EnqueueCmd {
  CopyBuffer(uint64_t id, std::string name, std::vector<std::string> srcNames, std::vector<std::string> dstNames,
             const CmdInfo& info, Dependencies dependencies);

  CmdType getType() const override { return CmdType::kCopyBuffer; }

  const std::vector<std::string> srcNames;
  const std::vector<std::string> dstNames;
};

// Null for a copy.
inline NDR* asNdr(EnqueueCmd& cmd) { return cmd.isNdr() ? static_cast<NDR*>(&cmd) : nullptr; }
inline const NDR* asNdr(const EnqueueCmd& cmd) { return cmd.isNdr() ? static_cast<const NDR*>(&cmd) : nullptr; }

// The bytes of L1 by their use, at the launch that leaves the least free.
struct L1PeakUsage {
  uint64_t user = 0;
  uint64_t kernel = 0;
  uint64_t system = 0;
  uint64_t free = 0;

  bool operator==(const L1PeakUsage&) const = default;
};

}  // namespace gopt
