#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/api_object.h"
#include "core/query.h"
#include "program/packed_binary.h"

// The callback of a build, a compile or a link.
struct rtProgramNotify {
  void(CL_CALLBACK* function)(cl_program program, void* userData);
  void* userData;

  // On the calling thread, which must hold no lock: the callback may use the program.
  void operator()(cl_program program) const {
    if (function != nullptr) function(program, userData);
  }
};

// The object behind a cl_program: source text, the contents of a packed binary, or a library of intermediate code.
//
// The library holds no compiler. Whatever would need one keeps the books and calls back as a real build would, and
// then fails with CL_LINKER_NOT_AVAILABLE; so only a program from a binary ever has kernels.
//
// Thread-safe. Its lock comes before that of a kernel's information, and that before the context's.
class rtProgram : public rtApiObject<rtProgram, cl_program, CL_INVALID_PROGRAM> {
 public:
  static constexpr rtHandle::handleType kHandleTypes{HDL_PROGRAM};

  // No device, or one that is alive.
  static rt_int checkDeviceListValid(cl_uint count, const cl_device_id* devices);

  static cl_program createWithSource(cl_context context, cl_uint count, const rt_char** strings, const rt_size* lengths,
                                     cl_int& err);
  static cl_program createWithBinary(cl_context context, cl_uint numDevices, const cl_device_id* devices,
                                     const rt_size* lengths, const rt_uchar** binaries, cl_int* binaryStatus,
                                     cl_int& err);

  static cl_int build(cl_program program, cl_uint numDevices, const cl_device_id* devices, const rt_char* options,
                      rtProgramNotify notify);
  static cl_int compile(cl_program program, cl_uint numDevices, const cl_device_id* devices, const rt_char* options,
                        cl_uint numHeaders, const cl_program* headers, const rt_char** headerNames,
                        rtProgramNotify notify);
  static cl_program link(cl_context context, const rt_char* options, cl_uint numInputs, const cl_program* inputs,
                         rtProgramNotify notify, cl_int& err);

  // For the functions above alone.
  rtProgram(std::shared_ptr<rtContext> context, std::string source, ProgramContents contents)
      : rtApiObject(HDL_PROGRAM),
        mContext(std::move(context)),
        mSource(std::move(source)),
        mContents(std::move(contents)) {}

  cl_int getInfo(cl_program_info param, QueryReply reply, BinaryForm form);
  cl_int getBuildInfo(cl_device_id device, cl_program_build_info param, QueryReply reply) const;

  // The first kernel of that name, with its code in device memory; throws when there is none to be had. One that has
  // no code cannot be made, and leaves the program together with its namesakes.
  rt_int genKernelInfo(const std::string& name, std::shared_ptr<KernelInfoCL>& info);
  std::vector<std::string> getKernelNames() const;
  std::string options() const;

 private:
  using ProgramSet = std::set<std::shared_ptr<rtProgram>>;

  // No compiler runs, so nothing is ever written to it.
  static constexpr const char* kBuildLog = "";

  static rt_int checkNotificationValid(rtProgramNotify notify);
  static rt_int collectLinkInputs(cl_uint count, const cl_program* inputs, ProgramSet& programs);

  // These take the lock.
  bool hasKernels() const;
  cl_int _build(const rt_char* options);
  cl_int _compile(const rt_char* options);
  cl_int _link(const rt_char* options, const ProgramSet& inputs);
  rt_int _createUnlinkedKernels();

  // These need it held.
  void setOptions(const char* apiName, const rt_char* options);
  bool isLibrary() const;
  cl_int failWithoutCompiler(const char* signature, const char* message);
  rt_int _genKernelInfo(const std::string& name, std::shared_ptr<KernelInfoCL>& info);
  cl_int _getInfo(cl_program_info param, QueryReply reply, BinaryForm form) const;
  cl_int getBinaries(QueryReply reply, BinaryForm form) const;
  cl_program_binary_type binaryType() const;

  const std::shared_ptr<rtContext> mContext;
  const std::string mSource;

  // Guarded by mMutex, except that the intermediate code never changes once the program has a handle.
  ProgramContents mContents;
  cl_build_status mBuildStatus = CL_BUILD_NONE;
};
