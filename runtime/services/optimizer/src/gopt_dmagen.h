#pragma once

#include "services/optimizer/src/gopt_records.h"

namespace gopt {

class DescriptorGen {
 public:
  // Lists for each launch what must be loaded before it: its constant pool, unless an earlier launch has loaded that;
  // the argument table and the private memory of each instance; and its code. L1 and the ITCM are already planned.
  static void genAllDescriptor(const CommandList& cmds);
};

}  // namespace gopt
