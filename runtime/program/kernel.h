#pragma once

#include <memory>
#include <string>

#include "core/api_object.h"
#include "core/query.h"
#include "program/argument.h"
#include "program/kernel_info.h"

class rtProgram;
struct ZVECDbgList;

// One entry point of compiled code, with the arguments that the application has set. Its code is in device memory from
// its creation on, and only its arguments ever change.
class rtKernel : public rtApiObject<rtKernel, cl_kernel, CL_INVALID_KERNEL> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_KERNEL};

  // From a program, and from a compiler binary. Both throw CL_OUT_OF_RESOURCES when the code finds no device memory.
  static cl_kernel createWithELF(cl_program program, const rt_char* name, cl_int& err);
  static cl_kernel createWithBinary(cl_context context, cl_device_id device, const rt_char* name,
                                    const rt_uchar* binary, rt_size size, cl_int& err);
  // The kernels made before a failure stay with the caller.
  static cl_int CreateKernelsInProgram(cl_program program, cl_uint numKernels, cl_kernel* kernels,
                                       cl_uint* numKernelsRet);

  // For the functions above alone.
  rtKernel(std::string name, rt_uint id, std::shared_ptr<rtProgram> program, std::shared_ptr<KernelInfoBase> info,
           ArgumentList arguments);

  cl_int getInfo(cl_kernel_info param, QueryReply reply) const;
  cl_int getWorkGroupInfo(cl_device_id device, cl_kernel_work_group_info param, QueryReply reply) const;
  cl_int getArgInfo(cl_uint index, cl_kernel_arg_info param, QueryReply reply) const;

  // Throws std::out_of_range for an index past the last argument.
  cl_int setArg(cl_uint index, rt_size size, const void* value);
  // Copies of the arguments as they are now. CL_INVALID_KERNEL_ARGS and an empty list while one is not set; local
  // memory need not be.
  rt_int getArgList(ArgumentList& copies) const;

  rt_uint id() const { return mId; }
  const KernelInfoBase& info() const { return *mInfo; }
  // For a kernel of a program, the program's.
  const std::shared_ptr<rtContext>& context() const { return mInfo->context(); }
  // Never null. Kernels with equal code may share it.
  const std::shared_ptr<rtBufferBase>& getInstructionBuffer() const { return mInfo->getInstructionBuffer(); }

  // Tells the debugger where a launch of the batch `graphId` finds this kernel's code and constants.
  rt_int addDbgInfoToList(ZVECDbgList* list, rt_uint graphId, rt_uint textAddress, rt_uint rodataAddress) const;

 private:
  static cl_kernel create(const rt_char* name, rt_uint id, std::shared_ptr<rtProgram> program,
                          const std::shared_ptr<KernelInfoBase>& info, cl_int& err);

  bool isFromProgram() const { return mInfo->kind() == KernelInfoBase::Kind::kKernelLanguage; }
  cl_int _getWorkGroupInfo(cl_kernel_work_group_info param, QueryReply reply) const;
  cl_int _getArgInfo(cl_uint index, cl_kernel_arg_info param, QueryReply reply) const;
  cl_ulong attributes() const;
  cl_ulong localMemoryInUse() const;

  const rt_uint mId;
  const std::shared_ptr<rtProgram> mProgram;  // null for a kernel from a compiler binary
  const std::shared_ptr<KernelInfoBase> mInfo;
  const ArgumentList mArguments;  // their values are guarded by mMutex
};
