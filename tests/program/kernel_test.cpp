/*
 * Drives the public OpenCL calls on kernels: creation from a program or straight from a compiler
 * binary, queries, setting arguments, and the warnings and hints in the log. Most tests build a
 * KernelDescription with deliberate faults, turn it into a kernel through one of the two
 * toolchains, and compare the status code. Where a call has several faults at once, the expected
 * code fixes the order of the checks, so changing that order in the runtime shows up here. The log
 * tests run in a process of their own, because they depend on settings and on kernel ids.
 */
#include "declarations.h"
#include "support/buffers.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr Toolchain kLanguage = Toolchain::kKernelLanguage;
constexpr Toolchain kCompiler = Toolchain::kCompilerBinary;

class KernelTest : public ContextTest {
 protected:
  // Goes through makeKernel, which is for declarations that are expected to work. Faulty ones use
  // tryKernel and look at its code.
  Kernel kernelWith(std::vector<Parameter> parameters, Toolchain toolchain = kLanguage) {
    return makeKernel(mContext, {.name = "k", .parameters = std::move(parameters)}, toolchain);
  }

  // These release the kernel again.
  static cl_int create(cl_program program, const char* name) {
    // OpenCL codes are 0 or negative, so a 1 that is still there afterwards shows that the call
    // did not set the code.
    cl_int err = 1;
    const Kernel kernel(clCreateKernel(program, name, &err));
    // A handle and an error must exclude each other. The check sits here so that each caller gets
    // it along with the returned code.
    EXPECT_EQ(kernel != nullptr, err == CL_SUCCESS);
    return err;
  }
  static cl_int create(cl_context context, cl_device_id device, const char* name, const Bytes& binary) {
    cl_int err = 1;
    const Kernel kernel(ciCreateKernelWithBinaryQBX(context, device, name, binary.data(), binary.size(), &err));
    EXPECT_EQ(kernel != nullptr, err == CL_SUCCESS);
    return err;
  }
};

TEST_F(KernelTest, CreationFromAProgramChecksTheProgramAndTheName) {
  // The two kernels named a differ in their number of arguments, which tells below which of them
  // was picked.
  const Program program = makeProgram(mContext, {{{.name = "a"},
                                                  {.name = "a", .parameters = {global("g")}},
                                                  {.name = "bare", .code = Bytes()},
                                                  {.name = "bare", .code = Bytes()}}});
  EXPECT_EQ(create(bogus<cl_program>(), "a"), CL_INVALID_PROGRAM);
  // The program is checked before the name, so the null name is not what gets reported.
  EXPECT_EQ(create(bogus<cl_program>(), nullptr), CL_INVALID_PROGRAM);
  // A program with nothing but intermediate code has no kernels to offer, which counts as a fault
  // of the program and not of the name.
  EXPECT_EQ(create(makeProgram(mContext, {.intermediateCode = {{1}}}), "a"), CL_INVALID_PROGRAM);
  EXPECT_EQ(create(program, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(create(program, "A"), CL_INVALID_KERNEL_NAME);
  // The order of these two lines matters. The first attempt finds a kernel without code and
  // reports that; after it the name is no longer found, although the program was built with two
  // kernels of that name.
  EXPECT_EQ(create(program, "bare"), CL_LINKER_NOT_AVAILABLE);
  EXPECT_EQ(create(program, "bare"), CL_INVALID_KERNEL_NAME);
  const Kernel first(clCreateKernel(program, "a", nullptr));
  // No arguments means the first a was picked, as the second one has g.
  EXPECT_EQ(query<cl_uint>(clGetKernelInfo, first, CL_KERNEL_NUM_ARGS), 0u);
}

TEST_F(KernelTest, CreationFromACompilerBinaryChecksItsArgumentsAndFlags) {
  // 0x687 is the whole set of flags that the platform supports, as the message below spells out,
  // so this binary must pass with all of them set. 0x800 lies outside that set.
  const Bytes binary = writeCompilerBinary(KernelDescription{.name = "k", .otherFlags = 0x687});
  EXPECT_CL(create(mContext, mDevice, "k", binary));
  EXPECT_EQ(create(bogus<cl_context>(), mDevice, "k", binary), CL_INVALID_CONTEXT);
  EXPECT_EQ(create(mContext, nullptr, "k", binary), CL_INVALID_DEVICE);
  EXPECT_EQ(create(mContext, mDevice, nullptr, binary), CL_INVALID_VALUE);
  // In the order context, device, name.
  EXPECT_EQ(create(bogus<cl_context>(), nullptr, nullptr, binary), CL_INVALID_CONTEXT);
  EXPECT_EQ(create(mContext, nullptr, nullptr, binary), CL_INVALID_DEVICE);

  const zvec_host::LogCapture log;
  EXPECT_EQ(create(mContext, mDevice, "k", writeCompilerBinary(KernelDescription{.otherFlags = 0x800})),
            CL_INVALID_BINARY);
  EXPECT_TRUE(log.contains("exeInfoFlag(0x800) is invalid for the platform supportedExeFlagBit(0x687)"));
}

TEST_F(KernelTest, ACompilerBinaryThatIsCutOrChangedIsRefused) {
  const zvec_host::LogCapture quiet;
  const Bytes binary =
      writeCompilerBinary(KernelDescription{.name = "k", .parameters = {global("g")}, .constants = {1}});
  // For each position, one copy has that byte inverted and another ends just before it, the first
  // of them being empty. Nothing repairs the binary afterwards, so the change itself must be
  // noticed.
  for (size_t i = 0; i < binary.size(); ++i) {
    Bytes changed = binary;
    changed[i] ^= 0xff;
    EXPECT_EQ(create(mContext, mDevice, "k", changed), CL_INVALID_BINARY) << i;
    EXPECT_EQ(create(mContext, mDevice, "k", Bytes(binary.begin(), binary.begin() + i)), CL_INVALID_BINARY) << i;
  }
}

TEST_F(KernelTest, DeclarationsThatCannotBePassedRefuseTheKernel) {
  // This is 8388607, and 512 of them stay 512 bytes short of 4 GiB. Rounded up to whole words each
  // becomes 8388608, and 512 times that is exactly 2^32, which no longer fits in 32 bits. The row
  // that uses it fails only if the rounded sizes are added up.
  constexpr int32_t kLargest = (1 << 23) - 1;
  // Several rows come in pairs around a limit, such as 15 and 16 bytes for bits 5 and 22, or 7 and
  // 8 bytes for bits 11 and 6. The toolchain matters as well: bit 11 alone is refused here for the
  // kernel language, while a compiler binary with it can be made and fails later, when the
  // argument is set.
  const struct {
    Toolchain toolchain;
    std::vector<Parameter> parameters;
    cl_int code;
  } cases[] = {
      {kLanguage, {global("g"), declared({10})}, CL_LINK_PROGRAM_FAILURE},
      {kLanguage, {declared({9, 5})}, CL_LINK_PROGRAM_FAILURE},
      {kLanguage, {declared({38, 5})}, CL_LINK_PROGRAM_FAILURE},
      {kLanguage, {declared({6}, 8)}, CL_INVALID_KERNEL},       // a long that is not split
      {kLanguage, {declared({3, 32})}, CL_INVALID_KERNEL},      // a scalar in pairs
      {kLanguage, {declared({11})}, CL_INVALID_KERNEL},         // no element type
      {kLanguage, {declared({5, 22}, 15)}, CL_INVALID_KERNEL},  // int4 in 15 bytes
      {kLanguage, {declared({5, 22}, 16)}, CL_SUCCESS},
      {kCompiler, {global("g"), declared({10, 11})}, CL_LINK_PROGRAM_FAILURE},
      {kCompiler, {declared({5})}, CL_LINK_PROGRAM_FAILURE},
      {kCompiler, {declared({11}, 0)}, CL_LINK_PROGRAM_FAILURE},
      {kCompiler, {declared({11, 3}, -1)}, CL_LINK_PROGRAM_FAILURE},
      {kCompiler, {declared({11, 6}, 7)}, CL_LINK_PROGRAM_FAILURE},
      {kCompiler, std::vector(512, declared({11, 5}, kLargest)), CL_LINK_PROGRAM_FAILURE},  // 4 GiB in all
      {kCompiler, {declared({11, 6}, 8), declared({39, 10, 11})}, CL_SUCCESS},
  };
  for (const auto& row : cases) {
    cl_int err = 1;
    const Kernel kernel = tryKernel(mContext, {.name = "k", .parameters = row.parameters}, row.toolchain, err);
    // In the rows that expect a failure the faulty parameter comes last, so it is the one worth
    // printing.
    EXPECT_EQ(err, row.code) << describe(row.parameters.back());
  }
}

TEST_F(KernelTest, CodeThatFindsNoDeviceMemoryIsUploadedByTheNextCreation) {
  const Program program = makeProgram(mContext, {{{.name = "k"}}});
  const Bytes binary = writeCompilerBinary(KernelDescription{.name = "k"});
  {
    // The failure is in force for this block only, so the creation after both blocks can get its
    // memory.
    const zvec_host::Failure failure(zvec_host::kAllocationStep);
    EXPECT_EQ(create(program, "k"), CL_OUT_OF_RESOURCES);
  }
  {
    const zvec_host::Failure failure(zvec_host::kAllocationStep);
    EXPECT_EQ(create(mContext, mDevice, "k", binary), CL_OUT_OF_RESOURCES);
  }
  const size_t blocks = zvec_host::liveDramBlocks();
  EXPECT_CL(create(program, "k"));
  // The count stays one higher although create has released its kernel again: the code outlives
  // the kernel while the program is there. It also shows that the failed attempts did not leave
  // the program unusable.
  EXPECT_EQ(zvec_host::liveDramBlocks(), blocks + 1);
}

TEST_F(KernelTest, AllKernelsOfAProgramAreCreatedInOrderUntilOneFails) {
  // Named against the alphabet, so that the order of the program cannot be mistaken for a sorted
  // one.
  const Program program = makeProgram(mContext, {{{.name = "b"}, {.name = "a"}}});
  std::array<cl_kernel, 2> kernels{};
  cl_uint count = 0;
  EXPECT_EQ(clCreateKernelsInProgram(nullptr, 0, nullptr, &count), CL_INVALID_PROGRAM);
  // Room for one kernel is too little for two. The same number is refused with a null array as
  // well, and neither failure may touch the count.
  EXPECT_EQ(clCreateKernelsInProgram(program, 1, kernels.data(), &count), CL_INVALID_VALUE);
  EXPECT_EQ(clCreateKernelsInProgram(program, 1, nullptr, &count), CL_INVALID_VALUE);
  EXPECT_EQ(count, 0u);
  ASSERT_CL(clCreateKernelsInProgram(program, 0, nullptr, &count));
  EXPECT_EQ(count, 2u);
  ASSERT_CL(clCreateKernelsInProgram(program, 2, kernels.data(), nullptr));
  // The temporary Kernel takes over the handle and releases it after the query. The array then
  // still holds the old values, which the next call has to overwrite.
  EXPECT_EQ(query<std::string>(clGetKernelInfo, Kernel(kernels[0]), CL_KERNEL_FUNCTION_NAME), "b");
  EXPECT_EQ(query<std::string>(clGetKernelInfo, Kernel(kernels[1]), CL_KERNEL_FUNCTION_NAME), "a");

  const Program broken = makeProgram(mContext, {{{.name = "good"}, {.name = "bad", .parameters = {declared({10})}}}});
  EXPECT_EQ(clCreateKernelsInProgram(broken, 2, kernels.data(), nullptr), CL_LINK_PROGRAM_FAILURE);
  // The kernel made before the failure stays in the array and belongs to the caller, who must
  // release it. The slot of the failed one is null, although it held an old handle before the
  // call.
  EXPECT_CL(clReleaseKernel(kernels[0]));
  EXPECT_EQ(kernels[1], nullptr);
}

TEST_F(KernelTest, AKernelOfAProgramAnswersEveryQuery) {
  const Program program = makeProgram(mContext, {{{.name = "k",
                                                   .parameters = {local("a"), local("b"), local("unset")},
                                                   .constants = Bytes(10),
                                                   .localMemorySize = 256,
                                                   .privateMemorySize = 32,
                                                   .usesGtcl = true,
                                                   .workGroupSize = {8, 4, -1}}}});
  const Kernel kernel(clCreateKernel(program, "k", nullptr));
  // The third argument stays unset on purpose, so the local memory reported below has to cope with
  // an argument that has no size yet.
  setArgs(kernel, LocalMemory{64}, LocalMemory{0xffffffff});
  // The count is 2 with this extra hold, and the release that follows must bring it back, or the
  // kernel would outlive the test.
  ASSERT_CL(clRetainKernel(kernel));
  EXPECT_EQ(query<cl_uint>(clGetKernelInfo, kernel, CL_KERNEL_REFERENCE_COUNT), 2u);
  ASSERT_CL(clReleaseKernel(kernel));
  EXPECT_EQ(query<cl_uint>(clGetKernelInfo, kernel, CL_KERNEL_NUM_ARGS), 3u);
  EXPECT_EQ(query<cl_context>(clGetKernelInfo, kernel, CL_KERNEL_CONTEXT), mContext.get());
  EXPECT_EQ(query<cl_program>(clGetKernelInfo, kernel, CL_KERNEL_PROGRAM), program.get());
  EXPECT_EQ(query<cl_ulong>(clGetKernelInfo, kernel, CL_KERNEL_ATTRIBUTE_BITS_QBX), 1u + 8 + 16);
  EXPECT_EQ(clGetKernelInfo(kernel, CL_KERNEL_ATTRIBUTES, 0, nullptr, nullptr), CL_INVALID_VALUE);

  // The local memory is the kernel's own 256 plus the two sizes that were set: 256 + 64 +
  // 4294967295 = 4294967615, which needs more than 32 bits. The argument table has 4 bytes for
  // each of the three arguments, set or not, which makes 12.
  const std::pair<cl_uint, cl_ulong> sizes[] = {
      {CL_KERNEL_WORK_GROUP_SIZE, 64},    {CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, 64},
      {CL_KERNEL_PRIVATE_MEM_SIZE, 32},   {CL_KERNEL_LOCAL_MEM_SIZE, 256 + 64 + 0xfffffffful},
      {CL_KERNEL_ARG_TABLE_SIZE_QBX, 12}, {CL_KERNEL_CONST_POOL_SIZE_QBX, 10},
  };
  for (const auto& [param, size] : sizes) {
    EXPECT_EQ(query<cl_ulong>(clGetKernelWorkGroupInfo, kernel, mDevice, param), size) << param;
  }
  EXPECT_THAT(queryArray<size_t>(clGetKernelWorkGroupInfo, kernel, mDevice, CL_KERNEL_COMPILE_WORK_GROUP_SIZE),
              ElementsAre(8, 4, SIZE_MAX));
  for (const cl_uint unknown : {cl_uint{CL_KERNEL_GLOBAL_WORK_SIZE}, cl_uint{CL_KERNEL_ATTRIBUTES}}) {
    EXPECT_EQ(clGetKernelWorkGroupInfo(kernel, mDevice, unknown, 0, nullptr, nullptr), CL_INVALID_VALUE) << unknown;
  }
  // A null device is refused even though the kernel belongs to a context with a device that could
  // have been assumed.
  EXPECT_EQ(clGetKernelWorkGroupInfo(kernel, nullptr, CL_KERNEL_WORK_GROUP_SIZE, 0, nullptr, nullptr),
            CL_INVALID_DEVICE);
}

TEST_F(KernelTest, AKernelFromACompilerBinaryHasNoProgramAndFewQueries) {
  const Kernel kernel = makeKernel(mContext, {.name = "k", .parameters = {global("g")}, .usesEdma = true}, kCompiler);
  EXPECT_EQ(query<std::string>(clGetKernelInfo, kernel, CL_KERNEL_FUNCTION_NAME), "k");
  EXPECT_EQ(query<cl_ulong>(clGetKernelInfo, kernel, CL_KERNEL_ATTRIBUTE_BITS_QBX), 2u + 4);
  // There is no program to return, and the query says so with an error, not with a null handle.
  EXPECT_EQ(clGetKernelInfo(kernel, CL_KERNEL_PROGRAM, 0, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetKernelWorkGroupInfo(kernel, mDevice, CL_KERNEL_WORK_GROUP_SIZE, 0, nullptr, nullptr),
            CL_INVALID_KERNEL);
  // The device is checked before the kernel: with a valid device the same query gives
  // CL_INVALID_KERNEL.
  EXPECT_EQ(clGetKernelWorkGroupInfo(kernel, nullptr, CL_KERNEL_WORK_GROUP_SIZE, 0, nullptr, nullptr),
            CL_INVALID_DEVICE);
  // Before the index, which is past the last argument.
  EXPECT_EQ(clGetKernelArgInfo(kernel, 1, CL_KERNEL_ARG_NAME, 0, nullptr, nullptr), CL_INVALID_KERNEL);
}

TEST_F(KernelTest, ArgumentQueriesReportTheDeclaration) {
  // The first three rows set several bits of one group, and the lowest one decides. In the first
  // row 14 wins over 15 and gives read only, and 29 wins over 30 and gives const; in the second
  // row 15 wins over 16, and 30 over 31. So a single qualifier is reported even when two are
  // declared.
  const struct {
    Parameter parameter;
    cl_uint address, access;
    cl_ulong qualifier;
  } cases[] = {
      {declared({25, 14, 15, 29, 30}), CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ACCESS_READ_ONLY,
       CL_KERNEL_ARG_TYPE_CONST},
      {declared({28, 15, 16, 30, 31}), CL_KERNEL_ARG_ADDRESS_GLOBAL, CL_KERNEL_ARG_ACCESS_WRITE_ONLY,
       CL_KERNEL_ARG_TYPE_RESTRICT},
      {declared({27, 16, 31}), CL_KERNEL_ARG_ADDRESS_CONSTANT, CL_KERNEL_ARG_ACCESS_READ_WRITE,
       CL_KERNEL_ARG_TYPE_VOLATILE},
      {local("tile"), CL_KERNEL_ARG_ADDRESS_LOCAL, CL_KERNEL_ARG_ACCESS_NONE, 0},
      {value<uint16_t>("taps", 8), CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, 0},
      {longAddress("far"), CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, 0},
      {semaphore("s"), CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, 0},
      {structure<int[2]>("pair"), CL_KERNEL_ARG_ADDRESS_PRIVATE, CL_KERNEL_ARG_ACCESS_NONE, 0},
  };
  std::vector<Parameter> parameters;
  // All rows go into one kernel, so the index of a row is also the index of its argument. The
  // queries for taps below count on it being the fifth.
  for (const auto& row : cases) parameters.push_back(row.parameter);
  const Kernel kernel = kernelWith(parameters);
  for (cl_uint i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(query<cl_uint>(clGetKernelArgInfo, kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER), cases[i].address);
    EXPECT_EQ(query<cl_uint>(clGetKernelArgInfo, kernel, i, CL_KERNEL_ARG_ACCESS_QUALIFIER), cases[i].access);
    EXPECT_EQ(query<cl_ulong>(clGetKernelArgInfo, kernel, i, CL_KERNEL_ARG_TYPE_QUALIFIER), cases[i].qualifier);
  }
  EXPECT_EQ(query<std::string>(clGetKernelArgInfo, kernel, 4, CL_KERNEL_ARG_NAME), "taps");
  EXPECT_EQ(query<std::string>(clGetKernelArgInfo, kernel, 4, CL_KERNEL_ARG_TYPE_NAME), "ushort8");
  // This parameter belongs to clGetKernelInfo and has no meaning for an argument.
  EXPECT_EQ(clGetKernelArgInfo(kernel, 4, CL_KERNEL_FUNCTION_NAME, 0, nullptr, nullptr), CL_INVALID_VALUE);
  // The index is checked before the parameter.
  const auto pastTheLast = static_cast<cl_uint>(std::size(cases));
  EXPECT_EQ(clGetKernelArgInfo(kernel, pastTheLast, CL_KERNEL_ARG_NAME, 0, nullptr, nullptr), CL_INVALID_ARG_INDEX);
  EXPECT_EQ(clGetKernelArgInfo(kernel, pastTheLast, CL_KERNEL_FUNCTION_NAME, 0, nullptr, nullptr),
            CL_INVALID_ARG_INDEX);
}

TEST_F(KernelTest, EachBufferKindAcceptsItsMemories) {
  // The order must match the letters in accepts. The last entry is an empty handle, which passes a
  // null buffer.
  const Buffer buffers[] = {makeBuffer(mContext, 64), makeBuffer(mContext, 64, CL_MEM_HIGH_ADDR_QBX),
                            makeBuffer(mContext, 64, CL_MEM_ALLOC_ON_NXU_TCM_QBX),
                            makeBuffer(mContext, 64, CL_MEM_ALLOC_ON_ZVEC_L1_QBX), Buffer()};
  const struct {
    Toolchain toolchain;
    Parameter parameter;
    // One character for each buffer, with a dash where it is refused. "D-T-0" takes DRAM, TCM and
    // a null buffer, but neither high DRAM nor L1.
    std::string_view accepts;  // DRAM, high DRAM, TCM, L1, none
  } cases[] = {
      {kLanguage, global("global"), "D-T-0"},     {kLanguage, fastGlobal("fast"), "---L0"},
      {kLanguage, constant("constant"), "D-TL0"}, {kLanguage, longAddress("long"), "DH--0"},
      {kCompiler, global("pointer"), "D-TL0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.parameter.name);
    const Kernel kernel = kernelWith({row.parameter}, row.toolchain);
    for (size_t i = 0; i < std::size(buffers); ++i) {
      // The same kernel takes all five buffers in turn, so a refusal must not stop a later buffer
      // from being set.
      EXPECT_EQ(setArg(kernel, 0, buffers[i]), row.accepts[i] == '-' ? CL_INVALID_ARG_VALUE : CL_SUCCESS) << i;
    }
    // A handle of another kind is no memory object at all, which gets a different code from a
    // buffer in the wrong memory.
    EXPECT_EQ(setArg(kernel, 0, mContext), CL_INVALID_MEM_OBJECT);
    // The size of 4 is refused before the pointer is read, so a pointer that leads nowhere does no
    // harm.
    EXPECT_EQ(clSetKernelArg(kernel, 0, 4, bogus<void*>()), CL_INVALID_ARG_SIZE);
  }
}

TEST_F(KernelTest, OtherArgumentsCheckTheirSizeAndValue) {
  // A real handle of the wrong kind: its 8 bytes can be read, so the rows that use it fail for
  // what it is and not for a bad address.
  const cl_context notASemaphore = mContext;
  const struct {
    Toolchain toolchain;
    Parameter parameter;
    size_t size;
    const void* value;
    cl_int code;
  } cases[] = {
      {kLanguage, local("l"), 0, nullptr, CL_INVALID_ARG_SIZE},
      {kLanguage, local("l"), 0x100000000, nullptr, CL_INVALID_ARG_SIZE},
      {kLanguage, local("l"), 0, &notASemaphore, CL_INVALID_ARG_VALUE},
      {kLanguage, semaphore("s"), 4, nullptr, CL_INVALID_ARG_SIZE},
      {kLanguage, semaphore("s"), 8, nullptr, CL_INVALID_ARG_VALUE},
      {kCompiler, semaphore("s"), 8, &notASemaphore, CL_INVALID_ARG_VALUE},
      {kCompiler, value<int8_t>("c"), 4, &notASemaphore, CL_INVALID_ARG_SIZE},
      {kCompiler, declared({11}), 4, &notASemaphore, CL_INVALID_ARG_VALUE},  // no scalar type
  };
  for (const auto& row : cases) {
    EXPECT_EQ(clSetKernelArg(kernelWith({row.parameter}, row.toolchain), 0, row.size, row.value), row.code)
        << describe(row.parameter) << " set with " << row.size;
  }
  // Setting past the last argument gives this code, while asking about such an argument gives
  // CL_INVALID_ARG_INDEX.
  EXPECT_EQ(setArg(kernelWith({global("g")}), 1, cl_mem{}), CL_STANDARD_EXCEPTION_QBX);
  EXPECT_EQ(setArg(bogus<cl_kernel>(), 0, cl_mem{}), CL_INVALID_KERNEL);
}

TEST(KernelHints, WarnOfLargeCodeAndLongNamesAndSayWhereCodeLies) {
  // The names lie on both sides of the limit: 128 characters pass and 129 bring the warning. The
  // code sizes do the same around 1 KiB, with 1024 and 1025 bytes.
  const std::string usualName(128, 'u'), longName(129, 'l');
  // Kernel ids are counted for the whole process, so kid=1 can be expected only where no other
  // test has made kernels before.
  const std::string output = runInFreshProcess({{ConfigKey::kLogBits, kLogWarnings},
                                                {ConfigKey::kKernelSizeWarningKiB, 1},
                                                {ConfigKey::kPrintKernelAssembly, 1},
                                                {ConfigKey::kPrintKernelElf, 1},
                                                {ConfigKey::kPrintKernelCode, 1}},
                                               [&] {
                                                 const Context context = makeContext();
                                                 makeKernel(context, {.name = usualName, .codeSize = 1024});
                                                 makeKernel(context, {.name = longName, .codeSize = 1025});
                                                 makeKernel(context, {.name = "k"}, kCompiler);
                                               });
  EXPECT_THAT(output, Not(HasSubstr(usualName)));
  EXPECT_THAT(output, HasSubstr("The kernel name (" + longName + ") is very long."));
  EXPECT_THAT(output, HasSubstr("size(1025) is bigger then kernel size warning limit(1024)!"));
  // The brackets are escaped because this is a regular expression. The three hints must follow
  // each other directly, in the order asm, elf, str.
  const std::string hint = "Dump kernel \\(kid=1, addr=0x[0-9a-f]+\\) ";
  EXPECT_THAT(output, ContainsRegex(hint + "asm\n" + hint + "elf\n" + hint + "str\n"));
  EXPECT_THAT(output, Not(HasSubstr("kid=2")));
}

// A limit of 0 KiB turns the warning off, and so does one whose bytes do not fit in 32 bits.
class KernelSizeWarningOff : public testing::TestWithParam<uint32_t> {};

TEST_P(KernelSizeWarningOff, WhateverTheCodeSize) {
  const std::string output =
      runInFreshProcess({{ConfigKey::kLogBits, kLogWarnings}, {ConfigKey::kKernelSizeWarningKiB, GetParam()}},
                        [] { makeKernel(makeContext(), {.name = "k", .codeSize = 4096}); });
  EXPECT_THAT(output, Not(HasSubstr("kernel size warning limit")));
}

// 4 << 20 KiB is 4194304 * 1024 = 2^32 bytes, the first limit that no longer fits in 32 bits,
// where it would wrap to 0.
INSTANTIATE_TEST_SUITE_P(Limits, KernelSizeWarningOff, testing::Values(0u, 4u << 20));

}  // namespace
}  // namespace zvec_test
