// The numbered settings of the system. A key that is not set reads as 0, which is "off" for every switch.
#pragma once

#include <cstdint>
#include <string>

enum class ConfigKey : uint32_t {
  kLogBits = 0,               // LogBit values
  kDumpProgramInfo = 1,       // 1: describe programs, kernels and arguments; also turns the optimiser's dumps on
  kDebugInfo = 2,             // 1: as kDumpProgramInfo, and tell a debugger where each kernel lies
  kBypassEngine = 3,          // not 0: build no subcommands; kBypassDeviceCommand: run nothing either
  kPrintKernelCode = 18,      // print a hint about each new kernel's code
  kPrintKernelAssembly = 20,  // ... its assembly listing
  kPrintKernelElf = 21,       // ... its ELF image
  kDumpFolder = 22,           // text: where assembly listings go
  kConstPoolGrowthKiB = 27,
  kArgTableGrowthKiB = 28,
  kKernelSizeWarningKiB = 35,  // warn about code larger than this
  kRefuseCodeInDram = 36,      // a launch whose code does not fit the ITCM fails its batch
  kL1PlacementOrder = 40,      // 0: L1 buffers from the high end down; 1: from the low end up
  kPreload = 41,               // preload code into the ITCM
  kPreloadL1 = 42,             // with kPreload: also constants, arguments and private data into L1
  kUseItcm = 43,               // plan kernel code into the ITCM
  kMergeCopies = 44,           // join the copies of an out-of-order batch into fewer engine steps
  kMoveCopiesBehind = 45,      // with kMergeCopies: move copies behind the next launch where nothing needs them earlier
  kCheckSchedule = 46,         // verify every schedule against the recorded dependencies
  kShareCode = 47,             // kernels of a context with equal code share one copy in DRAM
  kRunCopiesOnZvec = 49,       // 1: a batch of EDMA copies alone still runs as a vector subcommand
  kOverrideStackSize = 52,     // 1: kStackSize replaces the stack size of compiler-binary kernels
  kStackSize = 53,
  kOptimiserDebugBits = 60,
  kGlobalMemorySize = 76,  // bytes of DRAM
  kEdmaUnits = 80,
  kZvecUnits = 81,
  kKernelInstances = 82,       // work-groups of one launch that may be resident together
  kStructAddressDivisor = 83,  // lanes that share one private address; 0 stands for 64
  kSystemRvL1Size = 91,        // bytes of L1 kept for the control core
  kSystemDriverL1Size = 92,    // bytes of L1 kept for the driver
  kSystemName = 96,            // text
  kEngineFeatureBits = 97,
};

// The value of ConfigKey::kBypassEngine with which a batch group runs without a device command.
inline constexpr uint32_t kBypassDeviceCommand = 2;

// The bits of ConfigKey::kLogBits.
enum LogBit : uint32_t {
  kLogErrors = 0x1,
  kLogWarnings = 0x2,
  kLogApiCalls = 0x4,
  kLogTraceSections = 0x8,
  kLogInformation = 0x10,
  kLogOptimiser = 0x40,
};

// Both may be called from any thread, at any time.
uint32_t cfgReadKeyU32(ConfigKey key);
std::string cfgReadKeyStr(ConfigKey key);

namespace zvec_util::v2::zvec_version_checker_31 {

// Whether this generation of the run-time may be used on the running system.
bool isLibSupported();

}  // namespace zvec_util::v2::zvec_version_checker_31
