// Building, compiling and linking, as far as they go without a compiler.
#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "core/logging.h"
#include "program/program.h"
#include "zvec_common/scope_exit.h"
#include "zvec_sys/config.h"

namespace {

constexpr auto kCompileSignature =
    "static cl_int rtProgram::compile(cl_program, cl_uint, const cl_device_id *, const rt_char *, cl_uint, "
    "const cl_program *, const rt_char **, void (*)(cl_program, void *), void *)";

bool needAutoAppend() {
  return zvecReadConfigU32(ConfigKey::kDebugInfo) == 1 || zvecReadConfigU32(ConfigKey::kDumpProgramInfo) == 1;
}

cl_int checkHeaderArguments(cl_uint count, const cl_program* headers, const rt_char** names) {
  if ((headers != nullptr) != (count != 0) || (names != nullptr) != (count != 0)) {
    return refuse(CL_INVALID_VALUE, "%s: [program] invalid header/headerNames arguments! \n", kCompileSignature);
  }
  for (cl_uint i = 0; i < count; ++i) {
    if (names[i] == nullptr) {
      return refuse(CL_INVALID_VALUE, "%s: [program] headerName[%d] is NULL \n", kCompileSignature, i);
    }
  }
  return CL_SUCCESS;
}

}  // namespace

rt_int rtProgram::checkNotificationValid(rtProgramNotify notify) {
  constexpr auto kSignature = "static rt_int rtProgram::checkNotificationValid(void (*)(cl_program, void *), void *)";
  if (notify.function != nullptr || notify.userData == nullptr) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE, "%s: [program] invalid callback function! \n", kSignature);
}

void rtProgram::setOptions(const char* apiName, const rt_char* options) {
  mContents.options = options != nullptr ? options : "";
  if (!needAutoAppend()) return;
  RT_WARNING("%s auto append -g to options to dump debug info for debugger/profiler use !\n", apiName);
  mContents.options += " -g";
}

bool rtProgram::isLibrary() const { return mContents.options.find("-create-library") != std::string::npos; }

cl_int rtProgram::failWithoutCompiler(const char* signature, const char* message) {
  mBuildStatus = CL_BUILD_ERROR;
  RT_ERROR("%s: [program] %s\n", signature, message);
  return refuse(CL_LINKER_NOT_AVAILABLE, "%s: [program] kernel code compile log: \n%s\n", signature, kBuildLog);
}

cl_int rtProgram::build(cl_program program, cl_uint numDevices, const cl_device_id* devices, const rt_char* options,
                        rtProgramNotify notify) {
  constexpr auto kSignature =
      "static cl_int rtProgram::build(cl_program, cl_uint, const cl_device_id *, const rt_char *, "
      "void (*)(cl_program, void *), void *)";
  if (const cl_int err = checkDeviceListValid(numDevices, devices)) return err;
  if (const cl_int err = checkNotificationValid(notify)) return err;
  const auto self = get(program);
  if (!self) return CL_INVALID_PROGRAM;

  if (!self->mSource.empty()) {
    const cl_int result = self->_build(options);
    notify(program);
    return result;
  }
  if (!self->hasKernels()) {
    return refuse(CL_INVALID_BINARY, "%s: [program] rebuilding program binary is not supported \n", kSignature);
  }
  RT_INFO("[program] bypass the built program from binary \n");
  return CL_SUCCESS;
}

cl_int rtProgram::_build(const rt_char* options) {
  constexpr auto kSignature = "cl_int rtProgram::_build(const rt_char *, void (*)(cl_program, void *), void *)";
  std::scoped_lock lock(mMutex);
  setOptions("clBuildProgram", options);
  return failWithoutCompiler(kSignature, "build failed!");
}

cl_int rtProgram::compile(cl_program program, cl_uint numDevices, const cl_device_id* devices, const rt_char* options,
                          cl_uint numHeaders, const cl_program* headers, const rt_char** headerNames,
                          rtProgramNotify notify) {
  if (const cl_int err = checkHeaderArguments(numHeaders, headers, headerNames)) return err;
  if (const cl_int err = checkDeviceListValid(numDevices, devices)) return err;
  if (const cl_int err = checkNotificationValid(notify)) return err;
  const auto self = get(program);
  if (!self || !std::all_of(headers, headers + numHeaders, get<>)) return CL_INVALID_PROGRAM;
  if (self->mSource.empty()) {
    return refuse(CL_INVALID_OPERATION, "%s: [program] it is invalid to compile program binary \n", kCompileSignature);
  }
  if (options != nullptr && std::strstr(options, "-x spir") != nullptr) {
    return refuse(CL_INVALID_BUILD_OPTIONS, "%s: [program] spir is not supported !\n", kCompileSignature);
  }
  const cl_int result = self->_compile(options);
  notify(program);
  return result;
}

cl_int rtProgram::_compile(const rt_char* options) {
  constexpr auto kSignature =
      "cl_int rtProgram::_compile(const rt_char *, const std::vector<std::pair<std::string, "
      "std::shared_ptr<rtProgram>>> &, void (*)(cl_program, void *), void *)";
  std::scoped_lock lock(mMutex);
  setOptions("clCompileProgram", options);
  return failWithoutCompiler(kSignature, "compile failed!!!");
}

cl_program rtProgram::link(cl_context context, const rt_char* options, cl_uint numInputs, const cl_program* inputs,
                           rtProgramNotify notify, cl_int& err) {
  auto owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  if (numInputs == 0 || inputs == nullptr) return failCreation(err, CL_INVALID_PROGRAM);
  if (const cl_int code = checkNotificationValid(notify)) return failCreation(err, code);
  ProgramSet inputSet;
  if (const cl_int code = collectLinkInputs(numInputs, inputs, inputSet)) return failCreation(err, code);

  const auto linked = std::make_shared<rtProgram>(std::move(owner), "", ProgramContents());
  const cl_int result = linked->_link(options, inputSet);
  // Even a failure needs a handle, since the callback is given one and may retain it.
  const cl_program program = allocateHdl(linked, err);
  if (program == nullptr) return nullptr;
  zvec_common::ScopeExit releasing([&] { release(program); });
  notify(program);
  if (result != CL_SUCCESS) return failCreation(err, result);
  releasing.dismiss();
  return program;
}

rt_int rtProgram::collectLinkInputs(cl_uint count, const cl_program* inputs, ProgramSet& programs) {
  constexpr auto kSignature =
      "static cl_program rtProgram::link(cl_context, cl_uint, const cl_device_id *, const rt_char *, cl_uint, "
      "const cl_program *, void (*)(cl_program, void *), void *, cl_int &)";
  constexpr rt_uint kNotBuilt = 0;
  constexpr rt_uint kExecutable = 3;
  for (cl_uint i = 0; i < count; ++i) programs.insert(get(inputs[i]));
  if (programs.contains(nullptr)) return CL_INVALID_PROGRAM;
  for (const auto& program : programs) {
    if (!program->mContents.intermediateCode.empty()) continue;
    return refuse(CL_INVALID_PROGRAM, "%s: [program] invalid inputPrograms status(%u) !!!\n", kSignature,
                  program->hasKernels() ? kExecutable : kNotBuilt);
  }
  return CL_SUCCESS;
}

cl_int rtProgram::_link(const rt_char* options, const ProgramSet& inputs) {
  constexpr auto kSignature =
      "cl_int rtProgram::_link(const rt_char *, const std::set<std::shared_ptr<rtProgram>>, "
      "void (*)(cl_program, void *), void *)";
  std::scoped_lock lock(mMutex);
  setOptions("clLinkProgram", options);
  if (!isLibrary()) return failWithoutCompiler(kSignature, "link failed!!!");
  for (const auto& input : inputs) {
    const auto& entries = input->mContents.intermediateCode;
    mContents.intermediateCode.insert(mContents.intermediateCode.end(), entries.begin(), entries.end());
  }
  mBuildStatus = CL_BUILD_SUCCESS;
  return CL_SUCCESS;
}
