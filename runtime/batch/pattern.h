#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_args.h"
#include "zvec_pattern/pattern_template.h"

// The TCM windows in which an instance's batch-binary TCM buffers lie.
using rtTcmWindows = std::map<std::shared_ptr<rtBufferBase>, ZvecMem>;

// What one batch instance runs of a batch from a binary: its own instance of the pattern, and what was last written
// into that. It keeps the memories of its arguments alive. The batch must outlive it; one thread at a time uses it.
class rtPattern {
 public:
  using Template = zvec_pattern::pattern_manager::PatternTemplate;

  rtPattern(const Template& patternTemplate, std::shared_ptr<zvec_pattern::PatternInstance> instance)
      : mTemplate(patternTemplate), mInstance(std::move(instance)) {}
  rtPattern(const rtPattern&) = delete;
  rtPattern& operator=(const rtPattern&) = delete;
  ~rtPattern();

  const Template& patternTemplate() const { return mTemplate; }

  // Both store only what has changed. `tcmInfos` is the batch's list.
  void updateTcm(const std::vector<rtTcmInfo>& tcmInfos, const rtTcmMemories& memories);
  void updateArg(const rtBatchArgValues& values, const rtTcmWindows& windows);
  // Applies what was stored. A command that was built from subcmdBuffers() runs with it too.
  void setupSubcmd(const std::string& name);

  // The driver information, the engine's program, and the data buffers.
  std::vector<ZvecMem> subcmdBuffers() const;

 private:
  void updateMemory(rt_uint id, const ZvecMem& memory);
  void updateValue(rt_uint id, const std::vector<rt_uchar>& value);
  void protectMemories(const ZvecMem& driverInfo) const;

  const Template& mTemplate;
  std::shared_ptr<zvec_pattern::PatternInstance> mInstance;
  bool mChanged = false;  // since the last setupSubcmd

  // By argument id.
  std::map<rt_uint, ZvecMem> mMemories;
  std::map<rt_uint, std::vector<rt_uchar>> mValues;
};
