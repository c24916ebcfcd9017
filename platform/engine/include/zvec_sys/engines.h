// The two engines that take subcommands. Building one goes: querySubCmdInfo, allocate what it asks for into a
// SubCmdInfo, fillDesc. Afterwards the subcommand no longer depends on the records. No call keeps any state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zvec_sys/batch_info.h"
#include "zvec_sys/subcmd_info.h"

namespace zvec_sys::engine30 {

struct BufferRequest {
  std::string name;
  uint64_t size;
};
using BufferRequests = std::vector<BufferRequest>;

// The vector unit, with the copy engines at its service. Every int result is 0 on success.
class ZvecEngine {
 public:
  // The option bits of fillDesc.
  enum FillOption : uint32_t { kUsesSemaphores = 1 << 0, kRecognisesGtcl = 1 << 4, kUsesGtcl = 1 << 5 };

  // A range of DRAM or TCM that the subcommand may touch.
  struct MpuData {
    uint64_t address;
    uint64_t size;
  };

  static int querySubCmdInfo(const Zvec_BatchInfo& batch, BufferRequests& cmdBuffers, BufferRequests& dataBuffers);
  // Prepares the buffers that were asked for.
  static int initRequestMem(SubCmdInfo& info);
  static uint64_t getIndexTableSize();
  static int fillDesc(const Zvec_BatchInfo& batch, SubCmdInfo& info, uint32_t options);
  static const char* getErrorString(int error);

  // The calls below come after fillDesc. Their second forms serve pattern instances, and take the first command buffer.

  // Names the subcommand in diagnostics.
  static int setAlgoName(const std::string& name, SubCmdInfo& info);
  static int setAlgoName(const std::string& name, const ZvecMem& driverInfo);

  static uint64_t getMPUBufferSize(const std::vector<MpuData>& regions);
  static int setMPU(const std::vector<MpuData>& regions, SubCmdInfo& info);
  static int setMPU(const std::vector<MpuData>& regions, const ZvecMem& mpuBuffer, const ZvecMem& driverInfo);
};

// The EDMA on its own.
class Zvec_EdmaEngine {
 public:
  static void querySubCmdInfo(const DmaTaskInfo& task, BufferRequests& cmdBuffers, BufferRequests& dataBuffers);
  static uint64_t getIndexTableSize();
  // Throws a standard exception on failure.
  static void fillDesc(const DmaTaskInfo& task, SubCmdInfo& info);
};

}  // namespace zvec_sys::engine30
