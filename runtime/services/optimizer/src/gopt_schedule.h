#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "services/memory/src/l1_alloc.h"
#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_options.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// Any pointer that names a command in the wait lists of later ones. It is never followed.
using EventKey = const void*;

// Holds one graph: it is set up, filled, scheduled once, and read. One thread uses it.
//
// An operation that fails says why on standard error and in the optimiser's log. A refused input leaves the graph as it
// was; after a failed schedule the graph is good for nothing.
class Scheduler {
 public:
  // `config` outlives it.
  explicit Scheduler(const Config& config) : mConfig(config) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Before any buffer is added.
  void setupInfo(const ZVEC2Info& info);

  // Names are unique. The parent of a sub-buffer is looked up only when the graph is scheduled.
  ErrorCode addMemBuffer(const std::string& name, BufferType type, uint64_t size, uint64_t align,
                         const std::string& parentName, uint64_t offset, bool readable, bool writable,
                         uint64_t bufferId);
  // Reserves a range of L1 that no other system buffer overlaps.
  ErrorCode addSystemBuffer(uint32_t address, const std::string& name, BufferType type, uint64_t size, bool readable,
                            bool writable, uint64_t bufferId);

  // A launch is described by createKernel, setKernelMemSize, one setKernelArg for each buffer or local argument, and
  // addNdr. `kernel` is only a key, and a known one keeps its first variant and hash.
  ErrorCode createKernel(cl_kernel kernel, const std::string& name, uint32_t variant, const rtHash& constPoolHash);
  ErrorCode setKernelMemSize(cl_kernel kernel, const KernelMemSize& sizes);
  // `size` is the whole size of the named buffer. A local argument names none.
  ErrorCode setKernelArg(cl_kernel kernel, const std::string& argName, MemType type, uint64_t size,
                         const std::string& bufferName);

  // Commands have unique names, and wait only for commands added before them. The name of a launch holds a colon that
  // is not its first character, and each of its arrays has `workDim` entries.
  ErrorCode addNdr(EventKey event, const std::string& name, cl_kernel kernel, uint32_t workDim, const size_t* offsets,
                   const size_t* globalSizes, const size_t* localSizes, const CmdInfo& info, size_t numWaitEvents,
                   const EventKey* waitEvents);
  ErrorCode addCopyBuffer(EventKey event, const std::string& name, std::vector<std::string> srcNames,
                          std::vector<std::string> dstNames, const CmdInfo& info, size_t numWaitEvents,
                          const EventKey* waitEvents);

  // Orders the commands, places the buffers and the code, plans the preloads, merges copies and checks the result.
  // GOPT_L1_ALLOC_FAIL when L1 is too small, GOPT_INVALID_VALUE when the TCM is.
  ErrorCode schedule(const Option& option);

  // A sub-buffer reports the start of its parent. GOPT_INVALID_BUFFER, without a report, for a name that is unknown or
  // belongs to another memory.
  ErrorCode getL1BufferAddr(const std::string& name, uint32_t& address) const;
  ErrorCode getTCMBufferAddr(const std::string& name, uint32_t& address) const;

  // In the order of execution once the graph is scheduled.
  const CommandList& commands() const { return mCommands; }
  const L1PeakUsage& l1PeakUsage() const { return mL1PeakUsage; }

 private:
  const MemBuffer* findBuffer(const std::string& name) const;
  ErrorCode insertBuffer(const char* operation, const std::string& name, MemBuffer buffer);
  ErrorCode checkEvents(size_t numEvents, const EventKey* events, Dependencies& dependencies) const;
  ErrorCode checkNewEvent(const char* operation, EventKey event) const;
  void append(EventKey event, std::unique_ptr<EnqueueCmd> cmd);

  ErrorCode addConstPools();
  ErrorCode markStaticL1Buffers(const Option& option);
  ErrorCode orderCommands(const Option& option);
  ErrorCode placeInL1(const Option& option);
  ErrorCode placeInTcm();
  ErrorCode preloadKernelAndGenDescriptor(const Option& option);

  const Config& mConfig;
  ZVEC2Info mInfo;
  std::unordered_map<cl_kernel, Kernel> mKernels;
  BufferMap mBuffers;
  CommandList mCommands;
  std::unordered_map<EventKey, const EnqueueCmd*> mEvents;
  L1Alloc mL1Alloc;
  L1PeakUsage mL1PeakUsage;
};

}  // namespace gopt
