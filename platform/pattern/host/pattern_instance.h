#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pattern/host/pattern.h"

class Session;

namespace zvec_pattern {

class PatternInstance {
 public:
  // Null when there is no memory for it. `pattern` must outlive the instance.
  static std::shared_ptr<PatternInstance> create(const zvec_host::Pattern& pattern, Session& session,
                                                 const std::string& name);

  // For create() alone.
  explicit PatternInstance(const zvec_host::Pattern& pattern) : mPattern(pattern), mRecords(pattern.arguments.size()) {}

  // A record for no argument, or of the wrong size, is ignored.
  void store(uint32_t id, zvec_common::ByteSpan record);
  // Writes the stored records into the command buffers and tables.
  void apply();

  std::vector<ZvecMem> codeBuffers() const { return {mDriverInfo, mProgram}; }
  const std::vector<ZvecMem>& dataBuffers() const { return mDataBuffers; }
  const ZvecMem& mpuBuffer() const { return mMpuBuffer; }

 private:
  bool allocate(Session& session, const std::string& name);
  BufferRecord memoryOf(const zvec_host::Pattern::Place& place) const;
  uint64_t resolve(const zvec_host::Pattern::Place& place, uint64_t size, std::string& violation) const;
  void writeValue(const zvec_host::Pattern::ValueSlot& slot);
  uint8_t* tableBytes(uint32_t table, uint32_t offset);

  const zvec_host::Pattern& mPattern;
  std::vector<std::vector<uint8_t>> mRecords;  // by argument id; empty until it is set
  ZvecMem mDriverInfo;
  ZvecMem mProgram;
  ZvecMem mMpuBuffer;
  std::vector<ZvecMem> mDataBuffers;
};

}  // namespace zvec_pattern
