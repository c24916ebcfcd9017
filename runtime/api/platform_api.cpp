/*
 * Exports the platform functions of the OpenCL interface, along with two QBX ones, as thin
 * wrappers. Apart from the empty clVersionQBX, each one describes itself in a constexpr ApiEntry
 * and runs the matching rtPlatform function as a lambda through kEntry.call, which also receives
 * the arguments for the log.
 */
#include "api/api_entry.h"
#include "core/platform.h"

cl_int clGetPlatformIDs(cl_uint numEntries, cl_platform_id* platforms, cl_uint* numPlatforms) {
  // The format holds one conversion more than there are arguments, since the entry fills the
  // leading %s itself.
  constexpr ApiEntry kEntry{"clGetPlatformIDs", " %s(%u, %p, %p)\n",
                            "cl_int clGetPlatformIDs(cl_uint, cl_platform_id *, cl_uint *)"};
  return kEntry.call([&] { return rtPlatform::getIDs(numEntries, platforms, numPlatforms); }, numEntries, platforms,
                     numPlatforms);
}

cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetPlatformInfo", " %s(%p, %d, %zu, %p, %p)\n",
                            "cl_int clGetPlatformInfo(cl_platform_id, cl_platform_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return rtPlatform::with(platform, &rtPlatform::getInfo, param, QueryReply{size, value, sizeRet});
      },
      platform, param, size, value, sizeRet);
}

cl_int clUnloadPlatformCompiler(cl_platform_id platform) {
  constexpr ApiEntry kEntry{"clUnloadPlatformCompiler", " %s(%p)\n", "cl_int clUnloadPlatformCompiler(cl_platform_id)"};
  return kEntry.call([&] { return rtPlatform::unloadCLCompiler(); }, platform);
}

cl_int clCheckLibQBX() {
  constexpr ApiEntry kEntry{"clCheckLibQBX", " %s\n", "cl_int clCheckLibQBX()"};
  return kEntry.call([&] { return rtPlatform::checkLib(); });
}

void clVersionQBX() {}
