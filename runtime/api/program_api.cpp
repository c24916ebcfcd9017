/*
 * Exports the OpenCL program functions and the QBX queries for thin binaries by forwarding to
 * rtProgram. Each function describes itself in an ApiEntry: those that return a status run their
 * lambda through call, those that return a program run it through create, which hands the lambda
 * an err to fill and takes the caller's errcodeRet. clGetProgramInfo and the thin queries meet in
 * getProgramInfo, which turns the thin parameters into standard ones plus a BinaryForm.
 */
#include "api/api_entry.h"
#include "program/program.h"

namespace {

// Serves clGetProgramInfo and the two thin queries alike, so an application gets the same answer
// whether it passes CL_PROGRAM_THIN_BINARIES_QBX to clGetProgramInfo or calls
// clGetProgramThinBinariesQBX.
cl_int getProgramInfo(cl_program program, cl_program_info param, QueryReply reply) {
  switch (param) {
    // rtProgram::getInfo is handed the standard parameter here, and kThin alone tells the request
    // from one for full binaries. The thin parameters themselves don't reach it.
    case CL_PROGRAM_THIN_BINARY_SIZES_QBX:
      return rtProgram::with(program, &rtProgram::getInfo, CL_PROGRAM_BINARY_SIZES, reply, BinaryForm::kThin);
    case CL_PROGRAM_THIN_BINARIES_QBX:
      return rtProgram::with(program, &rtProgram::getInfo, CL_PROGRAM_BINARIES, reply, BinaryForm::kThin);
    // CL_PROGRAM_BINARIES and CL_PROGRAM_BINARY_SIZES land here too and ask for kFull. An unknown
    // parameter is passed on unchanged, so judging it is left to rtProgram::getInfo.
    default: return rtProgram::with(program, &rtProgram::getInfo, param, reply, BinaryForm::kFull);
  }
}

}  // namespace

cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char** strings, const size_t* lengths,
                                     cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateProgramWithSource", " %s(%p, %u, %p, %p, %p)\n",
      "cl_program clCreateProgramWithSource(cl_context, cl_uint, const char **, const size_t *, cl_int *)"};
  // The handle is the return value, so the error needs a second way out and the lambda takes err
  // by reference. errcodeRet is passed twice, first for create to use and last as a value for the
  // format's final %p.
  return kEntry.create(
      errcodeRet, [&](cl_int& err) { return rtProgram::createWithSource(context, count, strings, lengths, err); },
      context, count, strings, lengths, errcodeRet);
}

cl_program clCreateProgramWithBinary(cl_context context, cl_uint numDevices, const cl_device_id* devices,
                                     const size_t* lengths, const unsigned char** binaries, cl_int* binaryStatus,
                                     cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clCreateProgramWithBinary", " %s(%p, %d, %p, %zu, %p, %p, %p)\n",
      "cl_program clCreateProgramWithBinary(cl_context, cl_uint, const cl_device_id *, const size_t *, const "
      "unsigned char **, cl_int *, cl_int *)"};
  // The fourth value printed is the first length, not the pointer, which is why the format has %zu
  // there: lengths {4096, 512} prints 4096. A null lengths prints 0 instead of being read, while
  // the lambda gets the pointer as it came.
  return kEntry.create(
      errcodeRet,
      [&](cl_int& err) {
        return rtProgram::createWithBinary(context, numDevices, devices, lengths, binaries, binaryStatus, err);
      },
      context, numDevices, devices, lengths != nullptr ? *lengths : 0, binaries, binaryStatus, errcodeRet);
}

cl_int clRetainProgram(cl_program program) {
  constexpr ApiEntry kEntry{"clRetainProgram", " %s(%p)\n", "cl_int clRetainProgram(cl_program)"};
  return kEntry.call([&] { return rtProgram::retain(program); }, program);
}

cl_int clReleaseProgram(cl_program program) {
  constexpr ApiEntry kEntry{"clReleaseProgram", " %s(%p)\n", "cl_int clReleaseProgram(cl_program)"};
  return kEntry.call([&] { return rtProgram::release(program); }, program);
}

cl_int clBuildProgram(cl_program program, cl_uint numDevices, const cl_device_id* devices, const char* options,
                      void (*notify)(cl_program, void*), void* userData) {
  constexpr ApiEntry kEntry{
      "clBuildProgram", " %s(%p, %u, %p, %p, %p, %p)\n",
      "cl_int clBuildProgram(cl_program, cl_uint, const cl_device_id *, const char *, void (*)(cl_program, void"
      " *), void *)"};
  return kEntry.call(
      [&] {
        // The braces tie the callback to its userData in one argument, so the two can't get
        // separated on the way to rtProgram.
        return rtProgram::build(program, numDevices, devices, options, {notify, userData});
      },
      program, numDevices, devices, options, notify, userData);
}

cl_int clCompileProgram(cl_program program, cl_uint numDevices, const cl_device_id* devices, const char* options,
                        cl_uint numHeaders, const cl_program* headers, const char** headerNames,
                        void (*notify)(cl_program, void*), void* userData) {
  constexpr ApiEntry kEntry{
      "clCompileProgram", " %s(%p, %u, %p, %p, %u, %p, %p, %p, %p)\n",
      "cl_int clCompileProgram(cl_program, cl_uint, const cl_device_id *, const char *, cl_uint, const "
      "cl_program *, const char **, void (*)(cl_program, void *), void *)"};
  return kEntry.call(
      [&] {
        return rtProgram::compile(program, numDevices, devices, options, numHeaders, headers, headerNames,
                                  {notify, userData});
      },
      program, numDevices, devices, options, numHeaders, headers, headerNames, notify, userData);
}

cl_program clLinkProgram(cl_context context, cl_uint numDevices, const cl_device_id* devices, const char* options,
                         cl_uint numInputs, const cl_program* inputs, void (*notify)(cl_program, void*), void* userData,
                         cl_int* errcodeRet) {
  constexpr ApiEntry kEntry{
      "clLinkProgram", " %s(%p, %u, %p, %p, %u, %p, %p, %p, %p)\n",
      "cl_program clLinkProgram(cl_context, cl_uint, const cl_device_id *, const char *, cl_uint, const "
      "cl_program *, void (*)(cl_program, void *), void *, cl_int *)"};
  return kEntry.create(
      errcodeRet,
      [&](cl_int& err) {
        return rtProgram::link(context, options, numInputs, inputs, {notify, userData}, err);
      },
      context, numDevices, devices, options, numInputs, inputs, notify, userData, errcodeRet);
}

cl_int clGetProgramInfo(cl_program program, cl_program_info param, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetProgramInfo", " %s(%p, 0x%x, %zu, %p, %p)\n",
                            "cl_int clGetProgramInfo(cl_program, cl_program_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return getProgramInfo(program, param, {size, value, sizeRet});
      },
      program, param, size, value, sizeRet);
}

cl_int clGetProgramThinBinariesQBX(cl_program program, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetProgramThinBinariesQBX", " %s(%p, %zu, %p, %p)\n",
                            "cl_int clGetProgramThinBinariesQBX(cl_program, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        // The parameter is fixed here, so the log line carries no param and its format has one
        // conversion fewer than that of clGetProgramInfo.
        return getProgramInfo(program, CL_PROGRAM_THIN_BINARIES_QBX, {size, value, sizeRet});
      },
      program, size, value, sizeRet);
}

cl_int clGetProgramThinBinarySizesQBX(cl_program program, size_t size, void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{"clGetProgramThinBinarySizesQBX", " %s(%p, %zu, %p, %p)\n",
                            "cl_int clGetProgramThinBinarySizesQBX(cl_program, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        return getProgramInfo(program, CL_PROGRAM_THIN_BINARY_SIZES_QBX, {size, value, sizeRet});
      },
      program, size, value, sizeRet);
}

cl_int clGetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info param, size_t size,
                             void* value, size_t* sizeRet) {
  constexpr ApiEntry kEntry{
      "clGetProgramBuildInfo", " %s(%p, %p, 0x%x, %zu, %p, %p)\n",
      "cl_int clGetProgramBuildInfo(cl_program, cl_device_id, cl_program_build_info, size_t, void *, size_t *)"};
  return kEntry.call(
      [&] {
        // QueryReply is named because with takes arguments of varying types, and a bare brace list
        // has no type of its own. getProgramInfo declares its parameter type, so its callers can
        // leave the name out.
        return rtProgram::with(program, &rtProgram::getBuildInfo, device, param, QueryReply{size, value, sizeRet});
      },
      program, device, param, size, value, sizeRet);
}
