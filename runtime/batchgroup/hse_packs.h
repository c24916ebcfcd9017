#pragma once

#include <mutex>
#include <vector>

#include "batchgroup/batch_instance.h"

// The semaphore steps of a group's finalisation, to be called in their order with the group lock held.
//
// A pack is a set of batches that semaphores tie together. Its local key is the sum of their instance keys. The first
// group that holds all of a pack settles its key and its ids for good; later groups only check that it is whole.
//
// Groups on different threads may share a batch, so the object holds the process's pairing lock for its life. A group
// without semaphores takes no such lock and allocates nothing.
class rtHsePacks {
 public:
  explicit rtHsePacks(const rtBatchInstances& instances);

  // Lists what each command waits for, when information is logged.
  void printCmdHseDependency() const;

  // CL_INVALID_BATCH_GROUP_OBJECT_QBX unless the group holds each batch of its packs once, and none of them waits for
  // another of its pack.
  cl_int setHSELocalKeyAndCheckDependency();

  // Gives the semaphores their ids, and has the commands write them into the engine's records. When there are too many
  // semaphores, or one has lost an end, it fails with CL_INVALID_BATCH_GROUP_OBJECT_QBX before any id is given.
  cl_int pairHseVidAndWriteBack();

 private:
  void setLocalKeys() const;
  cl_int writeBackHseInfo() const;

  const rtBatchInstances& mInstances;
  std::unique_lock<std::mutex> mPairingLock;  // owned when an instance has semaphores
  std::vector<rtBatch*> mUnsettled;           // in the order of their instances
};
