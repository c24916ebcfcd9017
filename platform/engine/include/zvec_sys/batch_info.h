// What the run-time tells the vector engine about a batch: its steps, in order. The run-time makes these records, may
// share them between subcommands and change them in place; the engine reads them during a call and keeps nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zvec_sys/memory.h"

namespace zvec_sys {

namespace engine30 {
class DmaTaskInfo;
}

// The hardware semaphores of one step. A slot is in use when its flags1 is set.
struct Zvec_HseInfo {
  static constexpr size_t kSlots = 4;
  enum Direction : uint8_t { kWait = 0, kWake = 1 };

  std::array<uint8_t, kSlots> flags1{};  // 1 in a used slot
  std::array<uint8_t, kSlots> flags2{};  // 1 in a used slot
  std::array<uint8_t, kSlots> flags3{};  // always 0
  std::array<Direction, kSlots> directions{};
  std::array<uint32_t, kSlots> array5{};  // reserved
  std::array<uint32_t, kSlots> ids{};
  std::array<uint32_t, kSlots> array7{};  // reserved
};
static_assert(sizeof(Zvec_HseInfo) == 64);

// What both kinds of step have. A step runs its semaphore waits, pldEdma, pldGlsu, what its kind adds, and its wakes.
struct Zvec_CmdInfo {
  enum class InfoType : uint32_t { kCopy = 1, kKernel = 2 };

  uint32_t kernelId = 0;
  uint32_t instanceId = 0;
  bool waitFlag = false;                           // starts only when the step before it is complete
  bool faf = false;                                // later steps may start before it is complete ...
  std::vector<uint32_t> finishBefore;              // ... except those with these instance ids
  std::shared_ptr<engine30::DmaTaskInfo> pldEdma;  // either task may be null
  std::shared_ptr<engine30::DmaTaskInfo> pldGlsu;
  std::shared_ptr<Zvec_HseInfo> hseInfo;
  const InfoType infoType;

 protected:
  explicit Zvec_CmdInfo(InfoType type) : infoType(type) {}
  ~Zvec_CmdInfo() = default;
};

// A copy, or a step that only waits for or wakes semaphores.
struct Zvec_CopyInfo : Zvec_CmdInfo {
  Zvec_CopyInfo() : Zvec_CmdInfo(InfoType::kCopy) {}

  std::shared_ptr<engine30::DmaTaskInfo> pldGlsuNext;  // the preload of the kernel that follows, or null
};

// A kernel launch. Every memory must be there, even if it is empty.
struct Zvec_KernelInfo : Zvec_CmdInfo {
  enum class ToolchainType : uint32_t { kKernelLanguage = 0, kCompilerBinary = 1 };

  Zvec_KernelInfo() : Zvec_CmdInfo(InfoType::kKernel) {}

  std::string kernelName;
  ZvecMem knl_inst_mem;
  bool instInDram = false;
  ToolchainType toolchainType = ToolchainType::kKernelLanguage;

  // An offset says where in its memory the kernel's data begins.
  ZvecMem arg_tbl_mem;
  uint64_t argTableOffset = 0;
  ZvecMem private_mem;
  uint64_t privateSize = 0;
  ZvecMem local_mem;
  uint64_t localOffset = 0;
  ZvecMem rv55_stack_mem;
  uint64_t rvStackSize = 0;
  ZvecMem const_pool_mem;
  uint64_t constPoolOffset = 0;
  ZvecMem osg_mem;
  uint64_t osgOffset = 0;
  uint32_t osgMaxCount = 0;

  uint32_t workDim = 0;
  // Three entries each, owned by the run-time.
  const uint64_t* globalOffset = nullptr;
  const uint64_t* globalSize = nullptr;
  const uint64_t* localSize = nullptr;
  std::array<float, 3> invLocalSize{};
  std::array<uint64_t, 3> groupCount{};
  uint64_t localArea = 0;
  float invLocalArea = 0;
};

struct Zvec_BatchInfo {
  uint16_t graphId = 0;
  std::vector<std::shared_ptr<Zvec_CmdInfo>> cmd_infos;
};

}  // namespace zvec_sys
