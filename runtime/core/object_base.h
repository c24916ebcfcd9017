#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/types.h"

enum _hdl_obj_type : rt_uint {
  HDL_NONE = 0,  // an object that the application never sees
  HDL_CONTEXT = 1,
  HDL_DEVICE = 2,
  HDL_CMDQ = 3,
  HDL_EVENT = 4,  // every kind of event
  HDL_PROGRAM = 5,
  HDL_KERNEL = 6,
  HDL_MEM = 7,  // a DRAM buffer
  HDL_SAMPLER = 8,
  HDL_BATCH = 9,     // a recorded batch
  HDL_PATTERN = 10,  // a batch from a binary
  HDL_BATCH_GROUP = 11,
  HDL_LOMRANGE = 12,  // an L1 buffer
  HDL_ACCELERATOR = 13,
  HDL_PARAM_MAP = 14,
  HDL_KNL_ARG_TBL = 15,
  HDL_KNL_INPUT_TBL = 16,
  HDL_VMC_TBL = 17,
  HDL_STREAM_CNL_TBL = 18,
  HDL_TCMRANGE = 19,         // a TCM buffer
  HDL_BINARY_TCMRANGE = 20,  // a TCM buffer for a batch from a binary
  HDL_SEMAPHORE = 21,
  HDL_PLATFORM = 22,
};
using rt_object_type = _hdl_obj_type;

using rt_handle = rt_uint64;
inline constexpr rt_handle kInvalidHandle = 0xdeadbeef;

// What the handle table knows of an object. Classes with an API value derive from rtApiObject, not from this.
class rtObjectBase {
 public:
  rtObjectBase(const rtObjectBase&) = delete;
  rtObjectBase& operator=(const rtObjectBase&) = delete;
  virtual ~rtObjectBase() = default;

  rt_object_type objectType() const { return mObjectType; }
  const std::string& name() const { return mName; }

  // The number that stands for the object in log lines; kInvalidHandle until it is entered in the table.
  rt_handle handle() const { return mHandle; }
  // The API value: the address of the handle field.
  const void* handleAddress() const { return &mHandle; }

  // Called on the releasing thread, with no lock held, when the application's last reference goes.
  virtual void onUserDetach() {}

  // The file descriptor whose memory the object has imported. Leaking such an object is reported to the system.
  virtual std::optional<int> getFd() const { return std::nullopt; }

 protected:
  explicit rtObjectBase(rt_object_type type, std::string name = {}) : mObjectType(type), mName(std::move(name)) {}

  // The object lock; each class says which of its fields it guards.
  mutable std::mutex mMutex;

 private:
  friend class rtHandle;

  const rt_object_type mObjectType;
  const std::string mName;
  rt_handle mHandle = kInvalidHandle;
};
