// The commands that a worker carries out on the CPU. Each enqueue checks its arguments on the caller's thread, and a
// refused call changes nothing. A command keeps its buffer alive, but only the address of the caller's memory.
#pragma once

#include "memory/buffer_base.h"
#include "queue/command.h"
#include "queue/command_queue.h"

class rtBufferCmd : public rtCommand {
 protected:
  // What an enqueue names by API values.
  struct Target {
    Target(cl_command_queue queueValue, cl_mem bufferValue)
        : queue(rtCommandQueue::get(queueValue)), buffer(rtBufferBase::get(bufferValue)) {}

    // Each gives the code of a refusal. checkHandles comes first.
    cl_int checkHandles() const;
    cl_int checkContext() const;
    cl_int checkHostAccess(_PermissionMode access) const;
    // The handles, the range, the context and the access, in this order.
    cl_int checkRange(rt_size offset, rt_size size, bool hasHostMemory, _PermissionMode access) const;

    std::shared_ptr<rtCommandQueue> queue;
    std::shared_ptr<rtBufferBase> buffer;
  };

  rtBufferCmd(const Target& target, cl_command_type type, const char* name)
      : rtCommand(target.queue, type, name), mBuffer(target.buffer) {}

  const std::shared_ptr<rtBufferBase>& buffer() const { return mBuffer; }

 private:
  const std::shared_ptr<rtBufferBase> mBuffer;
};

class rtReadBufferCmd final : public rtBufferCmd {
 public:
  static cl_int enqueue(cl_command_queue queue, cl_mem buffer, size_t offset, size_t size, void* ptr,
                        const rtEnqueueArgs& args);

  rtReadBufferCmd(const Target& target, rt_size offset, rt_size size, void* ptr)
      : rtBufferCmd(target, CL_COMMAND_READ_BUFFER, "Read buffer"), mOffset(offset), mSize(size), mPtr(ptr) {}

 private:
  void execute() override;

  const rt_size mOffset;
  const rt_size mSize;
  void* const mPtr;
};

class rtWriteBufferCmd final : public rtBufferCmd {
 public:
  static cl_int enqueue(cl_command_queue queue, cl_mem buffer, size_t offset, size_t size, const void* ptr,
                        const rtEnqueueArgs& args);

  rtWriteBufferCmd(const Target& target, rt_size offset, rt_size size, const void* ptr)
      : rtBufferCmd(target, CL_COMMAND_WRITE_BUFFER, "Write buffer"), mOffset(offset), mSize(size), mPtr(ptr) {}

 private:
  void execute() override;

  const rt_size mOffset;
  const rt_size mSize;
  const void* const mPtr;
};

// The mapped address is settled by the enqueue; the two commands only move the buffer's map count.

class rtMapBufferCmd final : public rtBufferCmd {
 public:
  static void* enqueue(cl_command_queue queue, cl_mem buffer, cl_map_flags flags, size_t offset, size_t size,
                       const rtEnqueueArgs& args, cl_int& err);

  explicit rtMapBufferCmd(const Target& target) : rtBufferCmd(target, CL_COMMAND_MAP_BUFFER, "Map buffer") {}

 private:
  void execute() override { buffer()->map(); }
};

class rtUnmapMemobjCmd final : public rtBufferCmd {
 public:
  static cl_int enqueue(cl_command_queue queue, cl_mem buffer, void* mapped, const rtEnqueueArgs& args);

  explicit rtUnmapMemobjCmd(const Target& target) : rtBufferCmd(target, CL_COMMAND_UNMAP_MEM_OBJECT, "Unmap memobj") {}

 private:
  void execute() override { buffer()->unmap(); }
};

// These push a plain rtCommand, which does no work. Without a wait list it waits for all that its queue holds.

struct rtMarkerCmd {
  static cl_int enqueue(cl_command_queue queue, const rtEnqueueArgs& args);
};

struct rtBarrierCmd {
  static cl_int enqueue(cl_command_queue queue, const rtEnqueueArgs& args);
};
