// How a batch gets to a queue. Only batch groups run on the device, so this is where the batches reach up to them.
#pragma once

#include <memory>

#include "core/types.h"

class rtBatch;
class rtCommandQueue;
struct rtEnqueueArgs;

// Queues one run of the finalised implicit batch of a plain enqueue, which has no handle: as a host command when the
// CPU drives it, otherwise in an implicit group. The event reports `type`. Failures are thrown.
void enqueueImplicitBatch(const std::shared_ptr<rtCommandQueue>& queue, const std::shared_ptr<rtBatch>& batch,
                          cl_command_type type, const rtEnqueueArgs& args);
