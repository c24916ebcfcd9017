#pragma once

#include <cstdint>

namespace gopt {

// The result of an optimiser operation. The numbers appear in the log of a batch that fails.
enum ErrorCode : uint32_t {
  GOPT_SUCCESS = 0,
  GOPT_RT_ERROR = 1,
  GOPT_INVALID_KERNEL = 2,
  GOPT_INVALID_BUFFER = 3,
  GOPT_ONE_WG_OVER_L1_CAPACITY = 4,
  GOPT_L1_ALLOC_FAIL = 5,
  GOPT_DMA_ALLOC_FAIL = 6,
  GOPT_ARG_NOT_FOUND = 7,
  GOPT_TILE_NUM_DO_NOT_MATCH_GROUP_NUM = 8,
  GOPT_INVALID_VALUE = 9,
  GOPT_INVALID_LAYER = 10,
  GOPT_ENQUEUE_FAIL = 11,
  GOPT_ADD_BUFFER_FAIL = 12,
  GOPT_CMD_DEPENDENCIES_FAIL = 13,
  GOPT_INVALID_EVENT = 14,
  GOPT_SCHEDULE_FAIL = 15,
  GOPT_INVALID_SEMAPHORE = 16,
};

// The name of the code, or "NO_MATCHED_ERROR_CODE".
const char* getErrorString(ErrorCode code);

}  // namespace gopt
