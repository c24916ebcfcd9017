#include "batch/batch_binary.h"

#include "core/context.h"
#include "core/error.h"
#include "core/logging.h"
#include "zvec_pattern/pattern_manager.h"

namespace {

using zvec_pattern::ArgumentInfo;

cl_batch_arg_bit_constraint_qbx patternBufferProperty2RuntimeBitConstraint(ArgumentInfo::BufferProperty property) {
  constexpr auto kSignature =
      "cl_batch_arg_bit_constraint_qbx (anonymous namespace)::patternBufferProperty2RuntimeBitConstraint("
      "zvec_pattern::ArgumentInfo::BufferProperty)";
  switch (property) {
    case ArgumentInfo::BufferProperty::kUnspecified: return CL_BATCH_ARG_BITS_UNSPECIFIED_QBX;
    case ArgumentInfo::BufferProperty::kShortAddress: return CL_BATCH_ARG_BITS_32_QBX;
    case ArgumentInfo::BufferProperty::kLongAddress: return CL_BATCH_ARG_BITS_64_QBX;
  }
  RT_ERROR("%s: Invalid pattern buffer property!!!\n", kSignature);
  return CL_BATCH_ARG_BITS_UNSPECIFIED_QBX;
}

}  // namespace

cl_batch_qbx rtBatchBinary::create(cl_context context, size_t size, const char* binary, const char* name, cl_int& err) {
  std::shared_ptr<rtContext> owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  if (size == 0 || binary == nullptr) return failCreation(err, CL_INVALID_VALUE);

  const auto batch =
      std::make_shared<rtBatchBinary>(std::move(owner), name != nullptr ? name : "", std::span(binary, size));
  err = batch->load();
  return err == CL_SUCCESS ? allocateHdl(batch, err) : nullptr;
}

rtBatchBinary::rtBatchBinary(std::shared_ptr<rtContext> context, std::string name, std::span<const char> binary)
    : rtBatchBase(HDL_PATTERN, std::move(context), std::move(name)), mBinary(binary.begin(), binary.end()) {
  mEngines.insert(ZV_NXU_BHX_PATTERN);
}

cl_int rtBatchBinary::load() {
  mTemplate = context()->patternManager()->createPatternTemplate(mBinary.data(), mBinary.size(), name());
  if (!mTemplate) return CL_INVALID_BATCH_BINARY_QBX;

  if (const auto keys = mTemplate->getPatternInfoList(); !keys.empty()) {
    mHseInstanceKey = keys.front().hseInstanceKey;
    mHseLocalKey = keys.front().hseLocalKey;
  }
  const std::vector<ArgumentInfo> arguments = mTemplate->getArgInfo();
  for (rt_uint id = 0; id < arguments.size(); ++id) {
    const ArgumentInfo& argument = arguments[id];
    if (argument.kind == ArgumentInfo::Kind::kValue || argument.kind == ArgumentInfo::Kind::kBuffer) {
      declareArgument(id, argument);
    } else if (argument.kind == ArgumentInfo::Kind::kTcm || argument.kind == ArgumentInfo::Kind::kSharedTcm) {
      if (const cl_int err = setTcmInfo(id, argument)) return err;
    }
  }
  return CL_SUCCESS;
}

void rtBatchBinary::declareArgument(rt_uint id, const ArgumentInfo& argument) {
  const bool isBuffer = argument.kind == ArgumentInfo::Kind::kBuffer;
  const cl_batch_arg_kind_qbx kind = isBuffer ? CL_BATCH_ARG_BUFFER_QBX : CL_BATCH_ARG_VALUE_QBX;
  mArgInfos[id] = {argument.name, argument.size, kind,
                   patternBufferProperty2RuntimeBitConstraint(argument.bufferProperty), argument.alignment};
  // A value has a default in the binary, and a buffer has none.
  if (isBuffer) mArgValues[id] = {.kind = rtBatchArgData::Kind::kNotSet};
}

// The key in the name of a shared buffer confines it to the batches that were linked when the binaries were made.
cl_int rtBatchBinary::setTcmInfo(rt_uint id, const ArgumentInfo& argument) {
  constexpr auto kSignature = "cl_int rtBatchBinary::setTcmInfo()";
  if (argument.kind == ArgumentInfo::Kind::kTcm) {
    mTcmInfos.push_back({argument.name, rtTcmInfo::TcmType::kNormal, argument.size, id});
    return CL_SUCCESS;
  }
  if (mHseLocalKey == 0) {
    return refuse(CL_INVALID_BATCH_BINARY_QBX,
                  "%s: Using shared TCM on the batch binary without dependence between batches is not supported.\n",
                  kSignature);
  }
  mTcmInfos.push_back({concat(argument.name, ':', mHseLocalKey), rtTcmInfo::TcmType::kShared, argument.size, id});
  return CL_SUCCESS;
}

ZV_HW_ENGINE rtBatchBinary::trigger() const {
  switch (mTemplate->getDeviceType()) {
    case dravix_device_type::kZvec: return ZV_NXU_BHX_ZVEC;
    case dravix_device_type::kEdma: return ZV_NXU_BHX_EDMA;
    default: return ZV_NXU_ENGINE_UNKNOWN;
  }
}

cl_int rtBatchBinary::getInfo(cl_batch_info_qbx param, QueryReply reply) {
  constexpr auto kSignature = "virtual cl_int rtBatchBinary::getInfo(cl_batch_info_qbx, rt_size, void *, rt_size *)";
  return getCommonInfo(kSignature, param, reply);
}

cl_int rtBatchBinary::setProperty(cl_batch_property_type type, cl_ulong value) {
  std::scoped_lock lock(mMutex);
  return setDeviceProperty(type, value);
}

cl_int rtBatchBinary::setArgOf(rtBatchArgValues& target, cl_uint index, size_t size, const void* value) {
  constexpr auto kSignature =
      "virtual cl_int rtBatchBinary::setArg(cl_uint, size_t, const void *, std::map<rt_uint, rtBatchArgData> &)";
  std::scoped_lock lock(mMutex);
  return storeArg({kSignature, /*acceptsBinaryTcm=*/true}, target, index, size, value);
}

std::unique_ptr<rtPattern> rtBatchBinary::createPattern() const {
  constexpr auto kSignature = "std::shared_ptr<rtPattern> rtBatchBinary::createPattern()";
  auto instance = mTemplate->createInstance();
  if (!instance) {
    RT_ERROR("%s: Fail to create batch binary\n", kSignature);
    return nullptr;
  }
  auto pattern = std::make_unique<rtPattern>(*mTemplate, std::move(instance));
  RT_INFO("Create pattern %p\n", pattern.get());
  return pattern;
}

void rtBatchBinary::onUserDetach() {
  std::shared_ptr<rtBatchGroup> group;  // dropped after the lock
  std::scoped_lock lock(mGroupMutex);
  group.swap(mGroup);
  mDetached = true;
}
