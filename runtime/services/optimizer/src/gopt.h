// The graph optimiser: it orders the commands of one batch and places their memory on the chip.
//
//   gopt::GOPT optimiser;
//   optimiser.setupInfo(info, option);
//   ...  // system buffers, buffers, sub-buffers, then the commands in recording order
//   if (optimiser.prepareGraph(option) != gopt::GOPT_SUCCESS) return ...;
//   for (const auto& cmd : optimiser.scheduler().commands()) ...
#pragma once

#include <utility>

#include "services/optimizer/src/gopt_schedule.h"

namespace gopt {

// Lives for one finalisation, on its thread. The Scheduler documents the operations that are passed on to it.
class GOPT {
 public:
  // Comes first. Completes `info` with the usable sizes of L1 and of the ITCM.
  void setupInfo(ZVEC2Info& info, const Option& option);

  ErrorCode addBuffer(BufferType type, const std::string& name, uint64_t size, uint64_t align, bool readable,
                      bool writable, uint64_t bufferId) {
    return mScheduler.addMemBuffer(name, type, size, align, {}, 0, readable, writable, bufferId);
  }

  ErrorCode addCopyBuffer(EventKey event, const std::string& name, std::vector<std::string> srcNames,
                          std::vector<std::string> dstNames, const CmdInfo& info, size_t numWaitEvents,
                          const EventKey* waitEvents) {
    return mScheduler.addCopyBuffer(event, name, std::move(srcNames), std::move(dstNames), info, numWaitEvents,
                                    waitEvents);
  }

  ErrorCode setKernelArg(cl_kernel kernel, const std::string& argName, MemType type, uint64_t size,
                         const std::string& bufferName) {
    return mScheduler.setKernelArg(kernel, argName, type, size, bufferName);
  }

  ErrorCode addNdr(EventKey event, const std::string& name, cl_kernel kernel, uint32_t workDim, const size_t* offsets,
                   const size_t* globalSizes, const size_t* localSizes, const CmdInfo& info, size_t numWaitEvents,
                   const EventKey* waitEvents) {
    return mScheduler.addNdr(event, name, kernel, workDim, offsets, globalSizes, localSizes, info, numWaitEvents,
                             waitEvents);
  }

  // Schedules the graph, once.
  ErrorCode prepareGraph(const Option& option);

  // For system buffers, sub-buffers and kernels, and for the results.
  Scheduler& scheduler() { return mScheduler; }
  const Scheduler& scheduler() const { return mScheduler; }

 private:
  const Config mConfig = Config::read();
  Scheduler mScheduler{mConfig};
};

}  // namespace gopt
