// Tells an outside debugger where kernels lie, through two optional libraries that are opened when first needed. A
// call whose library or symbol is missing logs that and does nothing. Any thread may call.
#pragma once

#include "core/types.h"

// The libraries' own types.
struct ZVECDbgList;
struct ZVECELF;

struct ZVECELFBin {
  const rt_uchar* data;
  rt_size size;
};

struct ZVECDbgID {
  rt_ushort kind;
  rt_ushort graphId;
  rt_ushort kernelId;
  rt_ushort reserved;
};

// Null without the library.
ZVECDbgList* zvecDbgAlloc();
void zvecDbgFree(ZVECDbgList* list);

// Enters a kernel's ELF image with the device addresses of its code and its constants. CL_INVALID_VALUE on failure.
rt_int zvAddKernelInfoToDbgList(const rt_uchar* elf, rt_size elfSize, ZVECDbgList* list, rt_ushort graphId,
                                rt_uint kernelId, rt_uint textAddress, rt_uint rodataAddress);

// Each closes its library, unless `keep` is set or a call into it is in progress. The next call opens it again.
void zvUnloadDbg(bool keep);
void zvUnloadELF(bool keep);
