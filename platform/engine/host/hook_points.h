// The engine's side of zvec_host/hooks.h. Each costs one atomic load while no test is watching.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zvec_host/hooks.h"

namespace zvec_host {

// Waits at any gate that is due; false when the step is to fail.
bool passStep(Step step);

void recordCall(const char* name, std::initializer_list<int64_t> arguments = {});

}  // namespace zvec_host
