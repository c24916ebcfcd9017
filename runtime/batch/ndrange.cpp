#include "batch/ndrange.h"

#include <algorithm>

#include "core/logging.h"
#include "program/kernel_info.h"

namespace {

rt_size chooseLocalSize(rt_size globalSize) {
  rt_size size = std::min(globalSize, rtDevice::kMaxWorkGroupSize);
  while (size > 1 && globalSize % size != 0) size /= 2;
  return size;
}

// 0 where any size will do.
rt_int requiredLocalSize(const KernelInfoBase& kernel, cl_uint dimension) {
  if (kernel.kind() != KernelInfoBase::Kind::kKernelLanguage) return 0;
  return kernel.as<KernelInfoCL>().declaration().compileWorkGroupSize[dimension];
}

cl_int checkWorkGroupSizeValid(const rtWorkSizes& sizes, cl_uint i, const KernelInfoBase& kernel) {
  constexpr auto kSignature = "cl_int rtBatchNDRangeCmd::checkWorkGroupSizeValid(std::vector<size_t>, const size_t *)";
  const rt_size global = sizes.globalSize[i];
  const rt_size local = sizes.localSize[i];
  const rt_size maxGlobal = rtDevice::kMaxGlobalWorkSizes[i];
  const rt_int required = requiredLocalSize(kernel, i);

  if (global == 0) {
    return refuse(CL_INVALID_GLOBAL_WORK_SIZE, "%s: The globalWorkSize[%d] cannot be 0.\n", kSignature, i);
  }
  if (global > maxGlobal) {
    return refuse(CL_INVALID_GLOBAL_WORK_SIZE, "%s: The globalWorkSize[%d] (%zu) is greater than max support(%zu)\n",
                  kSignature, i, global, maxGlobal);
  }
  if (!rangeFits(sizes.globalOffset[i], global, maxGlobal)) {
    return refuse(CL_INVALID_GLOBAL_OFFSET, "%s: The globalWorkOffset[%d] (%zu) is greater than max support(%zu)\n",
                  kSignature, i, sizes.globalOffset[i], maxGlobal);
  }
  if (local == 0 || global % local != 0) return CL_INVALID_WORK_GROUP_SIZE;
  if (required != 0 && local != static_cast<rt_size>(required)) {
    return refuse(CL_INVALID_WORK_GROUP_SIZE, "%s: The localWorkSize[%d] (%zu) is invalid, it should be %d.\n",
                  kSignature, i, local, required);
  }
  if (local > rtDevice::kMaxWorkItemSizes[i]) {
    return refuse(CL_INVALID_WORK_ITEM_SIZE, "%s: The localWorkSize[%d] (%zu) is greater than max support(%zu)\n",
                  kSignature, i, local, rtDevice::kMaxWorkItemSizes[i]);
  }
  return CL_SUCCESS;
}

}  // namespace

cl_int resolveWorkSizes(const char* signature, const rtNDRange& range, const KernelInfoBase& kernel,
                        rtWorkSizes& sizes) {
  if (range.workDim == 0 || range.workDim > rtDevice::kMaxWorkItemDimensions) {
    return refuse(CL_INVALID_VALUE, "%s: The workDim must be 1, 2, or 3.\n", signature);
  }
  if (range.globalSize == nullptr) {
    return refuse(CL_INVALID_GLOBAL_WORK_SIZE, "%s: The globalWorkSize cannot be NULL!!!\n", signature);
  }

  sizes.workDim = range.workDim;
  std::copy_n(range.globalSize, range.workDim, sizes.globalSize.begin());
  if (range.globalOffset != nullptr) std::copy_n(range.globalOffset, range.workDim, sizes.globalOffset.begin());
  if (range.localSize != nullptr) {
    std::copy_n(range.localSize, range.workDim, sizes.localSize.begin());
  } else {
    sizes.localSize[0] = chooseLocalSize(sizes.globalSize[0]);
  }

  rt_size groupSize = 1;
  for (cl_uint i = 0; i < range.workDim; ++i) {
    if (const cl_int err = checkWorkGroupSizeValid(sizes, i, kernel)) return err;
    groupSize *= sizes.localSize[i];
  }
  if (groupSize > rtDevice::kMaxWorkGroupSize) {
    return refuse(CL_INVALID_WORK_GROUP_SIZE, "%s: The local_work_group_size (%zu) is greater than max support(%zu)\n",
                  signature, groupSize, rtDevice::kMaxWorkGroupSize);
  }
  return CL_SUCCESS;
}
