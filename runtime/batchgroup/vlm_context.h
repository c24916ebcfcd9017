// The engine runs each subcommand in a VLM context, and subcommands of one context share their TCM. Instances must
// share a context when they are related: by a shared TCM buffer, by a semaphore pack, or by a limitation of the
// hardware scheduler. That last relation holds between all instances of a group, so a group is always one context.
#pragma once

#include "batchgroup/batch_instance.h"

// Whether the instances can run in one context. The caller holds their group's lock.
cl_int checkVlmContext(const rtBatchInstances& instances, bool directEnqueue);

// 0 is the context of a subcommand that shares with nobody.
inline rt_uint64 vlmContextIdOf(const rtBatchInstances& instances) { return instances.size() > 1 ? 1 : 0; }

// The batch-binary TCM buffer that an argument is, or is a sub-buffer of; null for every other argument.
rtBufferBase* wholeTcmBufferOf(const rtBatchArgData& argument);
