#pragma once

#include <vector>

#include "services/optimizer/src/gopt_error.h"
#include "services/optimizer/src/gopt_records.h"

namespace gopt {

// The optimiser's check of its own result. It does nothing unless ConfigKey::kCheckSchedule is on.
class ScheduleChecker {
 public:
  // Notes the dependencies of the graph as it was recorded.
  explicit ScheduleChecker(const CommandList& cmds);

  // Builds a step model of the same commands as scheduled, and shows it in the debug log. GOPT_SCHEDULE_FAIL at the
  // first noted dependency that the model does not keep.
  ErrorCode scheduleCheck(const CommandList& cmds) const;

 private:
  struct Recorded {
    const EnqueueCmd* cmd;
    Dependencies dependencies;
  };

  const bool mIsOn;
  std::vector<Recorded> mRecorded;
};

}  // namespace gopt
