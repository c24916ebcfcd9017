// What the flags of clCreateBuffer and clCreateSubBuffer mean.
#pragma once

#include "core/object_base.h"

// A buffer's access rights; they combine with |.
enum _PermissionMode : rt_uint {
  kNoPermission = 0,
  kHostWrite = 1 << 0,
  kHostRead = 1 << 1,
  kDeviceWrite = 1 << 2,
  kDeviceRead = 1 << 3,
};

constexpr _PermissionMode operator|(_PermissionMode a, _PermissionMode b) {
  return static_cast<_PermissionMode>(static_cast<rt_uint>(a) | b);
}

// What a buffer keeps of its flags for its whole life.
struct rtMemTraits {
  rt_object_type type = HDL_MEM;
  cl_mem_flags flags = 0;       // as given
  cl_mem_flags properties = 0;  // the host-pointer, import, batch, address and sharing flags, and those of the parent
  rt_uint alignment = 0;
  _PermissionMode permission = kNoPermission;
};

// Works out the traits of a top-level buffer, or of a sub-buffer at `origin` in `parent`. A refusal is logged, and
// leaves `traits` meaningless.
cl_int setupMemProperty(cl_mem_flags flags, rtMemTraits& traits);
cl_int setupMemProperty(cl_mem_flags flags, const rtMemTraits& parent, rt_uint origin, rtMemTraits& traits);

// The flags that a sub-buffer reports: its own, and those of its parent that it does not override.
cl_mem_flags inheritMemFlags(cl_mem_flags own, cl_mem_flags parent);

// The name of one flag, or "CL_MEM_UNKNOWN_FLAG".
const char* clMemFlagToString(cl_mem_flags flag);
