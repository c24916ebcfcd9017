#include "batchgroup/hse_packs.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "batch/batch.h"
#include "batch/batch_cmd.h"
#include "core/error.h"
#include "core/globals.h"
#include "core/logging.h"

namespace {

using Key = rt_uint64;
// The instances of each local key.
using PackTable = std::map<Key, rtBatchInstance::List>;
// For each local key, the id of each of the pack's semaphores.
using PairMap = std::map<Key, std::map<rt_uint64, rt_uint>>;

constexpr rt_size kAvailableVids = 30;

constexpr auto kKeySignature = "cl_int rtBatchGroup::setHSELocalKeyAndCheckDependency()";

// Sets of instance keys, each of which knows its sum.
class DisjointSetUnion {
 public:
  void add(Key key) { mNodes.try_emplace(key, Node{key, key}); }

  void join(Key first, Key second) {
    add(first);
    add(second);
    Node& root = find(first);
    Node& other = find(second);
    if (&root == &other) return;
    other.parent = root.parent;
    root.sum += other.sum;
  }

  std::map<Key, Key> sumsByKey() {
    std::map<Key, Key> sums;
    for (const auto& node : mNodes) sums.emplace(node.first, find(node.first).sum);
    return sums;
  }

 private:
  struct Node {
    Key parent;  // its own key for a root
    Key sum;     // of the whole set, for a root
  };

  // Halves the path on its way.
  Node& find(Key key) {
    for (;;) {
      Node& node = mNodes.at(key);
      if (node.parent == key) return node;
      key = node.parent = mNodes.at(node.parent).parent;
    }
  }

  std::map<Key, Node> mNodes;
};

bool hasSemaphores(const std::unique_ptr<rtBatchInstance>& instance) {
  const rtBatch* batch = instance->recordedBatch();
  return batch != nullptr ? batch->hasHseLinks() : instance->getHseLocalKey() != 0;
}

// A partner counts whether it is in the group or not, so that a part of a pack never adds up to its key.
void fillHseLocalKeyPackMap(const rtBatch& batch, DisjointSetUnion& packs) {
  constexpr auto kSignature = "cl_int rtBatch::fillHseLocalKeyPackMap(std::set<rt_size> &, std::set<rtPair> &)";
  packs.add(batch.getHseInstanceKey());
  for (const std::weak_ptr<rtBatch>& partner : batch.semaphorePartners()) {
    if (const std::shared_ptr<rtBatch> live = partner.lock()) {
      packs.join(batch.getHseInstanceKey(), live->getHseInstanceKey());
    } else {
      RT_ERROR("%s: the batch(%p) packed with a released batch \n", kSignature, &batch);
    }
  }
}

// The batches of a pack start together, so none can wait for the end of another.
cl_int checkIndependent(const rtBatchInstance& member, Key localKey) {
  std::unordered_set<const rtBatchInstance*> seen;
  rtBatchInstance::List pending = member.waits();
  while (!pending.empty()) {
    const rtBatchInstance* earlier = pending.back();
    pending.pop_back();
    if (!seen.insert(earlier).second) continue;
    if (earlier->getHseLocalKey() == localKey) {
      return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX,
                    "%s: [hse] it is invalid to set semaphore between dependent events(%p, %p). \n", kKeySignature,
                    earlier, &member);
    }
    pending.insert(pending.end(), earlier->waits().begin(), earlier->waits().end());
  }
  return CL_SUCCESS;
}

// The sum alone would not do: instance keys are addresses, and of three that are evenly spaced the middle one, taken
// three times, gives the same.
bool isWhole(const rtBatchInstance::List& members, Key localKey) {
  std::set<Key> seen;
  Key sum = 0;
  for (const rtBatchInstance* member : members) {
    const Key key = member->batch().getHseInstanceKey();
    if (!seen.insert(key).second) return false;
    sum += key;
  }
  return sum == localKey;
}

std::string describe(const PackTable& packs) {
  std::string text = "eventLocalKeyTable:(localKey:events)\n";
  for (const auto& [localKey, members] : packs) {
    text += concat("\tlocalKey(", localKey, "):");
    for (const rtBatchInstance* member : members) text += concat("event(", member, "), ");
    text += '\n';
  }
  return text;
}

// Calls `visit` with each link record of the batch that has no id, in the order of execution, and with the ids of its
// pack. The batch mutex is held meanwhile.
template <typename Visit>
void forEachUnreadyLink(const rtBatch& batch, PairMap& pairMap, Visit visit) {
  const auto lock = batch.lock();
  auto& ids = pairMap[batch.hseLocalKey()];
  for (const rtBatchOptCmdNode& step : batch.steps()) {
    if (step.isSemaphoreStep()) continue;
    step.command->links().forEachUnready([&](rtVidInfo& record) { visit(*step.command, record, ids); });
  }
}

// Both ends of a semaphore are in one pack, and so find the same id.
cl_int genVidFillInfo(const rtBatch& batch, PairMap& pairMap) {
  constexpr auto kSignature =
      "void rtBatchCmd::pairHseVidWithVidInfo(rtVidInfo &, rt_size, std::vector<std::shared_ptr<rtVidFillInfo>> &, "
      "std::map<rt_size, std::map<rt_size, rt_size>> &)";
  cl_int err = CL_SUCCESS;
  forEachUnreadyLink(batch, pairMap, [&](const rtBatchCmd& command, const rtVidInfo& record, auto& ids) {
    if (record.peer.expired()) {
      RT_ERROR("%s: [Semaphore] HSE RT: event(%p) has external HSE without vid!\n", kSignature, &command);
      err = refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: HSE RT: external vid assignment is not supported.\n",
                   kSignature);
    }
    ids.try_emplace(record.semaphore, static_cast<rt_uint>(ids.size()));
  });
  return err;
}

cl_int checkVidCount(const PairMap& pairMap) {
  constexpr auto kSignature =
      "cl_int rtBatchGroup::writeBackHseInfo(std::map<rt_size, std::map<rt_size, rt_size>> &, std::vector<rt_uint> &, "
      "std::vector<std::shared_ptr<rtVidFillInfo>> &)";
  for (const auto& [localKey, ids] : pairMap) {
    if (ids.size() <= kAvailableVids) continue;
    return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: the demandVidNum(%lu) is more than availableVidNum(%zu)",
                  kSignature, ids.size(), kAvailableVids);
  }
  return CL_SUCCESS;
}

// A command has the position of its first step.
rtCmdIndexTable getCmdIndexTable(const rtBatchInstances& instances) {
  rtCmdIndexTable table;
  for (const auto& instance : instances) {
    const rtBatch* batch = instance->recordedBatch();
    if (batch == nullptr) continue;
    rt_uint position = 0;
    for (const rtBatchOptCmdNode& step : batch->steps()) table.try_emplace(step.command, position++);
  }
  return table;
}

void printWaits(const rtBatch& batch, const rtCmdIndexTable& table) {
  const auto lock = batch.lock();
  for (rt_uint position = 0; position < batch.steps().size(); ++position) {
    const rtBatchOptCmdNode& step = batch.steps()[position];
    if (step.isSemaphoreStep()) continue;
    RT_INFO("  %d:%d waits %s\n", batch.id(), position, step.command->links().getCmdDependencyStr(table).c_str());
  }
}

}  // namespace

rtHsePacks::rtHsePacks(const rtBatchInstances& instances) : mInstances(instances) {
  if (std::none_of(instances.begin(), instances.end(), hasSemaphores)) return;
  mPairingLock = std::unique_lock(pRtGbl->hsePairingMutex);
  for (const auto& instance : instances) {
    rtBatch* batch = instance->recordedBatch();
    if (batch == nullptr) continue;
    const auto lock = batch->lock();
    if (!batch->isHseReady()) mUnsettled.push_back(batch);
  }
}

void rtHsePacks::printCmdHseDependency() const {
  if (!rt_logger::isOn(LogType::kInfo)) return;
  RT_INFO("HSE dependency (internal format: batch_id:instance_id, external format: vid) \n");
  const rtCmdIndexTable table = getCmdIndexTable(mInstances);
  for (const auto& instance : mInstances) {
    if (const rtBatch* batch = instance->recordedBatch()) printWaits(*batch, table);
  }
}

cl_int rtHsePacks::setHSELocalKeyAndCheckDependency() {
  PackTable packs;
  if (mPairingLock) {
    setLocalKeys();
    for (const auto& instance : mInstances) {
      const Key localKey = instance->getHseLocalKey();
      if (localKey == 0) continue;
      if (const cl_int err = checkIndependent(*instance, localKey)) return err;
      packs[localKey].push_back(instance.get());
    }
  }
  for (const auto& [localKey, members] : packs) {
    if (isWhole(members, localKey)) continue;
    return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: [hse] no match of batch pack checking \n", kKeySignature);
  }
  RT_INFO("[hse] %s\n", describe(packs).c_str());
  return CL_SUCCESS;
}

// A batch from a binary keeps its key, even when a recorded batch now has the address that it was once given.
void rtHsePacks::setLocalKeys() const {
  DisjointSetUnion packs;
  for (const rtBatch* batch : mUnsettled) fillHseLocalKeyPackMap(*batch, packs);
  const std::map<Key, Key> localKeys = packs.sumsByKey();
  for (const auto& [instanceKey, localKey] : localKeys) {
    RT_INFO("[hse] set instanceKey(%lu) to localKey(%lu) \n", instanceKey, localKey);
  }

  std::map<Key, Key> sumsInGroup;
  for (rtBatch* batch : mUnsettled) {
    const Key localKey = localKeys.at(batch->getHseInstanceKey());
    batch->fillHseLocalKey(localKey);
    sumsInGroup[localKey] += batch->getHseInstanceKey();
  }
  for (const auto& [localKey, sum] : sumsInGroup) {
    if (sum == localKey) continue;
    RT_ERROR("%s: HSE RT: pack cmd failed, localKey(%lu) != InstanceKeySum(%lu) \n", kKeySignature, localKey, sum);
  }
}

cl_int rtHsePacks::pairHseVidAndWriteBack() {
  PairMap pairMap;
  for (const rtBatch* batch : mUnsettled) {
    if (const cl_int err = genVidFillInfo(*batch, pairMap)) return err;
  }
  if (const cl_int err = checkVidCount(pairMap)) return err;

  for (const rtBatch* batch : mUnsettled) {
    forEachUnreadyLink(*batch, pairMap, [](const rtBatchCmd&, rtVidInfo& record, const auto& ids) {
      record.vid = ids.at(record.semaphore);
      record.ready = true;
    });
  }
  return writeBackHseInfo();
}

cl_int rtHsePacks::writeBackHseInfo() const {
  constexpr auto kSignature = "cl_int rtBatchGroup::pairHseVidAndWriteBack()";
  for (rtBatch* batch : mUnsettled) {
    if (batch->fillCmdHseInfo() == CL_SUCCESS) continue;
    return refuse(CL_INVALID_BATCH_GROUP_OBJECT_QBX, "%s: Fail to fill cmd hse info.\n", kSignature);
  }
  return CL_SUCCESS;
}
