// An input is a packed program binary, whose size and hash need not be right.
#include "fuzz/harness.h"
#include "program/binaries.h"

namespace zvec_test {
namespace {

// Inputs shorter than this skip sealed() in attempt(), so the reader also gets to see input that
// is too short.
constexpr size_t kSealSize = 16;

// What the library writes, it reads again, and in the full form then writes the same.
void expectStableBinary(cl_context context, cl_program program, cl_program_info sizes, cl_program_info binaries) {
  size_t size = 0;
  // A program that cannot give this form of binary is no finding, so the check ends quietly.
  if (clGetProgramInfo(program, sizes, sizeof size, &size, nullptr) != CL_SUCCESS || size == 0) return;
  const Bytes binary = binaryOf(program, sizes, binaries);
  cl_int err = CL_SUCCESS;
  const Program again = tryProgram(context, binary, err);
  ASSERT_CL(err);
  // The thin form only has to load again, and its bytes are not compared.
  if (sizes == CL_PROGRAM_BINARY_SIZES) EXPECT_EQ(binaryOf(again), binary);
}

// The first call asks for the count, which stays 0 if it fails. The handles start as null, so
// whatever the second call leaves unset is erased before the rest are wrapped.
std::vector<Kernel> kernelsOf(cl_program program) {
  cl_uint count = 0;
  clCreateKernelsInProgram(program, 0, nullptr, &count);
  std::vector<cl_kernel> made(count);
  clCreateKernelsInProgram(program, count, made.data(), nullptr);
  std::erase(made, nullptr);
  return {made.begin(), made.end()};
}

std::array<size_t, 3> localSizeOf(cl_kernel kernel) {
  const auto required =
      queryArray<size_t>(clGetKernelWorkGroupInfo, kernel, theDevice(), CL_KERNEL_COMPILE_WORK_GROUP_SIZE);
  // OpenCL reports zeros for a kernel without a required work-group size, and a launch needs at
  // least 1 in each dimension.
  const auto sizeIn = [&](size_t dimension) { return std::max<size_t>(required.at(dimension), 1); };
  return {sizeIn(0), sizeIn(1), sizeIn(2)};
}

cl_ulong l1NeedOf(cl_kernel kernel) {
  const auto size = [&](cl_uint param) {
    return query<cl_ulong>(clGetKernelWorkGroupInfo, kernel, theDevice(), param);
  };
  // Private memory is counted per lane, the other two once per work-group.
  return size(CL_KERNEL_LOCAL_MEM_SIZE) + size(CL_KERNEL_PRIVATE_MEM_SIZE) * KernelCall::kLanes +
         size(CL_KERNEL_ARG_TABLE_SIZE_QBX);
}

}  // namespace

// The kernels that matter are named kProbe, the name under which the harness registers its
// function. The kernel "other" need not run, because attempt() is satisfied by one successful
// kernel.
std::vector<Bytes> Harness::seeds() {
  using namespace zvec_host;
  const KernelDescription plain{.name = kProbe, .parameters = {global("out"), value<int32_t>("n")}};
  const KernelDescription memories{.name = kProbe,
                                   .parameters = {fastGlobal("a"), fastGlobal("g"), constant("b"), longAddress("c"),
                                                  local("d"), local("e"), semaphore("f")},
                                   .constants = Bytes(24, 1),
                                   .elf = Bytes(8, 2),
                                   .localMemorySize = 64,
                                   .stackSize = 128,
                                   .usesEdma = true,
                                   .usesOsg = true,
                                   .workGroupSize = {4, 2, 1}};
  const KernelDescription values{.name = kProbe,
                                 .parameters = {value<int8_t>("a"), structure<std::array<int32_t, 3>>("b"),
                                                value<uint16_t>("c", 3), value<int64_t>("d", 2), global("e")},
                                 .privateMemorySize = 16,
                                 .registerBytes = 20};
  return {writeThinProgramBinary({.kernels = {plain}}), writeProgramBinary({.kernels = {memories}}),
          writeProgramBinary({.kernels = {values}}),
          writeProgramBinary({.kernels = {plain, {.name = "other"}}, .options = "-g", .intermediateCode = {{1}, {}}})};
}

bool Harness::attempt(Bytes input) {
  cl_int err = CL_SUCCESS;
  // Sealing makes size and hash right again, as a mutated input would otherwise be turned away
  // before its contents are read.
  const Program program = tryProgram(mContext, input.size() < kSealSize ? input : sealed(input), err);
  if (program == nullptr) {
    // A refused input must come with this error and no other.
    EXPECT_EQ(err, CL_INVALID_BINARY);
    return false;
  }
  expectStableBinary(mContext, program, CL_PROGRAM_BINARY_SIZES, CL_PROGRAM_BINARIES);
  expectStableBinary(mContext, program, CL_PROGRAM_THIN_BINARY_SIZES_QBX, CL_PROGRAM_THIN_BINARIES_QBX);

  bool ran = false;
  for (const Kernel& kernel : kernelsOf(program)) {
    // A kernel that cannot run does not stop the ones after it.
    if (!launch(kernel, localSizeOf(kernel))) continue;
    // A kernel that ran must have fitted into local memory. If its reported needs add up to more,
    // the launch was planned with a smaller number than the true one.
    EXPECT_LE(l1NeedOf(kernel), query<cl_ulong>(clGetDeviceInfo, mDevice, CL_DEVICE_LOCAL_MEM_SIZE))
        << "a size wrapped";
    ran = true;
  }
  return ran;
}

}  // namespace zvec_test
