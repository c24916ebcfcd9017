#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/semaphore.h"

class rtBatch;

// The batches at the other ends of a batch's links.
using rtSemaphorePartners = std::set<std::weak_ptr<rtBatch>, std::owner_less<>>;
// The number by which a listing names each command.
using rtCmdIndexTable = std::unordered_map<const rtBatchCmd*, rt_uint>;

// The semaphores of one batch command. They are added while its batch records, and turned into link records when it is
// finalised; the first group that holds the batch then gives each record its id.
class rtSemaphoreLinks {
 public:
  using Role = rtSemaphore::Role;

  explicit rtSemaphoreLinks(rtBatchCmd& command) : mCommand(command) {}

  // Recording, with the batch mutex held. The links that were made before a failure stay.

  cl_int add(Role role, const std::shared_ptr<rtSemaphore>& semaphore);
  cl_int addList(Role role, const cl_semaphore_list_qbx& list);
  // Each id gets a semaphore of its own, whose other end the library does not know.
  cl_int addIds(const cl_event_wait_properties_qbx& properties);
  cl_int addIds(const cl_event_wake_properties_qbx& properties);
  // Joins the command to one of another batch by a new semaphore. That batch's mutex is not needed.
  cl_int addWaitFor(rtBatchCmd& waker);

  // Finalisation begins: no link is taken any more. All that follows needs this first, and the batch mutex.
  void close();

  bool has(Role role) const;
  // Freezes the semaphores and makes the records. The peers' batches are added to `partners`.
  cl_int genHsePropertyWithSemaphore(rtSemaphorePartners& partners);

  const rtHseProperty& hseProperty() const { return mHseProperty; }
  bool hasHse() const { return !mHseProperty.waitList.empty() || !mHseProperty.wakeList.empty(); }

  // Calls `visit` with each record that has no id yet, the waits first.
  template <typename Visit>
  void forEachUnready(Visit visit) {
    for (std::vector<rtVidInfo>* records : {&mHseProperty.waitList, &mHseProperty.wakeList}) {
      for (rtVidInfo& record : *records) {
        if (!record.ready) visit(record);
      }
    }
  }

  // What the command waits for, as in "[ 7:3, vid:5 ]". A peer that is not in the table has the number "?".
  std::string getCmdDependencyStr(const rtCmdIndexTable& table) const;

 private:
  struct Link {
    Role role;
    std::shared_ptr<rtSemaphore> semaphore;

    bool operator==(const Link&) const = default;
  };

  cl_int keep(Link link);
  cl_int addReadyIds(Role role, const char* signature, cl_uint count, const cl_uint* ready, const cl_uint* ids);
  cl_int snapshot(const Link& link, rtSemaphorePartners& partners);
  void logSnapshot(const rtVidInfo& record, const rtSemaphore& semaphore, const rtBatchCmd* peer) const;

  rtBatchCmd& mCommand;

  // The command lock, under which no other is taken. It exists because a command of another batch may add a link.
  std::mutex mMutex;
  bool mClosed = false;      // guarded by mMutex
  std::vector<Link> mLinks;  // guarded by mMutex, and constant once closed

  rtHseProperty mHseProperty;  // guarded by the batch mutex
};
