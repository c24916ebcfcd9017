/*
 * Exports creation and release of QBX semaphores by forwarding to rtSemaphore, with creation
 * reporting its error through errcodeRet and release returning its status.
 */
#include "api/api_entry.h"
#include "batch/semaphore.h"

cl_semaphore_qbx clCreateSemaphoreQBX(cl_context context, const cl_uint* vid, cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{"clCreateSemaphoreQBX", " %s(%p, %p, %p)\n",
                            "cl_semaphore_qbx clCreateSemaphoreQBX(cl_context, const cl_uint *, cl_int *)"};
  // vid is a pointer and is passed on unread, so the log shows an address, not the value behind
  // it.
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtSemaphore::create(context, vid, err); }, context, vid, errcodeRet);
}

cl_int clReleaseSemaphoreQBX(cl_semaphore_qbx semaphore) {
  constexpr ApiEntry kEntry{"clReleaseSemaphoreQBX", " %s(%p)\n", "cl_int clReleaseSemaphoreQBX(cl_semaphore_qbx)"};
  return kEntry.call([&] { return rtSemaphore::release(semaphore); }, semaphore);
}
