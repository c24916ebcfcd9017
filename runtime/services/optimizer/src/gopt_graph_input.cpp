// The operations of the Scheduler that record a graph.
#include <algorithm>
#include <span>
#include <utility>

#include "services/optimizer/src/gopt_log.h"
#include "services/optimizer/src/gopt_schedule.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/optimizer/src/gopt_schedule";
constexpr auto kNoSize = "invalid buffer size = 0!";
constexpr auto kBadType = "invalid buffer type!";
constexpr auto kUnknownKernel = "invalid kernel object!";

// Null for a type that does not exist.
std::vector<KArgMem>* argumentList(Kernel& kernel, MemType type) {
  // Local arguments go to a list of their own, because no named buffer stands behind them. A value
  // outside the enumeration matches no case and falls through to the null below.
  switch (type) {
    case MemType::kGlobal: return &kernel.sMem.global;
    case MemType::kFastGlobal: return &kernel.sMem.fastGlobal;
    case MemType::kConstant: return &kernel.sMem.constant;
    case MemType::kLocal: return &kernel.nsMem;
  }
  return nullptr;
}

// Room for the arguments of one kind that most kernels have, so that the list seldom grows.
constexpr size_t kUsualArgumentCount = 4;

// The record of the argument named `argName`, a new one when the list has none yet.
KArgMem& argumentRecord(std::vector<KArgMem>& list, const std::string& argName) {
  // The reference returned from here holds only until the list grows, since growth moves the
  // records. Callers fill it in at once.
  const auto known =
      std::find_if(list.begin(), list.end(), [&](const KArgMem& other) { return other.argName == argName; });
  if (known != list.end()) return *known;
  if (list.empty()) list.reserve(kUsualArgumentCount);
  return list.emplace_back(KArgMem{.argName = argName});
}

// Checks and copies one dimension at a time, so `range` may be half filled after a failure and
// must then be dropped. A workDim of 0 passes and copies nothing.
ErrorCode readWorkRange(uint32_t workDim, const size_t* offsets, const size_t* globalSizes, const size_t* localSizes,
                        WorkRange& range) {
  constexpr auto kOperation = "addNdr";
  if (workDim > kMaxWorkDim) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid work_dim = ", workDim, "!");
  range.workDim = workDim;
  for (uint32_t d = 0; d < workDim; ++d) {
    if (globalSizes[d] == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid global_work_size[", d, "] = 0!");
    // Has to come before the remainder below, which would otherwise divide by zero.
    if (localSizes[d] == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid local_work_size[", d, "] = 0!");
    if (globalSizes[d] % localSizes[d] != 0) {
      return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid global_work_size[", d, "] and local_work_size[", d,
                       "]!");
    }
    range.offsets[d] = offsets[d];
    range.globalSizes[d] = globalSizes[d];
    range.localSizes[d] = localSizes[d];
    // Exact, because the remainder was 0: a global size of 1024 with a local size of 64 gives 16
    // groups, while 1000 with 64 has been refused.
    range.groupCounts[d] = globalSizes[d] / localSizes[d];
  }
  return GOPT_SUCCESS;
}

}  // namespace

// Comes before any system buffer: addSystemBuffer() checks against the size stored here, and
// resetting the allocator forgets the ranges it already holds.
void Scheduler::setupInfo(const ZVEC2Info& info) {
  mInfo = info;
  mL1Alloc.setupInfo(info.usableL1Size);
}

const MemBuffer* Scheduler::findBuffer(const std::string& name) const {
  const auto found = mBuffers.find(name);
  return found == mBuffers.end() ? nullptr : &found->second;
}

ErrorCode Scheduler::insertBuffer(const char* operation, const std::string& name, MemBuffer buffer) {
  buffer.name = name;
  // The id is the number of buffers recorded so far, so the first gets 0. A refused name uses up
  // no id, because the map does not grow.
  buffer.id = mBuffers.size();
  if (!mBuffers.try_emplace(name, std::move(buffer)).second) {
    return GOPT_FAIL(GOPT_ADD_BUFFER_FAIL, operation, name, " has already inserted!");
  }
  return GOPT_SUCCESS;
}

// Only records the request. No memory is placed here and `address` is not set, unlike in
// addSystemBuffer(), which claims its range at once.
ErrorCode Scheduler::addMemBuffer(const std::string& name, BufferType type, uint64_t size, uint64_t align,
                                  const std::string& parentName, uint64_t offset, bool readable, bool writable,
                                  uint64_t bufferId) {
  constexpr auto kOperation = "addMemBuffer";
  if (size == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, kNoSize);
  // This counts on kL1Sub being the last of the types, so a new type must go before it or change
  // this check.
  if (type > BufferType::kL1Sub) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, kBadType);
  return insertBuffer(kOperation, name,
                      {.type = type,
                       .size = size,
                       .align = align,
                       .parentName = parentName,
                       .offset = offset,
                       .readable = readable,
                       .writable = writable,
                       .bufferId = bufferId,
                       .isSub = type == BufferType::kTcmSub || type == BufferType::kL1Sub});
}

ErrorCode Scheduler::addSystemBuffer(uint32_t address, const std::string& name, BufferType type, uint64_t size,
                                     bool readable, bool writable, uint64_t bufferId) {
  constexpr auto kOperation = "addSystemBuffer";
  if (size == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, kNoSize);
  if (type != BufferType::kL1) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, kBadType);
  // The limit is the usable size and not the whole of L1, so when a plan may use only half of a 1
  // MiB L1, the limit is 512 KiB.
  if (!rangeFits(address, size, mInfo.usableL1Size)) {
    return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid buffer address and size!");
  }
  // The record comes first, so that a name already in use fails here and the allocator is left
  // untouched.
  const ErrorCode inserted = insertBuffer(kOperation, name,
                                          {.type = type,
                                           .size = size,
                                           .readable = readable,
                                           .writable = writable,
                                           .bufferId = bufferId,
                                           .address = address,
                                           .fixed = true});
  // The allocator refuses nothing that has passed the checks above.
  return inserted == GOPT_SUCCESS ? mL1Alloc.addSystemBuffer(name, size, address) : inserted;
}

ErrorCode Scheduler::createKernel(cl_kernel kernel, const std::string& name, uint32_t variant,
                                  const rtHash& constPoolHash) {
  // Creating the same kernel object again is allowed and finds the first record. Its variant and
  // pool hash stay as they were, and only the name is compared.
  const auto [entry, isNew] = mKernels.try_emplace(kernel);
  Kernel& record = entry->second;
  if (isNew) {
    record.name = name;
    record.variant = variant;
    record.constPoolHash = constPoolHash;
  }
  if (record.name != name) {
    return GOPT_FAIL(GOPT_INVALID_VALUE, "createKernel", "the function name doesn't match the kernel object!");
  }
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::setKernelMemSize(cl_kernel kernel, const KernelMemSize& sizes) {
  constexpr auto kOperation = "setKernelMemSize";
  const auto entry = mKernels.find(kernel);
  if (entry == mKernels.end()) return GOPT_FAIL(GOPT_INVALID_KERNEL, kOperation, kUnknownKernel);
  if (sizes.programSize == 0) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid kernel program size = 0!");
  if (sizes.localMemPreloadSize > sizes.localMemSize) {
    return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid local memory preload size!");
  }
  Kernel& record = entry->second;
  // Assigns just the KernelMemSize part of the record, so the name, the variant and the arguments
  // bound so far survive. Assigning a whole new Kernel would lose them.
  static_cast<KernelMemSize&>(record) = sizes;
  // The preload starts out covering the whole argument table.
  record.argTablePreloadSize = sizes.argTableSize;
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::setKernelArg(cl_kernel kernel, const std::string& argName, MemType type, uint64_t size,
                                  const std::string& bufferName) {
  constexpr auto kOperation = "setKernelArg";
  const auto entry = mKernels.find(kernel);
  if (entry == mKernels.end()) return GOPT_FAIL(GOPT_INVALID_KERNEL, kOperation, kUnknownKernel);
  // A local argument names no buffer to check, so its size is taken as given. For the other types
  // the size must be that of the whole buffer: binding 2048 bytes of a 4096-byte buffer fails.
  if (type != MemType::kLocal) {
    const MemBuffer* buffer = findBuffer(bufferName);
    if (buffer == nullptr) return GOPT_FAIL(GOPT_INVALID_BUFFER, kOperation, "invalid input buffer name!");
    if (buffer->size != size) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "inconsistent buffer size!");
  }
  std::vector<KArgMem>* list = argumentList(entry->second, type);
  // The last check before anything is written, so a failed call leaves the earlier binding in
  // place.
  if (list == nullptr) return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid buffer memory type!");
  // A later binding of an argument replaces the earlier one whole.
  KArgMem& binding = argumentRecord(*list, argName);
  binding.size = size;
  binding.address = 0;
  binding.bufferName = bufferName;
  return GOPT_SUCCESS;
}

// Translates events into the commands that signal them. append() enters an event together with its
// command, so a command can wait only for commands recorded before it, and the graph cannot
// contain a cycle. Waiting for its own event fails as well, because that is not entered yet.
ErrorCode Scheduler::checkEvents(size_t numEvents, const EventKey* events, Dependencies& dependencies) const {
  constexpr auto kOperation = "checkEvents";
  // A null list is fine when the count is 0, as the span below is then empty.
  if (numEvents != 0 && events == nullptr) return GOPT_FAIL(GOPT_INVALID_EVENT, kOperation, "invalid event list!");
  dependencies.reserve(numEvents);
  for (const EventKey event : std::span(events, numEvents)) {
    const auto entry = mEvents.find(event);
    if (entry == mEvents.end()) return GOPT_FAIL(GOPT_INVALID_EVENT, kOperation, "invalid event object!");
    // An event that is listed twice gives two entries.
    dependencies.push_back(entry->second);
  }
  return GOPT_SUCCESS;
}

// Must pass before append(), whose emplace would keep the old entry of a known event while the new
// command still joined the list.
ErrorCode Scheduler::checkNewEvent(const char* operation, EventKey event) const {
  if (!mEvents.contains(event)) return GOPT_SUCCESS;
  return GOPT_FAIL(GOPT_ENQUEUE_FAIL, operation, "event object has already been add to enqueue command!");
}

void Scheduler::append(EventKey event, std::unique_ptr<EnqueueCmd> cmd) {
  // The map holds a plain pointer to the command that the list owns. It stays valid when the list
  // grows, because only the owning pointers move and not the commands.
  mEvents.emplace(event, mCommands.emplace_back(std::move(cmd)).get());
}

ErrorCode Scheduler::addCopyBuffer(EventKey event, const std::string& name, std::vector<std::string> srcNames,
                                   std::vector<std::string> dstNames, const CmdInfo& info, size_t numWaitEvents,
                                   const EventKey* waitEvents) {
  constexpr auto kOperation = "addCopyBuffer";
  // All names and events are checked before append(), so a failure records no part of the command.
  for (const std::string& src : srcNames) {
    if (!findBuffer(src)) return GOPT_FAIL(GOPT_INVALID_BUFFER, kOperation, "invalid source buffer(", src, ")!");
  }
  for (const std::string& dst : dstNames) {
    if (!findBuffer(dst)) return GOPT_FAIL(GOPT_INVALID_BUFFER, kOperation, "invalid destination buffer(", dst, ")!");
  }
  Dependencies dependencies;
  GOPT_TRY(checkEvents(numWaitEvents, waitEvents, dependencies));
  if (const ErrorCode code = checkNewEvent(kOperation, event); code != GOPT_SUCCESS) return code;

  // The list's size before the command joins it serves as its index, which gives 0 to the first
  // command. Copies and launches share this count.
  append(event, std::make_unique<CopyBuffer>(mCommands.size(), name, std::move(srcNames), std::move(dstNames), info,
                                             std::move(dependencies)));
  return GOPT_SUCCESS;
}

ErrorCode Scheduler::addNdr(EventKey event, const std::string& name, cl_kernel kernel, uint32_t workDim,
                            const size_t* offsets, const size_t* globalSizes, const size_t* localSizes,
                            const CmdInfo& info, size_t numWaitEvents, const EventKey* waitEvents) {
  constexpr auto kOperation = "addNdr";
  WorkRange range;
  if (const ErrorCode code = readWorkRange(workDim, offsets, globalSizes, localSizes, range); code != GOPT_SUCCESS) {
    return code;
  }
  // A name needs at least one character before its first colon: "conv:3" passes, while ":3" and
  // "conv" are refused.
  if (const size_t colon = name.find(':'); colon == 0 || colon == std::string::npos) {
    return GOPT_FAIL(GOPT_INVALID_VALUE, kOperation, "invalid ndr name = ", name, "!");
  }
  Dependencies dependencies;
  GOPT_TRY(checkEvents(numWaitEvents, waitEvents, dependencies));
  // The kernel must have been created before its first launch is recorded.
  const auto entry = mKernels.find(kernel);
  if (entry == mKernels.end()) return GOPT_FAIL(GOPT_INVALID_KERNEL, kOperation, kUnknownKernel);
  if (const ErrorCode code = checkNewEvent(kOperation, event); code != GOPT_SUCCESS) return code;

  append(event, std::make_unique<NDR>(mCommands.size(), name, range, entry->second, info, std::move(dependencies)));
  return GOPT_SUCCESS;
}

}  // namespace gopt
