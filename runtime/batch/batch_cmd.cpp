#include "batch/batch_cmd.h"

#include <cstring>

#include "batch/batch.h"
#include "core/globals.h"
#include "core/helpers.h"

namespace {

constexpr rt_size kNameLimit = 128;

}  // namespace

rtBatchCmd::rtBatchCmd(rtBatch& batch) : mBatch(batch.shared()), mId(pRtGbl->subcommandNumbers.next()) {}

cl_int rtBatchCmd::setCmdName(const char* signature, rtBatch& batch, std::string_view prefix, const char* given,
                              const char* automatic) {
  const rt_size length = given != nullptr ? strnlen(given, kNameLimit) : 0;
  if (length == kNameLimit) {
    return refuse(CL_INVALID_VALUE, "%s: The user specified name length is greater than or equal to %zu!\n", signature,
                  kNameLimit);
  }
  mName = length != 0 ? joinText({prefix, std::string_view(given, length)})
                      : joinText({prefix, automatic, std::to_string(batch.nextAutoNameNumber())});
  RT_INFO("Create command %s", mName.c_str());
  return batch.checkCmdName(mName) ? CL_SUCCESS : CL_INVALID_VALUE;
}

gopt::CmdInfo rtBatchCmd::goptCmdInfo(rt_uint kernelId, gopt::Engine engine) const {
  return {.kernelNo = kernelId,
          .instanceId = mId,
          .engine = engine,
          .waitsOnSemaphore = waitsOnSemaphore(),
          .wakesSemaphore = wakesSemaphore()};
}

std::shared_ptr<zvec_sys::Zvec_CmdInfo> rtBatchCmd::getHseBatchInfo(const RtOptCmd& optCmd, bool wait) {
  RT_INFO("%s is set to HSE\n", mName.c_str());
  auto record = makeCmdInfo<zvec_sys::Zvec_CopyInfo>(kSemaphoreStepKernelId, optCmd.id, wait);
  (wait ? mWaitHseInfo : mWakeHseInfo) = record->hseInfo;
  return record;
}
