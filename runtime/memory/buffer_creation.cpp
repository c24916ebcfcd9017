// clCreateBuffer and clCreateSubBuffer.
#include "core/context.h"
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/dram_buffer.h"
#include "memory/mem_manager.h"
#include "memory/on_chip_buffer.h"
#include "zvec_common/scope_exit.h"

namespace {

constexpr auto kBufferSignature =
    "static cl_mem rtBufferBase::create(cl_context, cl_mem_flags, size_t, void *, cl_int &, const char *)";
constexpr auto kSubBufferSignature =
    "static cl_mem rtBufferBase::create(cl_mem, cl_mem_flags, cl_buffer_create_type, const void *, cl_int &, "
    "const char *)";

// Only a null name draws an automatic one from the context. This runs before the flags are
// checked, so the warning can appear for a creation that then fails.
std::string chooseName(rtContext& context, const char* name) {
  if (name != nullptr) return name;
  std::string automatic = context.getAutoMemName();
  RT_WARNING("create buffer with auto naming(%s). it is better to name the buffer by user!!\n", automatic.c_str());
  return automatic;
}

// Fills in what both forms of create share; origin, size, parent and traits are left for the
// caller.
rtBufferBase::Description describe(const std::shared_ptr<rtContext>& context, const char* name) {
  rtBufferBase::Description description;
  description.name = chooseName(*context, name);
  description.context = context;
  description.memManager = context->memManager();
  return description;
}

cl_int checkSize(size_t size) {
  if (size <= rtMemManager::kMaxAllocSize) return CL_SUCCESS;
  return refuse(CL_INVALID_BUFFER_SIZE, "%s: Buffer size %zu is too large.\n", kBufferSignature, size);
}

// The null check must come before the region is read. Nesting stops at one level, which is why
// other code can take a buffer's parent as the top-level buffer.
cl_int checkRegion(const rtBufferBase& parent, cl_buffer_create_type type, const cl_buffer_region* region) {
  if (parent.parent()) {
    return refuse(CL_INVALID_MEM_OBJECT, "%s: Create sub-buffer with sub-buffer object!!\n", kSubBufferSignature);
  }
  if (type != CL_BUFFER_CREATE_TYPE_REGION || region == nullptr) {
    return refuse(CL_INVALID_VALUE, "%s: Invalid buffer_create_type or buffer_create_info. \n", kSubBufferSignature);
  }
  // Origin and size are compared as size_t, before create narrows them to 32 bits; the parent's
  // own size is 32-bit, so a region inside it survives the cast.
  if (!rangeFits(region->origin, region->size, parent.size())) {
    return refuse(CL_INVALID_VALUE, "%s: The specified region of sub-buffer is out of bounds. \n", kSubBufferSignature);
  }
  if (region->size == 0) return refuse(CL_INVALID_BUFFER_SIZE, "%s: Buffer size cannot be 0. \n", kSubBufferSignature);
  return CL_SUCCESS;
}

// Picks the class from the type that setupMemProperty chose, so the traits must be filled in
// first. Both TCM types take the default branch.
std::shared_ptr<rtBufferBase> construct(rtBufferBase::Description description) {
  switch (description.traits.type) {
    case HDL_MEM: return std::make_shared<rtDRAMBuffer>(std::move(description));
    case HDL_LOMRANGE: return std::make_shared<rtL1Buffer>(std::move(description));
    default: return std::make_shared<rtTCMBuffer>(std::move(description));
  }
}

// An on-chip buffer ignores the pointer.
cl_int takeHostPtr(rtBufferBase& buffer, void* hostPtr) {
  if (!buffer.isDRAM()) return CL_SUCCESS;
  // The cast holds because construct makes an rtDRAMBuffer for HDL_MEM.
  auto& dram = static_cast<rtDRAMBuffer&>(buffer);
  // Flags and pointer must agree: an import, a copy or a used host pointer needs one, and a buffer
  // with none of these flags, CL_MEM_ALLOC_HOST_PTR alone included, must not get one.
  const bool wanted = dram.isFdUsed() || dram.isHostCopyUsed() || dram.isHostPtrUsed();
  if (wanted && !hostPtr) return refuse(CL_INVALID_HOST_PTR, "%s: Host pointer cannot be NULL!!\n", kBufferSignature);
  if (!wanted && hostPtr) return refuse(CL_INVALID_HOST_PTR, "%s: Host pointer should be NULL!!\n", kBufferSignature);
  if (wanted) dram.adoptHostPtr(hostPtr);
  return CL_SUCCESS;
}

// Gives the buffer its name in the context and its handle, or neither.
cl_mem publish(const std::shared_ptr<rtBufferBase>& buffer, cl_int& err) {
  rtContext& context = *buffer->context();
  // The name comes first: when the context refuses it, there is no handle to undo.
  if (const cl_int code = context.addMemObject(buffer->name(), buffer->apiValue())) return failCreation(err, code);
  // Covers both a null result and an exception from allocateHdl; only a handle that was really
  // given keeps the name.
  zvec_common::ScopeExit withdrawName([&] { context.removeMemObject(buffer->name()); });
  const cl_mem value = rtBufferBase::allocateHdl(buffer, err);
  if (value != nullptr) withdrawName.dismiss();
  return value;
}

}  // namespace

cl_mem rtBufferBase::create(cl_context contextValue, cl_mem_flags flags, size_t size, void* hostPtr, cl_int& err,
                            const char* name) {
  const auto context = rtContext::get(contextValue);
  if (!context) return failCreation(err, CL_INVALID_CONTEXT);
  Description description = describe(context, name);
  if (const cl_int code = setupMemProperty(flags, description.traits)) return failCreation(err, code);
  if (const cl_int code = checkSize(size)) return failCreation(err, code);
  // Narrowed only after checkSize has bounded it.
  description.size = static_cast<rt_uint>(size);

  const auto buffer = construct(std::move(description));
  // The buffer is not published yet, so an error code, or an exception for a bad file descriptor,
  // just destroys it.
  if (const cl_int code = takeHostPtr(*buffer, hostPtr)) return failCreation(err, code);
  return publish(buffer, err);
}

cl_mem rtBufferBase::create(cl_mem parentValue, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                            cl_int& err, const char* name) {
  const auto parent = get(parentValue);
  if (!parent) {
    return failCreation(err, refuse(CL_INVALID_MEM_OBJECT, "%s: Invalid parent buffer!!\n", kSubBufferSignature));
  }
  Description description = describe(parent->context(), name);
  const auto* region = static_cast<const cl_buffer_region*>(info);
  if (const cl_int code = checkRegion(*parent, type, region)) return failCreation(err, code);
  description.parent = parent;
  description.origin = static_cast<rt_uint>(region->origin);
  description.size = static_cast<rt_uint>(region->size);

  // The origin must be set by now, because the alignment check divides it by the alignment that
  // the flags give.
  if (const cl_int code = setupMemProperty(flags, parent->mTraits, description.origin, description.traits)) {
    return failCreation(err, code);
  }
  return publish(construct(std::move(description)), err);
}
