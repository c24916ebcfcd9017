// Turns the run-time's records into command buffers.
#pragma once

#include "zvec_sys/engines.h"

namespace zvec_host {

// The command buffers that the records need. Records that cannot be serialised are found by writeCommands.
zvec_sys::engine30::BufferRequests measureCommands(const zvec_sys::Zvec_BatchInfo& batch);
zvec_sys::engine30::BufferRequests measureCommands(const zvec_sys::engine30::DmaTaskInfo& task);

// Fills the command buffers of `info`. False, after one log line, when a record asks for the impossible.
bool writeCommands(const zvec_sys::Zvec_BatchInfo& batch, SubCmdInfo& info);
bool writeCommands(const zvec_sys::engine30::DmaTaskInfo& task, SubCmdInfo& info);

}  // namespace zvec_host
