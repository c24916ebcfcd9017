#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zvec_sys/device_cmd.h"
#include "zvec_sys/memory.h"

namespace zvec_pattern {

struct ArgumentInfo {
  enum class Kind : uint64_t { kValue = 0, kBuffer = 1, kTcm = 2, kSharedTcm = 3 };
  enum class BufferProperty : uint32_t { kUnspecified = 0, kShortAddress = 1, kLongAddress = 2 };

  Kind kind;
  std::string name;
  uint64_t size;
  BufferProperty bufferProperty;
  uint32_t alignment;
};

// What setArg takes for a buffer or a TCM buffer. All zero stands for no buffer.
struct BufferRecord {
  uint64_t cpuAddress;
  uint64_t deviceAddress;
  uint64_t size;
};

// The keys of a batch that is linked to others by semaphores.
struct PatternInfo {
  uint64_t hseInstanceKey;
  uint64_t hseLocalKey;
};

enum class BufferType : uint32_t {
  kData = 1,  // what the subcommand touches besides its arguments
  kCode = 2,  // the driver information, then the engine's program
};

// One runnable copy of a pattern, with its own command buffers, tables and scratch memory.
class PatternInstance;

namespace pattern_manager {

// A batch binary that has been read and checked. It never changes; each instance is used by one thread at a time.
class PatternTemplate {
 public:
  virtual ~PatternTemplate() = default;

  // Empty for a batch without semaphore links.
  virtual std::vector<PatternInfo> getPatternInfoList() const = 0;
  // An argument's id is its position.
  virtual std::vector<ArgumentInfo> getArgInfo() const = 0;
  virtual dravix_device_type getDeviceType() const = 0;
  virtual std::map<dravix_subcmd_param_type, uint64_t> getSubCmdParameter() const = 0;

  // Null when there is no memory for it.
  virtual std::shared_ptr<PatternInstance> createInstance() const = 0;
  virtual void releaseInstance(std::shared_ptr<PatternInstance> instance) const = 0;

  // Stores a BufferRecord, or a value of the declared size. It takes effect with the next updateArg.
  virtual void setArg(PatternInstance& instance, uint32_t id, const void* data, size_t size) const = 0;
  // Rewrites the instance's buffers in place. With a buffer that is missing or too short, the instance's runs fail.
  virtual void updateArg(PatternInstance& instance) const = 0;

  virtual std::vector<ZvecMem> getBuffer(const PatternInstance& instance, BufferType type) const = 0;
  // Up to `count` buffers, each with room for one MPU region for every data buffer and argument.
  virtual std::vector<ZvecMem> getMpuBuffer(const PatternInstance& instance, const std::string& name,
                                            size_t count) const = 0;
};

}  // namespace pattern_manager
}  // namespace zvec_pattern
