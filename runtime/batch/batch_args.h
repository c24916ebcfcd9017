// What may differ between two uses of one finalised batch: its arguments and its TCM.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "zvec_sys/memory.h"

class rtBufferBase;

// The declaration of a batch argument.
struct rtBatchArgInfo {
  std::string name;
  rt_size size;  // a value must be given with at least this many bytes
  cl_batch_arg_kind_qbx kind;
  cl_batch_arg_bit_constraint_qbx bitConstraint;
  rt_uint alignment;  // of a sub-buffer's origin; 0 and 1 mean none
};

// What a batch argument has been set to.
struct rtBatchArgData {
  enum class Kind : rt_uint { kNullBuffer, kBuffer, kValue, kNotSet };

  Kind kind = Kind::kNotSet;
  std::shared_ptr<rtBufferBase> buffer;  // null unless the kind is kBuffer
  std::vector<rt_uchar> value;           // exactly the declared size
};

// Both by argument id. An argument without an entry among the values keeps what the batch was made with.
using rtBatchArgInfos = std::map<rt_uint, rtBatchArgInfo>;
using rtBatchArgValues = std::map<rt_uint, rtBatchArgData>;

// A TCM buffer of a batch, which every batch group places anew.
struct rtTcmInfo {
  enum class TcmType : rt_uint {
    kNormal,  // one placement for each instance
    kShared,  // one placement for all instances that use the name
  };

  std::string name;
  TcmType type;
  rt_size size;
  rt_uint argIndex = 0;  // in a batch from a binary: the argument that carries the buffer
};

// Where an instance's TCM buffers lie, by position in its batch's list of rtTcmInfo.
using rtTcmMemories = std::map<rt_size, ZvecMem>;
