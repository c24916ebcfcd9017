// Creating programs, their kernels' information, and the queries.
#include "program/program.h"

#include <algorithm>

#include "core/context.h"
#include "core/device.h"
#include "core/globals.h"

// Accepts either no list at all or a list of exactly one known device. A count that disagrees with
// the pointer, or a count of 2, gives CL_INVALID_VALUE; one unknown device gives
// CL_INVALID_DEVICE.
rt_int rtProgram::checkDeviceListValid(cl_uint count, const cl_device_id* devices) {
  constexpr auto kSignature = "static rt_int rtProgram::checkDeviceListValid(cl_uint, const cl_device_id *)";
  const bool isWellFormed = count == (devices != nullptr ? 1 : 0);
  if (isWellFormed && (count == 0 || rtDevice::get(*devices))) return CL_SUCCESS;
  return refuse(isWellFormed ? CL_INVALID_DEVICE : CL_INVALID_VALUE, "%s: [program] invalid device arguments! \n",
                kSignature);
}

cl_program rtProgram::createWithSource(cl_context context, cl_uint count, const rt_char** strings,
                                       const rt_size* lengths, cl_int& err) {
  constexpr auto kSignature =
      "static cl_program rtProgram::createWithSource(cl_context, cl_uint, const rt_char **, const rt_size *, cl_int &)";
  auto owner = rtContext::get(context);
  if (!owner) return failCreation(err, refuse(CL_INVALID_CONTEXT, "%s: [program] invalid context !!!\n", kSignature));
  // The strings are all checked for null before the loop, since a string_view cannot be made from
  // a null pointer.
  if (count == 0 || strings == nullptr || std::count(strings, strings + count, nullptr) != 0) {
    return failCreation(err, refuse(CL_INVALID_VALUE, "%s: [program] invalid source string !!!\n", kSignature));
  }
  std::string source;
  for (cl_uint i = 0; i < count; ++i) {
    // A length of 0 means that the string ends at its terminator, as do missing lengths. The
    // strings "ab" and "cd" with lengths 1 and 0 join to "acd".
    const bool isTerminated = lengths == nullptr || lengths[i] == 0;
    source += isTerminated ? std::string_view(strings[i]) : std::string_view(strings[i], lengths[i]);
  }
  return allocateHdl(std::make_shared<rtProgram>(std::move(owner), std::move(source), ProgramContents()), err);
}

cl_program rtProgram::createWithBinary(cl_context context, cl_uint numDevices, const cl_device_id* devices,
                                       const rt_size* lengths, const rt_uchar** binaries, cl_int* binaryStatus,
                                       cl_int& err) {
  auto owner = rtContext::get(context);
  if (!owner) return failCreation(err, CL_INVALID_CONTEXT);
  if (const cl_int code = checkDeviceListValid(numDevices, devices)) return failCreation(err, code);
  if (lengths == nullptr || binaries == nullptr) return failCreation(err, CL_INVALID_VALUE);
  // unpackBinary expects a verified binary, so this check has to come first.
  if (!verifyBinary(*lengths, *binaries)) return failCreation(err, CL_INVALID_BINARY);
  ProgramContents contents;
  // The context is lent to the unpacking here and moved into the program only afterwards; the two
  // steps cannot change places.
  if (const cl_int code = unpackBinary({*binaries, *lengths}, owner, contents)) return failCreation(err, code);

  const cl_program program = allocateHdl(std::make_shared<rtProgram>(std::move(owner), "", std::move(contents)), err);
  // The status is written only once the program has its handle. On every failure above, the
  // caller's array stays untouched and the error code alone tells what happened.
  if (program != nullptr && binaryStatus != nullptr) std::fill_n(binaryStatus, numDevices, CL_SUCCESS);
  return program;
}

// Returns copies, because a kernel can be erased by a failed _genKernelInfo once the lock is
// released.
std::vector<std::string> rtProgram::getKernelNames() const {
  std::scoped_lock lock(mMutex);
  std::vector<std::string> names;
  names.reserve(mContents.kernels.size());
  for (const auto& kernel : mContents.kernels) names.push_back(kernel->name());
  return names;
}

std::string rtProgram::options() const {
  std::scoped_lock lock(mMutex);
  return mContents.options;
}

bool rtProgram::hasKernels() const {
  std::scoped_lock lock(mMutex);
  return !mContents.kernels.empty();
}

// Takes the lock that _genKernelInfo relies on. Code that already holds it, such as
// _createUnlinkedKernels, calls the inner method directly.
rt_int rtProgram::genKernelInfo(const std::string& name, std::shared_ptr<KernelInfoCL>& info) {
  std::scoped_lock lock(mMutex);
  return _genKernelInfo(name, info);
}

// The caller holds mMutex, as the kernel list may shrink here. `info` is set only on success.
// `name` must not refer to the string inside a kernel of this program, because it is still used
// after that kernel has been erased.
rt_int rtProgram::_genKernelInfo(const std::string& name, std::shared_ptr<KernelInfoCL>& info) {
  constexpr auto kSignature =
      "rt_int rtProgram::_genKernelInfo(const rt_uint, const rt_char *, const rt_uchar *, rt_size, "
      "std::shared_ptr<KernelInfoCL> &)";
  auto& kernels = mContents.kernels;
  if (kernels.empty()) return refuse(CL_INVALID_PROGRAM, "%s: the program is not linked !!!\n", kSignature);

  const auto hasName = [&](const auto& kernel) { return kernel->name() == name; };
  const auto found = std::find_if(kernels.begin(), kernels.end(), hasName);
  if (found == kernels.end()) {
    return refuse(CL_INVALID_KERNEL_NAME, "%s: cannot find kernel(%s) in the program !!!\n", kSignature, name.c_str());
  }
  // For a kernel that has been uploaded before, the copy does nothing, so asking again is cheap.
  // If the upload throws, the kernel stays in the list and `info` is left as it was.
  if (!(*found)->getInstructionMemory().empty()) {
    (*found)->copyInstuctionMemoryToDevice(name);
    info = *found;
    return CL_SUCCESS;
  }

  RT_ERROR("%s: [program] createKernel failed!!!\n", kSignature);
  RT_ERROR("%s: [program] kernel code link log: \n%s\n", kSignature, kBuildLog);
  // A later request for this name gets CL_INVALID_KERNEL_NAME, or CL_INVALID_PROGRAM if no kernel
  // is left at all.
  std::erase_if(kernels, hasName);
  RT_INFO("[program] remove kernel(%s) from kernelInfo \n", name.c_str());
  return CL_LINKER_NOT_AVAILABLE;
}

// A thin binary has no intermediate code to make kernels from later, so all of them must have their code now.
rt_int rtProgram::_createUnlinkedKernels() {
  constexpr auto kSignature = "rt_int rtProgram::_createUnlinkedKernels()";
  // This lock is released on return, before getInfo takes it again for the query itself.
  std::scoped_lock lock(mMutex);
  if (mContents.kernels.empty()) {
    return refuse(CL_INVALID_VALUE,
                  "%s: [Binary] CL_PROGRAM_THIN_BINARY_SIZES_QBX and CL_PROGRAM_THIN_BINARIES_QBX must be after "
                  "clBuildProgram(buildStep:%d).\n",
                  kSignature, binaryType());
  }
  for (const auto& kernel : mContents.kernels) {
    if (!kernel->getInstructionMemory().empty()) continue;
    const std::string name = kernel->name();  // a failure below erases the kernel
    RT_WARNING("[Binary] automatically create kernel:%s.\n", name.c_str());
    // Without intermediate code the kernel is neither tried nor erased, and no id is used up.
    if (mContents.intermediateCode.empty()) {
      return refuse(CL_INVALID_VALUE, "%s: [Binary] no compile out to create kernel:%s !!!\n", kSignature,
                    name.c_str());
    }
    pRtGbl->kernelIds.next();  // every attempt at a kernel takes an id
    std::shared_ptr<KernelInfoCL> info;
    // A failure may have erased an element of the very list that the loop walks, so the loop must
    // be left at once. The caller sees CL_INVALID_VALUE whatever the inner code was.
    if (_genKernelInfo(name, info) != CL_SUCCESS) {
      return refuse(CL_INVALID_VALUE, "%s: [kernel] program(%p) create kernel(%s) failed \n", kSignature, this,
                    name.c_str());
    }
    RT_INFO("[kernel] program(%p) create kernel(%s) automatically \n", this, name.c_str());
  }
  return CL_SUCCESS;
}

// For the thin form, every query first requires that all kernels have code, whichever parameter is
// asked for. That step locks mMutex itself and so has to run before the lock below.
cl_int rtProgram::getInfo(cl_program_info param, QueryReply reply, BinaryForm form) {
  if (const cl_int err = form == BinaryForm::kThin ? _createUnlinkedKernels() : CL_SUCCESS) return err;
  std::scoped_lock lock(mMutex);
  return _getInfo(param, reply, form);
}

cl_int rtProgram::_getInfo(cl_program_info param, QueryReply reply, BinaryForm form) const {
  constexpr auto kSignature = "cl_int rtProgram::_getInfo(cl_program_info, rt_bool, rt_size, void *, rt_size *)";
  const auto& kernels = mContents.kernels;
  // This only logs. The query is still answered, with a count of 0 or an empty text.
  if (kernels.empty() && (param == CL_PROGRAM_NUM_KERNELS || param == CL_PROGRAM_KERNEL_NAMES)) {
    RT_ERROR("%s: program has no kernelInfos \n", kSignature);
  }
  switch (param) {
    case CL_PROGRAM_REFERENCE_COUNT: return reply.with(referenceCount());
    case CL_PROGRAM_CONTEXT: return reply.with(mContext->apiValue());
    case CL_PROGRAM_NUM_DEVICES: return reply.with(cl_uint{1});
    case CL_PROGRAM_DEVICES: return mContext->getInfo(CL_CONTEXT_DEVICES, reply);
    case CL_PROGRAM_SOURCE: return reply.withText(mSource);
    case CL_PROGRAM_BINARY_SIZES: return reply.with(getPackedBinarySize(mContents, form));
    case CL_PROGRAM_BINARIES: return getBinaries(reply, form);
    case CL_PROGRAM_NUM_KERNELS: return reply.with(kernels.size());
    case CL_PROGRAM_KERNEL_NAMES: {
      std::string names;
      // Only the first kernel goes without a separator, so kernels a and b give "a;b".
      for (const auto& kernel : kernels) names += (kernel == kernels.front() ? "" : ";") + kernel->name();
      return reply.withText(names);
    }
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid paramName(0x%x) !!\n", kSignature, param);
  }
}

// The reply's value is not the answer here, but an array of one pointer to where the answer goes.
cl_int rtProgram::getBinaries(QueryReply reply, BinaryForm form) const {
  constexpr auto kSignature =
      "static cl_int rtProgram::getInfo(cl_program, cl_program_info, rt_size, void *, rt_size *, rt_bool)";
  rt_uchar* destination = nullptr;
  // The size given is that of the pointer array, not of the binary. Size 0 skips the writing and
  // only reports the array's size. The destination's capacity is not passed in, so the caller must
  // provide as many bytes as CL_PROGRAM_BINARY_SIZES reports for the same form.
  if (reply.size == sizeof destination) {
    // A missing array and a null entry in it end in the same refusal.
    if (reply.value != nullptr) destination = *static_cast<rt_uchar**>(reply.value);
    if (destination == nullptr) {
      return refuse(CL_INVALID_VALUE, "%s: [Binary] param_value(%d) == NULL.\n", kSignature, 0);
    }
    packBinary(mContents, form, destination);
  } else if (reply.size != 0) {
    if (reply.sizeRet != nullptr) *reply.sizeRet = 0;
    return refuse(CL_INVALID_VALUE, "%s: [Binary] param_value_size(%zu) != sizeof(char *) .\n, ", kSignature,
                  reply.size);
  }
  if (reply.sizeRet != nullptr) *reply.sizeRet = sizeof destination;
  return CL_SUCCESS;
}

cl_int rtProgram::getBuildInfo(cl_device_id device, cl_program_build_info param, QueryReply reply) const {
  constexpr auto kSignature = "cl_int rtProgram::_getBuildInfo(cl_program_build_info, rt_size, void *, rt_size *)";
  // The list is always well formed here, with one entry at a valid address, so the only error
  // possible is CL_INVALID_DEVICE.
  if (const cl_int err = checkDeviceListValid(1, &device)) return err;
  std::scoped_lock lock(mMutex);
  switch (param) {
    case CL_PROGRAM_BUILD_STATUS: return reply.with(mBuildStatus);
    case CL_PROGRAM_BUILD_OPTIONS: return reply.withText(mContents.options);
    case CL_PROGRAM_BUILD_LOG: return reply.withText(kBuildLog);
    case CL_PROGRAM_BINARY_TYPE: return reply.with(binaryType());
    default: return refuse(CL_INVALID_VALUE, "%s: Invalid paramName(0x%x) !!\n", kSignature, param);
  }
}

// Kernels decide first, so a program that also carries intermediate code still counts as an
// executable. When its last kernel has been erased, the answer falls back to library or compiled
// object, or to none without intermediate code. It takes no lock; getBuildInfo and
// _createUnlinkedKernels call it with mMutex held.
cl_program_binary_type rtProgram::binaryType() const {
  if (!mContents.kernels.empty()) return CL_PROGRAM_BINARY_TYPE_EXECUTABLE;
  if (mContents.intermediateCode.empty()) return CL_PROGRAM_BINARY_TYPE_NONE;
  return isLibrary() ? CL_PROGRAM_BINARY_TYPE_LIBRARY : CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT;
}
