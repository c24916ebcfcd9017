/*
 * Checks the requests for buffer transfers, maps, markers and barriers and turns them into
 * commands. Each buffer request builds a Target from its handles, validates it, and gives the
 * queue a lambda that makes the command once the wait list has proved valid. Reads and writes
 * touch the data only in execute(), whereas a map works out its pointer during the enqueue.
 * Markers and barriers are plain rtCommand objects that differ in type, name and property.
 */
#include "queue/host_commands.h"

#include "core/helpers.h"
#include "memory/mem_manager.h"

namespace {

// Where the application sees the start of a mapped buffer. May allocate the buffer's memory.
rt_uchar* mappedBase(rtBufferBase& buffer) {
  return static_cast<rt_uchar*>(buffer.isHostPtrUsed() ? buffer.getHostPtr() : buffer.getVA());
}

// The end counts as inside, since that is what an empty map at the end returns.
bool liesInMapping(rtBufferBase& buffer, const void* pointer) {
  // The unsigned difference tests both ends at once. With a base of 0x1000 and a size of 0x100,
  // the pointer 0x1100 gives 0x100 and passes, while 0xFFF wraps round to a huge value and fails.
  return reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(mappedBase(buffer)) <= buffer.size();
}

_PermissionMode accessOf(cl_map_flags flags) {
  // Either write flag asks for host write access, and flags can combine to both permissions.
  return (flags & CL_MAP_READ ? kHostRead : kNoPermission) |
         (flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION) ? kHostWrite : kNoPermission);
}

cl_int enqueueEmptyCommand(cl_command_queue value, rtEnqueueArgs args, cl_command_type type, const char* name,
                           rtCommand::CommandProperty property) {
  const auto queue = rtCommandQueue::get(value);
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  // Without a wait list the command waits for everything that the queue holds; with one, it adds
  // no such wait of its own. `args` is a copy, so the caller's stays unchanged.
  args.afterAllEarlier = args.waitList == nullptr;
  return queue->enqueue(args, [&] { return std::make_shared<rtCommand>(queue, type, name, property); });
}

}  // namespace

cl_int rtBufferCmd::Target::checkHandles() const {
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  return buffer ? CL_SUCCESS : CL_INVALID_MEM_OBJECT;
}

cl_int rtBufferCmd::Target::checkContext() const {
  return queue->context() == buffer->context() ? CL_SUCCESS : CL_INVALID_CONTEXT;
}

cl_int rtBufferCmd::Target::checkHostAccess(_PermissionMode access) const {
  return buffer->checkPermission(access) && buffer->isDRAM() ? CL_SUCCESS : CL_INVALID_OPERATION;
}

cl_int rtBufferCmd::Target::checkRange(rt_size offset, rt_size size, bool hasHostMemory, _PermissionMode access) const {
  // The handles come first because the later checks dereference them. The order also decides which
  // error is reported: a bad range on a buffer of another context gives CL_INVALID_VALUE.
  if (const cl_int err = checkHandles()) return err;
  if (!hasHostMemory || !rangeFits(offset, size, buffer->size())) return CL_INVALID_VALUE;
  if (const cl_int err = checkContext()) return err;
  return checkHostAccess(access);
}

cl_int rtReadBufferCmd::enqueue(cl_command_queue queue, cl_mem buffer, size_t offset, size_t size, void* ptr,
                                const rtEnqueueArgs& args) {
  const Target target(queue, buffer);
  if (const cl_int err = target.checkRange(offset, size, ptr != nullptr, kHostRead)) return err;
  return target.queue->enqueue(args, [&] { return std::make_shared<rtReadBufferCmd>(target, offset, size, ptr); });
}

// The offset applies to the buffer, the source here, and the host side starts at 0. The host
// pointer is used only now, so after a non-blocking enqueue it must stay valid until the command
// has ended.
void rtReadBufferCmd::execute() { rtMemManager::CpuCopy(mPtr, buffer(), 0, mOffset, mSize); }

cl_int rtWriteBufferCmd::enqueue(cl_command_queue queue, cl_mem buffer, size_t offset, size_t size, const void* ptr,
                                 const rtEnqueueArgs& args) {
  const Target target(queue, buffer);
  if (const cl_int err = target.checkRange(offset, size, ptr != nullptr, kHostWrite)) return err;
  return target.queue->enqueue(args, [&] { return std::make_shared<rtWriteBufferCmd>(target, offset, size, ptr); });
}

void rtWriteBufferCmd::execute() {
  // The buffer is the destination here, so the offsets swap places compared with the read.
  rtMemManager::CpuCopy(buffer(), mPtr, mOffset, 0, mSize, /*flush=*/true, /*sync=*/true);
}

void* rtMapBufferCmd::enqueue(cl_command_queue queue, cl_mem buffer, cl_map_flags flags, size_t offset, size_t size,
                              const rtEnqueueArgs& args, cl_int& err) {
  const Target target(queue, buffer);
  // The caller supplies no host memory for a map, so that part of the check is passed as
  // fulfilled.
  if (const cl_int code = target.checkRange(offset, size, /*hasHostMemory=*/true, accessOf(flags))) {
    return failCreation(err, code);
  }
  void* mapped = nullptr;
  err = target.queue->enqueue(args, [&] {
    // Done inside the lambda so that a rejected wait list does not make the buffer allocate its
    // memory.
    mapped = mappedBase(*target.buffer) + offset;
    return std::make_shared<rtMapBufferCmd>(target);
  });
  // An enqueue can still fail after the lambda has set the pointer, for instance when no event
  // handle can be made.
  return err == CL_SUCCESS ? mapped : nullptr;
}

cl_int rtUnmapMemobjCmd::enqueue(cl_command_queue queue, cl_mem buffer, void* mapped, const rtEnqueueArgs& args) {
  const Target target(queue, buffer);
  if (const cl_int err = target.checkHandles()) return err;
  // Needs a valid buffer, hence the handle check before it.
  if (mapped == nullptr || !liesInMapping(*target.buffer, mapped)) return CL_INVALID_VALUE;
  if (const cl_int err = target.checkContext()) return err;
  return target.queue->enqueue(args, [&] { return std::make_shared<rtUnmapMemobjCmd>(target); });
}

cl_int rtMarkerCmd::enqueue(cl_command_queue queue, const rtEnqueueArgs& args) {
  return enqueueEmptyCommand(queue, args, CL_COMMAND_MARKER, "Marker", rtCommand::CommandProperty::kOrdinary);
}

cl_int rtBarrierCmd::enqueue(cl_command_queue queue, const rtEnqueueArgs& args) {
  // The property makes later pushes wait while this command is pending, which a marker does not
  // do.
  return enqueueEmptyCommand(queue, args, CL_COMMAND_BARRIER, "Barrier", rtCommand::CommandProperty::kBarrier);
}
