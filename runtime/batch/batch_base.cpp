/*
 * Answers the queries and takes the settings and argument values that do not depend on the kind of
 * batch. An argument value goes through storeArg, which finds its declaration, checks and reads
 * the value, and puts it into a map that the caller owns; checkArgIsSet and the two
 * synchronisations later work from such a map. Properties end up in mSubcmdParams or mCmdParams.
 * Nothing here takes the batch mutex, so a derived class locks before it calls in, as rtBatch does
 * in getInfo, setProperty and setArgOf.
 */
#include "batch/batch_base.h"

#include <algorithm>
#include <cstring>

#include "core/globals.h"
#include "memory/buffer_base.h"

namespace {

// The map is walked by ascending id, so the item at one position belongs to the same argument in
// every one of these lists and in the names. T fixes the width that the application reads. A batch
// without arguments is refused rather than answered with an empty list.
template <typename T, typename Field>
cl_int replyWithEach(QueryReply reply, const rtBatchArgInfos& declarations, Field field) {
  if (declarations.empty()) return CL_INVALID_VALUE;
  std::vector<T> items;
  items.reserve(declarations.size());
  for (const auto& [id, declaration] : declarations) items.push_back(field(id, declaration));
  return reply.withArray(items);
}

// Joins the names with semicolons, so that "in" and "out" give "in;out". The check for emptiness
// also guarantees that there is a last semicolon for pop_back to remove.
cl_int replyWithNames(QueryReply reply, const rtBatchArgInfos& declarations) {
  if (declarations.empty()) return CL_INVALID_VALUE;
  std::string names;
  for (const auto& [id, declaration] : declarations) names.append(declaration.name).push_back(';');
  names.pop_back();
  return reply.withText(names);
}

// A value may be given with more bytes than declared, and the rest is ignored: of 8 bytes for a
// declared size of 4, the first 4 are kept. They are copied, so the application may reuse its
// memory after the call.
cl_int readValue(const char* signature, cl_uint index, const rtBatchArgInfo& declaration, size_t size,
                 const void* value, rtBatchArgData& data) {
  if (size < declaration.size) {
    return refuse(CL_INVALID_BATCH_ARG_SIZE_QBX, "%s: Arg ID(%u) Arg Size(%zu) should >= %zu\n", signature, index, size,
                  declaration.size);
  }
  if (value == nullptr) {
    return refuse(CL_INVALID_BATCH_ARG_VALUE_QBX, "%s: Arg ID(%u) Arg Value should not be NULL\n", signature, index);
  }
  const auto* bytes = static_cast<const rt_uchar*>(value);
  data = {.kind = rtBatchArgData::Kind::kValue, .value{bytes, bytes + declaration.size}};
  return CL_SUCCESS;
}

// The checks go from the kind of memory to the address and then to the origin, and the first that
// fails gives the error.
cl_int checkBuffer(const char* signature, bool acceptsBinaryTcm, const rtBatchArgInfo& declaration,
                   rtBufferBase& buffer) {
  if (acceptsBinaryTcm && !buffer.isDRAM() && buffer.objectType() != HDL_BINARY_TCMRANGE) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid Mem Object(not dram/pattern tcm)\n", signature);
  }
  if (!acceptsBinaryTcm && !buffer.isDRAM()) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid Mem Object(not dram)\n", signature);
  }
  // A buffer at a high address fits only an argument that is declared with 64 address bits.
  if (declaration.bitConstraint != CL_BATCH_ARG_BITS_64_QBX && buffer.isHighAddr()) {
    return refuse(CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX, "%s: Invalid Mem Object(not support high bit)\n", signature);
  }
  // The test for 0 keeps the remainder from dividing by zero. With an alignment of 64, an origin
  // of 128 passes and one of 96 is refused, as 32 remain.
  if (declaration.alignment != 0 && buffer.origin() % declaration.alignment != 0) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid Mem Object(not align constraint)\n", signature);
  }
  return CL_SUCCESS;
}

// Unlike a plain value, a buffer must come with exactly the size of a handle. A null `value` and a
// null handle mean the same, a null buffer, and that counts as set for checkArgIsSet.
cl_int readBuffer(const char* signature, bool acceptsBinaryTcm, cl_uint index, const rtBatchArgInfo& declaration,
                  size_t size, const void* value, rtBatchArgData& data) {
  if (size != sizeof(cl_mem)) {
    return refuse(CL_INVALID_BATCH_ARG_SIZE_QBX, "%s: Arg ID(%u) Arg Size should be sizeof(cl_mem)\n", signature,
                  index);
  }
  cl_mem memory = nullptr;
  if (value != nullptr) std::memcpy(&memory, value, sizeof(cl_mem));  // it need not be aligned
  if (memory == nullptr) {
    data = {.kind = rtBatchArgData::Kind::kNullBuffer};
    return CL_SUCCESS;
  }

  std::shared_ptr<rtBufferBase> buffer = rtBufferBase::get(memory);
  if (!buffer) return refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid Mem Object\n", signature);
  if (const cl_int err = checkBuffer(signature, acceptsBinaryTcm, declaration, *buffer)) return err;
  RT_INFO("Set arg %d (%s) to buffer %s\n", index, declaration.name.c_str(), buffer->name().c_str());
  // The shared pointer keeps the buffer alive for as long as the value is stored. It is moved from
  // here, so the log line has to come before.
  data = {.kind = rtBatchArgData::Kind::kBuffer, .buffer = std::move(buffer)};
  return CL_SUCCESS;
}

}  // namespace

// The id is drawn from a counter in the runtime's globals, so batches of different contexts share
// one sequence.
rtBatchBase::rtBatchBase(rt_object_type type, std::shared_ptr<rtContext> context, std::string name)
    : rtApiObject(type, std::move(name)), mContext(std::move(context)), mId(pRtGbl->batchIds.next()) {}

// The number of arguments may be zero and is then answered as such, while the lists refuse an
// empty batch. `signature` names the caller in the two messages about debug and PMU information;
// an unknown parameter is reported under the base's own.
cl_int rtBatchBase::getCommonInfo(const char* signature, cl_batch_info_qbx param, QueryReply reply) const {
  constexpr auto kSignature = "virtual cl_int rtBatchBase::getInfo(cl_batch_info_qbx, rt_size, void *, rt_size *)";
  using Info = const rtBatchArgInfo&;
  switch (param) {
    case CL_BATCH_NUM_ARGS_QBX: return reply.with<cl_uint>(mArgInfos.size());
    case CL_BATCH_ARG_NAMES_QBX: return replyWithNames(reply, mArgInfos);
    case CL_BATCH_ARG_KINDS_QBX:
      return replyWithEach<cl_uint>(reply, mArgInfos, [](rt_uint, Info info) { return info.kind; });
    case CL_BATCH_ARG_IDS_QBX: return replyWithEach<cl_uint>(reply, mArgInfos, [](rt_uint id, Info) { return id; });
    case CL_BATCH_ARG_SIZES_QBX:
      return replyWithEach<cl_ulong>(reply, mArgInfos, [](rt_uint, Info info) { return info.size; });
    case CL_BATCH_ARG_BIT_CONSTRAINTS_QBX:
      return replyWithEach<cl_uint>(reply, mArgInfos, [](rt_uint, Info info) { return info.bitConstraint; });
    case CL_BATCH_ARG_ALIGNMENTS_QBX:
      return replyWithEach<cl_uint>(reply, mArgInfos, [](rt_uint, Info info) { return info.alignment; });
    case CL_BATCH_DBGINFO_QBX:
      return refuse(CL_INVALID_VALUE, "%s: Currently not support get debug info from batch", signature);
    case CL_BATCH_PMUINFO_QBX:
      return refuse(CL_INVALID_VALUE, "%s: Currently not support get pmu info from batch", signature);
    default: return refuseQuery(kSignature, param);
  }
}

// A property is looked up first among the subcommand's parameters, then among the command's. One
// that neither knows is refused.
cl_int rtBatchBase::setDeviceProperty(cl_batch_property_type type, cl_ulong value) {
  constexpr auto kSignature = "virtual cl_int rtBatchBase::setProperty(const cl_batch_property_type, const cl_ulong)";
  if (const auto key = subcmdParamOf(type)) return setSubcmdProperty(*key, value);
  if (const auto key = cmdParamOf(type)) return setCmdProperty(*key, value);
  return refuse(CL_INVALID_VALUE, "%s: Unknown cl_batch_property_type.\n", kSignature);
}

// Only the boost has a range to keep; other keys are stored unchecked. The check comes before the
// write, so a refused value leaves the earlier one in force.
cl_int rtBatchBase::setSubcmdProperty(dravix_subcmd_param_type key, cl_ulong value) {
  constexpr auto kSignature =
      "rt_bool rtBatchBase::setSubcmdProperty(const cl_batch_property_type, const cl_ulong, cl_int &)";
  if (key == dravix_subcmd_param_type::kBoost && value > kMaxBoost) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_BOOST_VALUE_QBX property value should be 0~100.\n", kSignature);
  }
  mSubcmdParams.set(key, value);
  return CL_SUCCESS;
}

cl_int rtBatchBase::setCmdProperty(dravix_cmd_param_type key, cl_ulong value) {
  constexpr auto kSignature =
      "rt_bool rtBatchBase::setCmdProperty(const cl_batch_property_type, const cl_ulong, cl_int &)";
  if (key == dravix_cmd_param_type::kPriority && value > kMaxPriority) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_PRIORITY_QBX property value should be 0~31.\n", kSignature);
  }
  if (key == dravix_cmd_param_type::kPowerPolicy && value > kMaxPowerPolicy) {
    return refuse(CL_INVALID_VALUE, "%s: CL_BATCH_POWERPOLICY_QBX property value should be 0, 1, 3.\n", kSignature);
  }
  mCmdParams[key] = value;
  return CL_SUCCESS;
}

// The value is read into a local and moved into `target` only on success, so a refusal leaves what
// the argument was set to before. A declaration of any kind but CL_BATCH_ARG_VALUE_QBX is read as
// a buffer.
cl_int rtBatchBase::storeArg(ArgRules rules, rtBatchArgValues& target, cl_uint index, size_t size,
                             const void* value) const {
  const auto found = mArgInfos.find(index);
  if (found == mArgInfos.end()) {
    return refuse(CL_INVALID_BATCH_ARG_INDEX_QBX, "%s: Invalid Arg ID(%u)\n", rules.signature, index);
  }

  const rtBatchArgInfo& declaration = found->second;
  rtBatchArgData data;
  const cl_int err = declaration.kind == CL_BATCH_ARG_VALUE_QBX
                         ? readValue(rules.signature, index, declaration, size, value, data)
                         : readBuffer(rules.signature, rules.acceptsBinaryTcm, index, declaration, size, value, data);
  if (err == CL_SUCCESS) target[index] = std::move(data);
  return err;
}

// Only entries that are present and marked kNotSet are refused. An argument with no entry passes,
// because it keeps what the batch was made with. The lookup by at() throws for an undeclared id,
// so `values` must hold declared ids only, as storeArg ensures for those it adds.
cl_int rtBatchBase::checkArgIsSet(const rtBatchArgValues& values) const {
  constexpr auto kSignature = "cl_int rtBatchBase::checkArgIsSet(std::map<rt_uint, rtBatchArgData> &)";
  for (const auto& [id, data] : values) {
    if (data.kind != rtBatchArgData::Kind::kNotSet) continue;
    return refuse(CL_BATCH_ARG_NOT_SET_QBX, "%s: Forgot to set batch arg(id=%u, name=%s) info?\n", kSignature, id,
                  mArgInfos.at(id).name.c_str());
  }
  return CL_SUCCESS;
}

// A sub-buffer is synchronised through its parent, and each parent only once.
rtBatchBase::Buffers rtBatchBase::hostBackedBuffers(const rtBatchArgValues& values) const {
  Buffers buffers = ownHostBackedBuffers(values);
  for (const auto& [id, data] : values) {
    // Whether a host pointer is in use is asked of the buffer that was set, before its parent
    // takes its place.
    if (!data.buffer || !data.buffer->isHostPtrUsed()) continue;
    buffers.push_back(data.buffer->parent() ? data.buffer->parent().get() : data.buffer.get());
  }
  // unique removes only neighbours, so equal pointers must first be sorted together. Two arguments
  // on sub-buffers of one parent P give P, P and leave a single P.
  std::sort(buffers.begin(), buffers.end(), std::less<>());
  buffers.erase(std::unique(buffers.begin(), buffers.end()), buffers.end());
  return buffers;
}

// The copy from the host comes before the flush, which would otherwise miss the bytes just
// written. Each host pointer lock lasts for one buffer, so two are never held together here.
void rtBatchBase::syncMemFromHost(const rtBatchArgValues& values) const {
  for (rtBufferBase* buffer : hostBackedBuffers(values)) {
    const rtHostPtrLock hostPtrLock(*buffer);
    buffer->syncFromHost();
    buffer->flush();
  }
}

// The reverse of syncMemFromHost: the invalidation comes first, so that the copy to the host
// doesn't read stale cached data.
void rtBatchBase::syncMemToHost(const rtBatchArgValues& values) const {
  for (rtBufferBase* buffer : hostBackedBuffers(values)) {
    const rtHostPtrLock hostPtrLock(*buffer);
    buffer->invalidate();
    buffer->syncToHost();
  }
}
