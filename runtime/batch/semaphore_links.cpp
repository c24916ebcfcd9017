/*
 * Holds the semaphores of one command and turns them into the wait and wake records of its HSE
 * property. Links come in as semaphore lists, as plain ids or by pairing two commands directly;
 * these routes meet in add, which enters the command in the semaphore first and the semaphore in
 * mLinks second. genHsePropertyWithSemaphore then finalises the linked semaphores and has snapshot
 * look up the peer of each link. The lock covers adding and closing; the later readers go without
 * it and rely on a list that no longer changes.
 */
#include "batch/semaphore_links.h"

#include <algorithm>
#include <span>

#include "batch/batch.h"
#include "batch/batch_cmd.h"
#include "core/error.h"
#include "core/logging.h"

namespace {

using Role = rtSemaphore::Role;

struct RoleTexts {
  const char* verb;
  const char* signature;
};

constexpr RoleTexts textsOf(Role role) {
  switch (role) {
    case Role::kWait: return {"addWait", "cl_int rtBatchCmd::addWaitSemaphore(const std::shared_ptr<rtSemaphore> &)"};
    case Role::kWake: return {"addWake", "cl_int rtBatchCmd::addWakeSemaphore(const std::shared_ptr<rtSemaphore> &)"};
    default: return {"addKernelArg", "cl_int rtBatchCmd::addKernelArgSemaphore(const std::shared_ptr<rtSemaphore> &)"};
  }
}

// A kernel's argument is filed under the role of its peer: as a wait when there is none, and as a wake when that is
// another kernel.
bool belongsInWaitList(Role role, const std::optional<rtSemaphore::User>& peer) {
  // When two kernels share a semaphore, both of them therefore file it in their wake lists.
  return role == Role::kKernelArg ? !peer || peer->role == Role::kWait : role == Role::kWait;
}

// Gives "7:3" for a peer in batch 7 that the table lists under 3, "7:?" when the table does not
// list it, and "vid:12" when no peer with a batch can be reached.
std::string describePeer(const rtVidInfo& record, const rtCmdIndexTable& table) {
  const std::shared_ptr<rtBatchCmd> peer = record.peer.lock();
  const std::shared_ptr<rtBatch> batch = peer ? peer->batch() : nullptr;
  if (!batch) return concat("vid:", record.vid);
  const auto index = table.find(peer.get());
  return index != table.end() ? concat(batch->id(), ':', index->second) : concat(batch->id(), ":?");
}

}  // namespace

// The semaphore and this object are updated one after the other, each under its own lock, so the
// two locks are not held together.
cl_int rtSemaphoreLinks::add(Role role, const std::shared_ptr<rtSemaphore>& semaphore) {
  if (const cl_int err = semaphore->addCmd(role, mCommand.shared_from_this())) return err;
  return keep({role, semaphore});
}

// The closed flag is tested under the same lock that guards the insertion, so no link can slip in
// once close() has returned.
cl_int rtSemaphoreLinks::keep(Link link) {
  const RoleTexts texts = textsOf(link.role);
  std::scoped_lock lock(mMutex);
  if (mClosed) {
    return refuse(CL_INVALID_BATCH_OBJECT_QBX, "%s: the batch of BatchCmd(%p) has been finalized \n", texts.signature,
                  &mCommand);
  }
  // rtSemaphore::addCmd accepts a repeat without complaint, so this is the place where linking the
  // same semaphore again is refused.
  if (std::find(mLinks.begin(), mLinks.end(), link) != mLinks.end()) {
    return refuse(CL_INVALID_SEMAPHORE_QBX, "%s: the semaphore(%p) has been add to the BatchCmd(%p) \n",
                  texts.signature, link.semaphore.get(), &mCommand);
  }
  RT_INFO("HSE RT: batchCmd(%p) %s semaphore(%p) \n", &mCommand, texts.verb, link.semaphore.get());
  mLinks.push_back(std::move(link));
  return CL_SUCCESS;
}

// Entries are linked one by one. The first failure ends the loop, and the links made before it
// stay.
cl_int rtSemaphoreLinks::addList(Role role, const cl_semaphore_list_qbx& list) {
  const char* signature =
      role == Role::kWait
          ? "static cl_int rtBatchCmd::setWaitSemaphore(std::shared_ptr<rtBatchCmd>, cl_semaphore_list_qbx *)"
          : "static cl_int rtBatchCmd::setWakeSemaphore(std::shared_ptr<rtBatchCmd>, cl_semaphore_list_qbx *)";
  if (list.num_semaphore == 0) {
    return refuse(CL_INVALID_VALUE, "%s: cl_event_semaphore_qbx: num_semaphore is 0.\n", signature);
  }
  if (list.semaphore_list == nullptr) {
    return refuse(CL_INVALID_VALUE, "%s: cl_event_semaphore_qbx: semaphore_list is NULL.\n", signature);
  }
  for (const cl_semaphore_qbx value : std::span(list.semaphore_list, list.num_semaphore)) {
    const std::shared_ptr<rtSemaphore> semaphore = rtSemaphore::get(value);
    if (!semaphore) return CL_INVALID_SEMAPHORE_QBX;
    if (const cl_int err = add(role, semaphore)) return err;
  }
  return CL_SUCCESS;
}

cl_int rtSemaphoreLinks::addIds(const cl_event_wait_properties_qbx& properties) {
  constexpr auto kSignature =
      "static cl_int rtBatchCmd::setWaitSemaphore(std::shared_ptr<rtBatchCmd>, cl_event_wait_properties_qbx *)";
  return addReadyIds(Role::kWait, kSignature, properties.num_wait, properties.wait_id_ready, properties.wait_id);
}

cl_int rtSemaphoreLinks::addIds(const cl_event_wake_properties_qbx& properties) {
  constexpr auto kSignature =
      "static cl_int rtBatchCmd::setWakeSemaphore(std::shared_ptr<rtBatchCmd>, cl_event_wake_properties_qbx *)";
  return addReadyIds(Role::kWake, kSignature, properties.num_wake, properties.wake_id_ready, properties.wake_id);
}

// Serves both addIds overloads; `side` completes the property names in the messages, so that
// num_%s reads num_wait for a wait. Each id becomes a new semaphore with an id of its own, which
// is valid even with this command as its only user.
cl_int rtSemaphoreLinks::addReadyIds(Role role, const char* signature, cl_uint count, const cl_uint* ready,
                                     const cl_uint* ids) {
  const char* side = role == Role::kWait ? "wait" : "wake";
  if (count == 0) {
    return refuse(CL_INVALID_VALUE, "%s: cl_event_%s_properties_qbx: num_%s is 0.\n", signature, side, side);
  }
  if (ready == nullptr || ids == nullptr) {
    return refuse(CL_INVALID_VALUE, "%s: cl_event_%s_properties_qbx: %s_id_ready or %s_id is NULL.\n", signature, side,
                  side, side);
  }
  // The context is reached through the batch, so the command must already belong to one.
  const std::shared_ptr<rtContext> context = mCommand.batch()->context();
  for (cl_uint i = 0; i < count; ++i) {
    // The id is read on the spot, so it must have its value by now. Ids that precede an un-ready
    // one stay linked.
    if (ready[i] == 0) {
      return refuse(CL_INVALID_VALUE, "%s: [semaphore] SetBatchEventWithProperty with un-ready id is not supported \n",
                    signature);
    }
    if (const cl_int err = add(role, std::make_shared<rtSemaphore>(context, &ids[i]))) return err;
  }
  return CL_SUCCESS;
}

// The waker learns of the semaphore last. Its batch may be finalised at any moment, and must find both ends or none.
cl_int rtSemaphoreLinks::addWaitFor(rtBatchCmd& waker) {
  // The null pointer leaves the semaphore without an id of its own, so it passes finalising only
  // with both commands linked.
  const auto semaphore = std::make_shared<rtSemaphore>(mCommand.batch()->context(), nullptr);
  if (const cl_int err = add(Role::kWait, semaphore)) return err;
  return waker.links().add(Role::kWake, semaphore);
}

// From here on keep refuses new links, which is what lets has and genHsePropertyWithSemaphore read
// mLinks without the lock.
void rtSemaphoreLinks::close() {
  std::scoped_lock lock(mMutex);
  mClosed = true;
}

bool rtSemaphoreLinks::has(Role role) const {
  return std::any_of(mLinks.begin(), mLinks.end(), [role](const Link& link) { return link.role == role; });
}

cl_int rtSemaphoreLinks::genHsePropertyWithSemaphore(rtSemaphorePartners& partners) {
  constexpr auto kSignature = "cl_int rtBatchCmd::genHsePropertyWithSemaphore(rt_bool &)";
  std::vector<rtSemaphore*> semaphores;
  // Raw pointers are enough, since mLinks keeps the semaphores alive during the call.
  for (const Link& link : mLinks) semaphores.push_back(link.semaphore.get());
  // Finalising comes first and covers all the links at once. From then on none of these semaphores
  // takes another user, so the peers that snapshot finds cannot change.
  if (const cl_int err = rtSemaphore::checkValidAndSetFinalized(std::move(semaphores))) return err;

  for (const Link& link : mLinks) {
    const cl_int err = snapshot(link, partners);
    if (err != CL_SUCCESS) return refuse(err, "%s: Snapshot event wait property Failed\n", kSignature);
  }
  return CL_SUCCESS;
}

// Works out what stands at the other end of one link and files a record of it. It refuses a link
// that has no other end, and one whose other end is in the same batch.
cl_int rtSemaphoreLinks::snapshot(const Link& link, rtSemaphorePartners& partners) {
  constexpr auto kSignature =
      "cl_int rtBatchCmd::snapshotSemaphoreLinkedCmdList(const std::shared_ptr<rtSemaphore> &, "
      "const std::shared_ptr<rtBatch> &, const std::set<std::weak_ptr<rtBatchCmd>> &, std::vector<rtVidInfo> &)";
  const rtSemaphore& semaphore = *link.semaphore;
  const std::optional<rtSemaphore::User> user = semaphore.peerOf(link.role, mCommand.shared_from_this());
  // A semaphore holds its users weakly, so the command may be gone although `user` is set. In that
  // case, and for a peer without a batch, `partner` is null.
  const std::shared_ptr<rtBatchCmd> peer = user ? user->command.lock() : nullptr;
  const std::shared_ptr<rtBatch> partner = peer ? peer->batch() : nullptr;

  // Without its peer, only an id of its own still gives a semaphore another end.
  if (!partner && !semaphore.hasOwnVid()) {
    return refuse(CL_INVALID_SEMAPHORE_QBX, "%s: batchCmd(%p) has invalid semaphore(%p) \n", kSignature, &mCommand,
                  &semaphore);
  }
  // A semaphore whose other end lies outside the library has a null partner and passes this test.
  if (partner == mCommand.batch()) {
    return refuse(CL_INVALID_SEMAPHORE_QBX,
                  "%s: HSE RT: it is an invalid semaphore(%p) which link event(%p) in the same batch(%p)\n", kSignature,
                  &semaphore, peer.get(), partner.get());
  }

  // Without an id of its own the semaphore yields ready = false and kNoVid, as the id is not
  // assigned until a group runs it.
  rtVidInfo record{.peer = peer,
                   .semaphore = reinterpret_cast<uintptr_t>(&semaphore),
                   .ready = semaphore.hasOwnVid(),
                   .vid = semaphore.vid(),
                   .writeBack = link.role == Role::kKernelArg};
  // The id has to reach the kernel through its argument table, so the record takes along the slots
  // that this launch has registered.
  if (record.writeBack) record.argsPointer = semaphore.getArgsPointer(mCommand);
  // Logging comes first because the next statement moves the record away. The list is chosen by
  // `user` and not by `peer`, so the role of a command that no longer exists still counts.
  logSnapshot(record, semaphore, peer.get());
  (belongsInWaitList(link.role, user) ? mHseProperty.waitList : mHseProperty.wakeList).push_back(std::move(record));
  if (partner) partners.insert(partner);
  return CL_SUCCESS;
}

// Two questions select one of four messages: whether a peer command is at hand, and whether the id
// goes into a kernel's arguments. Only in the latter case is the number of slots worth printing.
void rtSemaphoreLinks::logSnapshot(const rtVidInfo& record, const rtSemaphore& semaphore,
                                   const rtBatchCmd* peer) const {
  if (peer != nullptr && record.writeBack) {
    RT_INFO(
        "HSE RT: Snapshot instruction level Semaphores(%p) vid(%d) for batchCmd(%p) to batchCmd(%p) with "
        "getArgsPointer().size()(%zu) \n",
        &semaphore, record.vid, &mCommand, peer, record.argsPointer.size());
  } else if (peer != nullptr) {
    RT_INFO("HSE RT: Snapshot Semaphores(%p) vid(%d) for batchCmd(%p) to batchCmd(%p)\n", &semaphore, record.vid,
            &mCommand, peer);
  } else if (record.writeBack) {
    RT_INFO("HSE RT: Snapshot external Semaphores with vid(%u) for batchCmd(%p) with getArgsPointer().size()(%zu) \n",
            record.vid, &mCommand, record.argsPointer.size());
  } else {
    RT_INFO("HSE RT: Snapshot external Semaphores with vid(%u) for batchCmd(%p)\n", record.vid, &mCommand);
  }
}

// A command that waits for entry 3 of batch 7 and for the outside id 12 gives "[ 7:3, vid:12 ]".
// Wakes are not listed, so a command that has an HSE property but no waits gives brackets with
// nothing between them.
std::string rtSemaphoreLinks::getCmdDependencyStr(const rtCmdIndexTable& table) const {
  if (!hasHse()) return {};
  std::string peers;
  for (const rtVidInfo& record : mHseProperty.waitList) {
    peers += (peers.empty() ? "" : ", ") + describePeer(record, table);
  }
  return "[ " + peers + " ]";
}
