/*
 * Decides whether the instances of a group may run in one VLM context, and finds the TCM buffer
 * behind a batch argument. checkVlmContext() makes its checks in turn and returns the first
 * refusal. The relations between instances are worked out for the log alone and do not affect the
 * result.
 */
#include "batchgroup/vlm_context.h"

#include <map>

#include "core/error.h"
#include "core/logging.h"
#include "memory/buffer_base.h"

namespace {

std::vector<std::string> getVlmContextRelationNameList(const rtBatchInstance& instance) {
  // The first name is the same for all instances, so one relation in the log holds the whole
  // group. The second, made from the address, is the instance's own.
  std::vector<std::string> names = {"HDS:LIMITATION", concat("INSTANCE:", reinterpret_cast<uintptr_t>(&instance))};
  if (const rt_uint64 key = instance.getHseLocalKey()) names.push_back(concat("HSE:", key));
  for (const rtTcmInfo& buffer : instance.batch().tcmInfos()) {
    if (buffer.type == rtTcmInfo::TcmType::kShared) names.push_back(buffer.name);
  }
  for (const auto& [id, data] : instance.arguments()) {
    const rtBufferBase* buffer = wholeTcmBufferOf(data);
    if (buffer != nullptr && buffer->isSharedByBatch()) names.push_back(buffer->name());
  }
  return names;
}

void printRelations(const rtBatchInstances& instances) {
  std::map<std::string, std::map<rt_uint, const rtBatchInstance*>> relations;
  for (const auto& instance : instances) {
    for (const std::string& name : getVlmContextRelationNameList(*instance)) {
      // The inner map is keyed by ID, so an instance that yields a name twice, say from two
      // arguments in one shared buffer, is listed once.
      relations[name][instance->id()] = instance.get();
    }
  }
  RT_INFO("Relation group size: %zu\n", relations.size());
  for (const auto& relation : relations) {
    RT_INFO("Group %s:\n", relation.first.c_str());
    for (const auto& member : relation.second) RT_INFO("  batchInstance %p\n", member.second);
    RT_INFO("\n");
  }
}

// The TCM of a group that the application cannot see would be of no use to it.
cl_int checkNoTcmArguments(const rtBatchInstance& instance) {
  constexpr auto kSignature =
      "cl_int rtBatchInstance::setupPatternDram2SharedTCMRelationNameList(std::vector<std::string> &, rt_bool)";
  for (const auto& [id, data] : instance.arguments()) {
    if (wholeTcmBufferOf(data) == nullptr) continue;
    return refuse(CL_INVALID_VALUE, "%s: Not support DRAM2TCM for direct enqueue batch binary", kSignature);
  }
  return CL_SUCCESS;
}

// Each pack numbers its semaphores from 0, so two in one context would meet on them.
cl_int checkOnePack(const rtBatchInstances& instances) {
  constexpr auto kSignature = "cl_int rtBatchGroup::setupTcm()";
  rt_uint64 pack = 0;
  for (const auto& instance : instances) {
    const rt_uint64 key = instance->getHseLocalKey();
    // The first nonzero key sets the pack, and zeros are passed over: keys 0, 7, 0, 7 are
    // accepted, while 0, 7, 9 are refused.
    if (pack == 0) pack = key;
    if (key != 0 && key != pack) {
      return refuse(CL_INVALID_SCHEDULER_QBX, "%s: Not support one context with multiple hse group!\n", kSignature);
    }
  }
  return CL_SUCCESS;
}

}  // namespace

cl_int checkVlmContext(const rtBatchInstances& instances, bool directEnqueue) {
  if (directEnqueue) {
    // Only the first instance is looked at, and the list must not be empty.
    if (const cl_int err = checkNoTcmArguments(*instances.front())) return err;
  }
  if (rt_logger::isOn(LogType::kInfo)) printRelations(instances);
  return checkOnePack(instances);
}

rtBufferBase* wholeTcmBufferOf(const rtBatchArgData& argument) {
  // The type is tested on the argument's own buffer, and the parent is followed one step only. The
  // returned pointer carries no ownership.
  if (!argument.buffer || argument.buffer->objectType() != HDL_BINARY_TCMRANGE) return nullptr;
  return argument.buffer->parent() ? argument.buffer->parent().get() : argument.buffer.get();
}
