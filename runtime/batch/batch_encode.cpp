// Saving a finalised batch as a binary.
#include "batch/batch.h"
#include "core/error.h"
#include "core/logging.h"
#include "zvec_pattern/pattern_encoder.h"

cl_int rtBatch::prepareBinary() {
  constexpr auto kSignature = "cl_int rtBatch::prepareBinary()";
  if (!mHseReady) {
    return refuse(CL_INVALID_SCHEDULER_QBX,
                  "%s: Invalid get batch binary operation with HSE setting not prepared\nPlease finalize batch group "
                  "first!\n",
                  kSignature);
  }
  const ZV_HW_ENGINE engine = trigger();
  if (engine == ZV_NXU_BHX_CPU) {
    return refuse(CL_INVALID_VALUE, "%s: Trigger CPU should not get batch binary.\n", kSignature);
  }
  if (engine == ZV_NXU_ENGINE_UNKNOWN) return refuse(CL_INVALID_VALUE, "%s: Unknown trigger target.\n", kSignature);
  if (mState != State::kFinalized) {
    return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Batch \"%s\" failed to finalize.\n", kSignature, name().c_str());
  }
  return setupPatternBinary(engine);
}

cl_int rtBatch::setupPatternBinary(ZV_HW_ENGINE engine) {
  constexpr auto kSignature = "cl_int rtBatch::setupPatternBinary(ZV_HW_ENGINE)";
  constexpr rt_uint64 kEncoderOptionMask = 1;
  // Undoes whatever the last instance patched in.
  if (const cl_int err = repatch(mArgValues, {})) return err;
  if (!mBinaryRefresh) return CL_SUCCESS;

  syncMemFromHost(mArgValues);
  SubCmd subCmd(0, engine);
  if (const cl_int err = setupSubcmd(subCmd, SubcmdUse::kBinary, "")) {
    return refuse(err, "%s: Failed to setup subcmd!!", kSignature);
  }
  std::map<dravix_subcmd_param_type, rt_uint64> subcmdParams;
  mSubcmdParams.forEach([&](dravix_subcmd_param_type key, rt_uint64 value) { subcmdParams[key] = value; });
  if (PatternEncoder::encodeBinary(rtGetDeviceType(engine), subCmd.info(), subcmdParams,
                                   {{pattern_encoder_property::kOption, mEncoderOption & kEncoderOptionMask}},
                                   {getHseInstanceKey(), mHseLocalKey}, mBinary) != 0) {
    throw rtException(CL_INTERNAL_ERROR_QBX, "failed to encodeBinary");
  }
  mBinaryRefresh = false;
  return CL_SUCCESS;
}
