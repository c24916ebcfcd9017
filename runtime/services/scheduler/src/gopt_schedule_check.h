#pragma once

#include <vector>

#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// The optimiser's check of its own result. It does nothing unless ConfigKey::kCheckSchedule is on.
class ScheduleChecker {
 public:
  // Once, before scheduling: notes the dependencies of the graph as it was recorded.
  void scheduleCheckPrepare(const CommandList& cmds);

  // Builds a step model of the same commands as scheduled, and shows it in the debug log. GOPT_SCHEDULE_FAIL at the
  // first noted dependency that the model does not keep.
  ErrorCode scheduleCheck(const CommandList& cmds) const;

 private:
  struct origin_schedule_info {
    const EnqueueCmd* cmd;
    Dependencies dependencies;
  };

  bool mIsOn = false;
  std::vector<origin_schedule_info> mRecorded;
};

}  // namespace gopt
