#include "program/kernel.h"

#include <cstring>

#include "core/context.h"
#include "core/device.h"
#include "core/globals.h"
#include "memory/buffer_base.h"
#include "program/debug_bridge.h"
#include "program/program.h"
#include "program/toolchain.h"
#include "zvec_sys/config.h"

namespace {

using Kind = Argument::ArgumentType;

void warnOfLongName(const rt_char* name) {
  constexpr rt_size kLongestUsualName = 128;
  if (std::strlen(name) > kLongestUsualName) RT_WARNING("(Warning) The kernel name (%s) is very long. \n", name);
}

void printHints(const KernelInfoBase& info, rt_uint kernelId) {
  if (zvecReadConfigU32(ConfigKey::kPrintKernelAssembly) != 0) info.hintPrintAsm(kernelId);
  if (zvecReadConfigU32(ConfigKey::kPrintKernelElf) != 0) info.hintPrintELF(kernelId);
  if (zvecReadConfigU32(ConfigKey::kPrintKernelCode) != 0) info.hintPrintCodeStr(kernelId);
}

cl_kernel_arg_address_qualifier addressQualifierOf(Kind kind) {
  switch (kind) {
    case Kind::kGlobalMemory:
    case Kind::kFastGlobalMemory: return CL_KERNEL_ARG_ADDRESS_GLOBAL;
    case Kind::kConstMemory: return CL_KERNEL_ARG_ADDRESS_CONSTANT;
    case Kind::kLocalMemory: return CL_KERNEL_ARG_ADDRESS_LOCAL;
    default: return CL_KERNEL_ARG_ADDRESS_PRIVATE;
  }
}

cl_kernel_arg_access_qualifier toApi(AccessQualifier access) {
  switch (access) {
    case AccessQualifier::kReadOnly: return CL_KERNEL_ARG_ACCESS_READ_ONLY;
    case AccessQualifier::kWriteOnly: return CL_KERNEL_ARG_ACCESS_WRITE_ONLY;
    case AccessQualifier::kReadWrite: return CL_KERNEL_ARG_ACCESS_READ_WRITE;
    default: return CL_KERNEL_ARG_ACCESS_NONE;
  }
}

cl_kernel_arg_type_qualifier toApi(TypeQualifier qualifier) {
  switch (qualifier) {
    case TypeQualifier::kConst: return CL_KERNEL_ARG_TYPE_CONST;
    case TypeQualifier::kRestrict: return CL_KERNEL_ARG_TYPE_RESTRICT;
    case TypeQualifier::kVolatile: return CL_KERNEL_ARG_TYPE_VOLATILE;
    default: return CL_KERNEL_ARG_TYPE_NONE;
  }
}

}  // namespace

rtKernel::rtKernel(std::string name, rt_uint id, std::shared_ptr<rtProgram> program,
                   std::shared_ptr<KernelInfoBase> info, ArgumentList arguments)
    : rtApiObject(HDL_KERNEL, std::move(name)),
      mId(id),
      mProgram(std::move(program)),
      mInfo(std::move(info)),
      mArguments(std::move(arguments)) {}

cl_kernel rtKernel::create(const rt_char* name, rt_uint id, std::shared_ptr<rtProgram> program,
                           const std::shared_ptr<KernelInfoBase>& info, cl_int& err) {
  ArgumentList arguments;
  if (const rt_int code = info->genArgumentList(arguments)) return failCreation(err, code);
  return allocateHdl(std::make_shared<rtKernel>(name, id, std::move(program), info, std::move(arguments)), err);
}

cl_kernel rtKernel::createWithELF(cl_program program, const rt_char* name, cl_int& err) {
  constexpr auto kSignature =
      "static cl_kernel rtKernel::createWithELF(cl_program, const rt_char *, const rt_uchar *, rt_size, cl_int &)";
  const auto owner = rtProgram::get(program);
  if (!owner) return failCreation(err, CL_INVALID_PROGRAM);
  if (name == nullptr) return failCreation(err, CL_INVALID_VALUE);
  warnOfLongName(name);
  const rt_uint id = pRtGbl->kernelIds.next();
  std::shared_ptr<KernelInfoCL> info;
  if (const rt_int code = owner->genKernelInfo(name, info)) {
    RT_ERROR("%s: [kernel] program(%p) create kernel(%s) failed \n", kSignature, program, name);
    return failCreation(err, code);
  }

  const cl_kernel kernel = create(name, id, owner, info, err);
  if (kernel == nullptr) return nullptr;
  printHints(*info, id);
  RT_INFO("Create new kernel (kid=%u, addr=0x%lx), options: %s\n", id, info->getInstructionBuffer()->getPA(nullptr),
          owner->options().c_str());
  return kernel;
}

cl_kernel rtKernel::createWithBinary(cl_context context, cl_device_id device, const rt_char* name,
                                     const rt_uchar* binary, rt_size size, cl_int& err) {
  const auto owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  if (!rtDevice::get(device)) return failCreation(err, CL_INVALID_DEVICE);
  if (name == nullptr) return failCreation(err, CL_INVALID_VALUE);
  warnOfLongName(name);
  const rt_uint id = pRtGbl->kernelIds.next();
  const auto info = RtCIToolchainDevice::instance().createKernelInfoWithBinary(owner, binary, size, id, name, err);
  if (!info) return nullptr;
  info->copyInstuctionMemoryToDevice(name);

  const cl_kernel kernel = create(name, id, nullptr, info, err);
  if (kernel == nullptr) return nullptr;
  RT_INFO("Create new kernel (kid=%u, addr=0x%lx) \n", id, info->getInstructionBuffer()->getPA(nullptr));
  return kernel;
}

cl_int rtKernel::CreateKernelsInProgram(cl_program program, cl_uint numKernels, cl_kernel* kernels,
                                        cl_uint* numKernelsRet) {
  const auto owner = rtProgram::get(program);
  if (!owner) return CL_INVALID_PROGRAM;
  const std::vector<std::string> names = owner->getKernelNames();
  if ((numKernels != 0 || kernels != nullptr) && names.size() > numKernels) return CL_INVALID_VALUE;

  for (rt_size i = 0; kernels != nullptr && i < names.size(); ++i) {
    cl_int err = CL_SUCCESS;
    kernels[i] = createWithELF(program, names[i].c_str(), err);
    if (err != CL_SUCCESS) return err;
  }
  if (numKernelsRet != nullptr) *numKernelsRet = static_cast<cl_uint>(names.size());
  return CL_SUCCESS;
}

cl_int rtKernel::getInfo(cl_kernel_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtKernel::_getInfo(cl_kernel_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_KERNEL_FUNCTION_NAME: return reply.withText(name());
    case CL_KERNEL_NUM_ARGS: return reply.with(static_cast<cl_uint>(mArguments.size()));
    case CL_KERNEL_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_KERNEL_CONTEXT: return reply.with(context()->apiValue());
    case CL_KERNEL_PROGRAM:
      if (isFromProgram()) return reply.with(mProgram->apiValue());
      return refuse(CL_INVALID_VALUE, "%s: the program of c+i kernel is not supported to query kernel info.\n",
                    kSignature);
    case CL_KERNEL_ATTRIBUTE_BITS_QBX: return reply.with(attributes());
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid paramName(0x%x) !!\n", kSignature, param);
  }
}

cl_ulong rtKernel::attributes() const {
  cl_ulong bits = isFromProgram() ? CL_KERNEL_FROM_PROGRAM_QBX : CL_KERNEL_FROM_COMPILER_BINARY_QBX;
  if (mInfo->useEDMA()) bits |= CL_KERNEL_USES_EDMA_QBX;
  if (mInfo->detectGTCL()) bits |= CL_KERNEL_DETECTS_GTCL_QBX;
  if (mInfo->useGTCL()) bits |= CL_KERNEL_USES_GTCL_QBX;
  return bits;
}

cl_int rtKernel::getWorkGroupInfo(cl_device_id device, cl_kernel_work_group_info param, QueryReply reply) const {
  constexpr auto kSignature =
      "static cl_int rtKernel::getWorkGroupInfo(cl_kernel, cl_device_id, cl_kernel_work_group_info, size_t, void *, "
      "size_t *)";
  if (const cl_int err = rtProgram::checkDeviceListValid(1, &device)) return err;
  if (isFromProgram()) return _getWorkGroupInfo(param, reply);
  return refuse(CL_INVALID_KERNEL, "%s: clGetKernelWorkGroupInfo only support cl kernel.", kSignature);
}

cl_int rtKernel::_getWorkGroupInfo(cl_kernel_work_group_info param, QueryReply reply) const {
  constexpr auto kSignature =
      "cl_int rtKernel::_getWorkGroupInfo(cl_kernel_work_group_info, rt_size, void *, rt_size *)";
  switch (param) {
    case CL_KERNEL_WORK_GROUP_SIZE:
    case CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE: return reply.with(rtDevice::kMaxWorkGroupSize);
    case CL_KERNEL_COMPILE_WORK_GROUP_SIZE: {
      const auto& sizes = mInfo->as<KernelInfoCL>().declaration().compileWorkGroupSize;
      return reply.withArray(std::vector<rt_size>(sizes.begin(), sizes.end()));
    }
    case CL_KERNEL_LOCAL_MEM_SIZE: return reply.with(localMemoryInUse());
    case CL_KERNEL_PRIVATE_MEM_SIZE: return reply.with(cl_ulong{mInfo->getPrivateMemorySize()});
    case CL_KERNEL_ARG_TABLE_SIZE_QBX: return reply.with(cl_ulong{mInfo->getArgBufSize()});
    case CL_KERNEL_CONST_POOL_SIZE_QBX: return reply.with(cl_ulong{mInfo->getConstPool().size()});
    case CL_KERNEL_GLOBAL_WORK_SIZE:
      return refuse(CL_INVALID_VALUE, "%s: CL_KERNEL_GLOBAL_WORK_SIZE is not supported yet !!\n", kSignature);
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid paramName(0x%x) !!\n", kSignature, param);
  }
}

cl_ulong rtKernel::localMemoryInUse() const {
  std::scoped_lock lock(mMutex);
  cl_ulong size = mInfo->getLocalMemorySize();
  for (const auto& argument : mArguments) {
    if (argument->kind() == Kind::kLocalMemory) size += argument->as<ArgumentLocalMemory>().localSize();
  }
  return size;
}

cl_int rtKernel::getArgInfo(cl_uint index, cl_kernel_arg_info param, QueryReply reply) const {
  constexpr auto kSignature =
      "static cl_int rtKernel::getArgInfo(cl_kernel, cl_uint, cl_kernel_arg_info, size_t, void *, size_t *)";
  if (isFromProgram()) return _getArgInfo(index, param, reply);
  return refuse(CL_INVALID_KERNEL, "%s: clGetKernelArgInfo only support cl kernel.", kSignature);
}

cl_int rtKernel::_getArgInfo(cl_uint index, cl_kernel_arg_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtKernel::_getArgInfo(cl_uint, cl_kernel_arg_info, size_t, void *, size_t *)";
  if (index >= mArguments.size()) {
    return refuse(CL_INVALID_ARG_INDEX, "%s: argIdx(%d) should be smaller than argNum(%zu).", kSignature, index,
                  mArguments.size());
  }
  const Argument& argument = *mArguments[index];
  switch (param) {
    case CL_KERNEL_ARG_ADDRESS_QUALIFIER: return reply.with(addressQualifierOf(argument.kind()));
    case CL_KERNEL_ARG_ACCESS_QUALIFIER: return reply.with(toApi(argument.label().access));
    case CL_KERNEL_ARG_TYPE_NAME: return reply.withText(argument.label().typeName);
    case CL_KERNEL_ARG_TYPE_QUALIFIER: return reply.with(toApi(argument.label().qualifier));
    case CL_KERNEL_ARG_NAME: return reply.withText(argument.name());
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid paramName(0x%x) !!\n", kSignature, param);
  }
}

cl_int rtKernel::setArg(cl_uint index, rt_size size, const void* value) {
  std::scoped_lock lock(mMutex);
  return mArguments.at(index)->setInfo(size, value);
}

rt_int rtKernel::getArgList(ArgumentList& copies) const {
  constexpr auto kSignature = "rt_int rtKernel::getArgList(std::vector<std::shared_ptr<Argument>> &) const";
  copies.clear();
  copies.reserve(mArguments.size());
  rt_int err = CL_SUCCESS;
  std::scoped_lock lock(mMutex);
  for (const auto& argument : mArguments) {
    if (!argument->isSet() && argument->kind() != Kind::kLocalMemory) {
      err = refuse(CL_INVALID_KERNEL_ARGS, "%s: the kernel(%s) has unset argument \n", kSignature, name().c_str());
    } else if (argument->kind() < Kind::kGlobalMemory || argument->kind() > Kind::kLongAddr) {
      // The toolchains make arguments of known kinds only, so this stops a damaged kernel alone.
      copies.clear();
      return refuse(CL_LINK_PROGRAM_FAILURE, "%s: [program] kernel(%s) has invalid argument(%s) \n", kSignature,
                    name().c_str(), argument->name().c_str());
    } else {
      copies.push_back(argument->clone());
    }
  }
  if (err != CL_SUCCESS) copies.clear();
  return err;
}

rt_int rtKernel::addDbgInfoToList(ZVECDbgList* list, rt_uint graphId, rt_uint textAddress,
                                  rt_uint rodataAddress) const {
  constexpr auto kSignature = "rt_int rtKernel::addDbgInfoToList(void *, rt_uint32, rt_uint32, rt_uint32)";
  const std::vector<rt_uchar>& elf = mInfo->getELF();
  if (elf.empty()) {
    return refuse(CL_INVALID_KERNEL, "%s: kernel(%s) has no elf in debug mode \n", kSignature, name().c_str());
  }
  return zvAddKernelInfoToDbgList(elf.data(), elf.size(), list, static_cast<rt_ushort>(graphId), mId, textAddress,
                                  rodataAddress);
}
