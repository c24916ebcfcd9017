#pragma once

#include <memory>
#include <string_view>

#include "zvec_host/kernel.h"

namespace zvec_host {

// The function registered under a name. Throws a Violation when there is none.
std::shared_ptr<const KernelFunction> findKernel(std::string_view name);

}  // namespace zvec_host
