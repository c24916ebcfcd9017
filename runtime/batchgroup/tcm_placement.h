#pragma once

#include "batchgroup/batch_instance.h"

class rtMemManager;

// Gives the TCM buffers of a group's instances their addresses, and the instances their VLM context: first the private
// buffers of each instance, then each shared name once. A memory that has not moved is kept, so placing an unchanged
// group again changes no subcommand. `directEnqueue` marks an implicit group. The caller holds the group's lock.
//
// A failure may leave some instances placed; placing again starts afresh. The engine's refusals are thrown.
cl_int setupTcm(const rtBatchInstances& instances, const rtMemManager& memManager, bool directEnqueue);
