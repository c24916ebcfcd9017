// The parameters of a group's device command.
#pragma once

#include "batchgroup/batch_instance.h"

// A parameter is the group's own if it has one; otherwise the most demanding value of its instances, or the default.
rtCmdParamTable mergeCmdProperty(const rtCmdParams& own, const rtBatchInstances& instances);

// On a queue that saves power, no power-off latency is sent.
void sendCmdParams(DeviceCmd& cmd, const rtCmdParamTable& params, bool powerSave);
