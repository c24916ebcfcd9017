#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/api_object.h"
#include "core/query.h"
#include "memory/mem_flags.h"
#include "zvec_sys/memory.h"

class rtBatch;
class rtContext;
class rtMemManager;

using PFN_MEMOBJ_DESTORY_NOTIFY = void(CL_CALLBACK*)(cl_mem buffer, void* userData);

// The object behind a cl_mem: a buffer in DRAM, L1 or TCM, or a window of one. It keeps its context and its parent
// alive. Thread-safe; a sub-buffer's lock is taken before its parent's.
//
// An operation that a kind of buffer does not have throws CL_INVALID_SCHEDULER_QBX.
class rtBufferBase : public rtApiObject<rtBufferBase, cl_mem, CL_INVALID_MEM_OBJECT> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_MEM, HDL_LOMRANGE, HDL_TCMRANGE, HDL_BINARY_TCMRANGE};

  // What is fixed when a buffer is made.
  struct Description {
    std::string name;
    std::shared_ptr<rtContext> context;  // null for the run-time's own buffers
    std::shared_ptr<rtMemManager> memManager;
    std::shared_ptr<rtBufferBase> parent;  // null for a top-level buffer
    rt_uint origin = 0;
    rt_uint size = 0;
    rtMemTraits traits;
  };

  // A null `name` asks for an automatic one.
  static cl_mem create(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int& err,
                       const char* name);
  static cl_mem create(cl_mem parent, cl_mem_flags flags, cl_buffer_create_type type, const void* info, cl_int& err,
                       const char* name);

  // Posts the destructor callbacks, newest first.
  ~rtBufferBase() override;

  cl_int getInfo(cl_mem_info param, QueryReply reply) const;
  cl_int setDestructorCallback(PFN_MEMOBJ_DESTORY_NOTIFY notify, void* userData);
  // Frees the name for another buffer.
  void onUserDetach() override;

  // These never change, and need no lock.
  const std::shared_ptr<rtContext>& context() const { return mContext; }
  const std::shared_ptr<rtBufferBase>& parent() const { return mParent; }
  rt_uint origin() const { return mOrigin; }
  rt_size size() const { return mSize; }
  rt_uint alignment() const { return mTraits.alignment; }
  bool isDRAM() const { return objectType() == HDL_MEM; }
  bool isL1() const { return objectType() == HDL_LOMRANGE; }
  bool isTCM() const { return objectType() == HDL_TCMRANGE || objectType() == HDL_BINARY_TCMRANGE; }
  // Whether the buffer or its parent was created with one of `flags`; see rtMemTraits::properties.
  bool hasProperty(cl_mem_flags flags) const { return (mTraits.properties & flags) != 0; }
  bool isHostPtrUsed() const { return hasProperty(CL_MEM_USE_HOST_PTR); }
  // Whether it has every right in `wanted`.
  bool checkPermission(_PermissionMode wanted) const { return (mTraits.permission & wanted) == wanted; }
  // Unique among live buffers.
  rt_uint64 getBufferID() const;

  // The memory as `batch` sees it. A DRAM buffer ignores the batch and obtains its memory on first use, which may throw
  // CL_OUT_OF_RESOURCES. An on-chip buffer throws std::out_of_range unless it is bound for the batch.
  virtual ZvecMem getDeviceMem(const rtBatch* batch) = 0;
  rt_uint64 getPA(const rtBatch* batch) { return getDeviceMem(batch)->getPA(); }
  virtual bool isHighAddr() { return false; }

  // On-chip buffers: binds the buffer to `address` for one batch, which is only a key and must detach before it goes.
  // A sub-buffer ignores the address, and is bound after its parent. Detaching what is not bound does nothing.
  virtual void prepareMem(const rtBatch* batch, rt_uint64 address);
  virtual void detachMem(const rtBatch*) {}
  // TCM buffers.
  virtual bool isSharedByBatch() const;

  // DRAM buffers: the host's side.
  virtual void* getVA(const rtBatch* batch = nullptr);
  virtual void* getHostPtr() const;
  virtual void* map();
  virtual void unmap();
  virtual cl_uint getMapCount() const;
  virtual void flush();
  virtual void invalidate();
  // Copy the whole top-level buffer to and from its host pointer, if it uses one. See rtHostPtrLock.
  virtual void syncToHost();
  virtual void syncFromHost();

 protected:
  explicit rtBufferBase(Description description);

  const rtMemManager& memManager() const { return *mMemManager; }

 private:
  friend class rtHostPtrLock;

  struct DestructorCallback {
    PFN_MEMOBJ_DESTORY_NOTIFY notify;
    void* userData;
  };

  const std::shared_ptr<rtContext> mContext;
  const std::shared_ptr<rtMemManager> mMemManager;
  const std::shared_ptr<rtBufferBase> mParent;
  const rt_uint mOrigin;
  const rt_uint mSize;
  const rtMemTraits mTraits;

  std::vector<DestructorCallback> mDestructorCallbacks;  // guarded by mMutex
  std::mutex mHostPtrMutex;                              // of a top-level buffer; taken before any buffer's mMutex
};

// A buffer over a host pointer is synchronised whole, so two host copies would erase each other's bytes even in
// disjoint regions. Hold this from syncFromHost until after syncToHost. For any other buffer it locks nothing.
class rtHostPtrLock {
 public:
  explicit rtHostPtrLock(rtBufferBase& buffer) : rtHostPtrLock(buffer, buffer) {}
  // The two may be the same buffer, or share a parent.
  rtHostPtrLock(rtBufferBase& first, rtBufferBase& second);

 private:
  static std::mutex* mutexOf(rtBufferBase& buffer);

  std::unique_lock<std::mutex> mLower;
  std::unique_lock<std::mutex> mHigher;
};
