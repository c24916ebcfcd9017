/*
 * Turns an error code into its name by using the number as an index into a table, with a fixed
 * text for a number past the end.
 */
#include "services/optimizer/src/gopt_error.h"

#include <iterator>

namespace gopt {

const char* getErrorString(ErrorCode code) {
  static constexpr const char* kNames[] = {
      "GOPT_SUCCESS",
      "GOPT_RT_ERROR",
      "GOPT_INVALID_KERNEL",
      "GOPT_INVALID_BUFFER",
      "GOPT_ONE_WG_OVER_L1_CAPACITY",
      "GOPT_L1_ALLOC_FAIL",
      "GOPT_DMA_ALLOC_FAIL",
      "GOPT_ARG_NOT_FOUND",
      "GOPT_TILE_NUM_DO_NOT_MATCH_GROUP_NUM",
      "GOPT_INVALID_VALUE",
      "GOPT_INVALID_LAYER",
      "GOPT_ENQUEUE_FAIL",
      "GOPT_ADD_BUFFER_FAIL",
      "GOPT_CMD_DEPENDENCIES_FAIL",
      "GOPT_INVALID_EVENT",
      "GOPT_SCHEDULE_FAIL",
      "GOPT_INVALID_SEMAPHORE",
  };
  // Ties the length of the table to the last code. A code added behind that one must take its
  // place here, and the names must keep the order of the numbers.
  static_assert(std::size(kNames) == GOPT_INVALID_SEMAPHORE + 1);
  return code < std::size(kNames) ? kNames[code] : "NO_MATCHED_ERROR_CODE";
}

}  // namespace gopt
