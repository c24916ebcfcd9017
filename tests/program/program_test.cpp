/*
 * Checks how OpenCL programs are created, queried, built, compiled and linked where no compiler is
 * at hand: work on source ends in CL_LINKER_NOT_AVAILABLE, while ready binaries load and
 * intermediate code can be gathered into a library. The fixture supplies a program from source,
 * one with kernels and one with nothing but intermediate code, plus a vector in which a callback
 * records build statuses. Many tests walk a table of bad arguments, and rows with two faults at
 * once pin down which check comes first. The last two tests run their calls in a fresh process and
 * search the output it returns.
 */
#include "binaries.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::AnyOf;
using testing::ElementsAre;
using zvec_host::LogCapture;
using zvec_host::ProgramDescription;

template <typename T>
T buildInfo(cl_program program, cl_program_build_info param) {
  return query<T>(clGetProgramBuildInfo, program, theDevice(), param);
}

// Notes the status that each call finds, which it could not if the program were locked.
void CL_CALLBACK noteStatus(cl_program program, void* statuses) {
  // The user data must be a std::vector<cl_int>. Tests read it as soon as the API call returns,
  // without waiting, so they also require the callback to have run by then.
  static_cast<std::vector<cl_int>*>(statuses)->push_back(buildInfo<cl_int>(program, CL_PROGRAM_BUILD_STATUS));
}

// The lengths are null, so the source must end in a null character. The error code is not asked
// for; a failed creation would show as a null program.
Program fromSource(cl_context context, const char* source = "kernel void k() {}") {
  return Program(clCreateProgramWithSource(context, 1, &source, nullptr, nullptr));
}

// Either of these settings would add "-g" to the options of a build.
struct WithoutDebugOption {
  zvec_host::ScopedSetting debugInfo{ConfigKey::kDebugInfo, 0};
  zvec_host::ScopedSetting programInfo{ConfigKey::kDumpProgramInfo, 0};
};

class ProgramTest : public ContextTest {
 protected:
  // Passes no device list and records the callback's status in mNotified, so a test that links can
  // tell a link that was attempted from one refused early. An empty input vector becomes a count
  // of 0.
  Program link(const char* options, std::vector<cl_program> inputs, cl_int& err) {
    return Program(
        clLinkProgram(mContext, 0, nullptr, options, inputs.size(), inputs.data(), noteStatus, &mNotified, &err));
  }

  // These are initialised after the base class, which is what makes mContext usable here.
  const Program mSource = fromSource(mContext);
  // Tests compare these kernel names, their order and the options literally, as "a;b" and "-O2".
  const Program mExecutable = makeProgram(mContext, {.kernels = {{.name = "a"}, {.name = "b"}}, .options = "-O2"});
  // Two entries of different lengths and no kernels, so a library test can see whether the entries
  // stay whole and in order.
  const Program mObject = makeProgram(mContext, {.intermediateCode = {{1}, {2, 3}}});
  std::vector<cl_int> mNotified;
};

TEST_F(ProgramTest, SourceStringsAreJoined) {
  const char* strings[] = {"ab", "cd", nullptr};
  // A length of 1 takes just "a" from "ab", and a length of 0 means that the string runs to its
  // null character, so "cd" is taken whole and the result is "acd".
  const size_t lengths[] = {1, 0};
  const Program program(clCreateProgramWithSource(mContext, 2, strings, lengths, nullptr));
  EXPECT_EQ(query<std::string>(clGetProgramInfo, program, CL_PROGRAM_SOURCE), "acd");

  const auto refusal = [](cl_context context, cl_uint count, const char** texts) {
    // Starts as success, so a refusal that forgot to write the error code would not match any of
    // the codes expected below.
    cl_int err = CL_SUCCESS;
    EXPECT_EQ(clCreateProgramWithSource(context, count, texts, nullptr, &err), nullptr);
    return err;
  };
  EXPECT_EQ(refusal(nullptr, 2, strings), CL_INVALID_CONTEXT);
  // Both the context and the count are bad here, which shows that the context is checked first.
  EXPECT_EQ(refusal(nullptr, 0, nullptr), CL_INVALID_CONTEXT);
  EXPECT_EQ(refusal(mContext, 0, strings), CL_INVALID_VALUE);
  // A count of 3 reaches the null pointer at the end of the array; the strings before it are
  // valid.
  EXPECT_EQ(refusal(mContext, 3, strings), CL_INVALID_VALUE);
  EXPECT_EQ(refusal(mContext, 1, nullptr), CL_INVALID_VALUE);
}

TEST_F(ProgramTest, CreationFromABinaryChecksEachArgument) {
  const Bytes binary = binaryOf(mExecutable);
  const size_t length = binary.size();
  const uint8_t *bytes = binary.data(), *noBytes = nullptr;
  // Both entries are the valid device, so the row that passes two is refused for its count and not
  // for a bad entry.
  const cl_device_id devices[] = {mDevice, mDevice}, noDevice = nullptr;
  // A mark that no expected code equals. A row that leaves out its status expects 99 to survive,
  // meaning that the call did not write to the status array. That holds for the refused rows and
  // also for the successful one without a device list.
  constexpr cl_int kUntouched = 99;
  const struct {
    cl_context context;
    cl_uint numDevices;
    const cl_device_id* devices;
    const size_t* lengths;
    const uint8_t** binaries;
    cl_int code;
    cl_int status = kUntouched;
  } cases[] = {
      {mContext, 1, devices, &length, &bytes, CL_SUCCESS, CL_SUCCESS},
      {mContext, 0, nullptr, &length, &bytes, CL_SUCCESS},
      {nullptr, 1, devices, &length, &bytes, CL_INVALID_CONTEXT},
      {mContext, 2, devices, &length, &bytes, CL_INVALID_VALUE},
      {mContext, 0, devices, &length, &bytes, CL_INVALID_VALUE},
      {mContext, 1, nullptr, &length, &bytes, CL_INVALID_VALUE},
      {mContext, 1, &noDevice, &length, &bytes, CL_INVALID_DEVICE},
      {mContext, 1, devices, nullptr, &bytes, CL_INVALID_VALUE},
      {mContext, 1, devices, &length, nullptr, CL_INVALID_VALUE},
      {mContext, 1, devices, &length, &noBytes, CL_INVALID_BINARY},
      {mContext, 1, &noDevice, &length, &noBytes, CL_INVALID_DEVICE},
      {nullptr, 2, devices, &length, &noBytes, CL_INVALID_CONTEXT},
  };
  for (const auto& row : cases) {
    // The index of the row. It needs the loop variable to be a reference into the array; with a
    // copy the subtraction would be meaningless.
    SCOPED_TRACE(&row - cases);
    cl_int err = kUntouched, status = kUntouched;
    const Program program(
        clCreateProgramWithBinary(row.context, row.numDevices, row.devices, row.lengths, row.binaries, &status, &err));
    EXPECT_EQ(err, row.code);
    EXPECT_EQ(status, row.status);
  }
  // The status array is optional.
  cl_int err = kUntouched;
  const Program withoutStatus(clCreateProgramWithBinary(mContext, 1, devices, &length, &bytes, nullptr, &err));
  EXPECT_EQ(err, CL_SUCCESS);
}

TEST_F(ProgramTest, QueriesDescribeTheProgram) {
  // Asserted, because the release below would otherwise give up the fixture's own reference. The
  // pair leaves the count as it was.
  ASSERT_CL(clRetainProgram(mExecutable));
  EXPECT_EQ(query<cl_uint>(clGetProgramInfo, mExecutable, CL_PROGRAM_REFERENCE_COUNT), 2u);
  ASSERT_CL(clReleaseProgram(mExecutable));
  EXPECT_EQ(query<cl_context>(clGetProgramInfo, mExecutable, CL_PROGRAM_CONTEXT), mContext.get());
  EXPECT_EQ(query<cl_uint>(clGetProgramInfo, mExecutable, CL_PROGRAM_NUM_DEVICES), 1u);
  EXPECT_EQ(query<cl_device_id>(clGetProgramInfo, mExecutable, CL_PROGRAM_DEVICES), mDevice);
  EXPECT_EQ(query<size_t>(clGetProgramInfo, mExecutable, CL_PROGRAM_NUM_KERNELS), 2u);
  EXPECT_EQ(query<std::string>(clGetProgramInfo, mExecutable, CL_PROGRAM_KERNEL_NAMES), "a;b");
  EXPECT_EQ(query<std::string>(clGetProgramInfo, mSource, CL_PROGRAM_KERNEL_NAMES), "");
  EXPECT_EQ(query<size_t>(clGetProgramInfo, mSource, CL_PROGRAM_NUM_KERNELS), 0u);
  // Only the queries of its kernels report that a program has none, and they still answer.
  const struct {
    cl_program program;
    cl_program_info param;
    bool reported;
  } kernelQueries[] = {
      {mSource, CL_PROGRAM_NUM_KERNELS, true},      {mSource, CL_PROGRAM_KERNEL_NAMES, true},
      {mExecutable, CL_PROGRAM_NUM_KERNELS, false}, {mExecutable, CL_PROGRAM_KERNEL_NAMES, false},
      {mSource, CL_PROGRAM_SOURCE, false},
  };
  for (const auto& row : kernelQueries) {
    // A new capture for each row, so a message logged for an earlier row cannot count for a later
    // one.
    const LogCapture log;
    size_t size = 0;
    // Asking for the size alone is enough to bring out the message, and the query must still
    // succeed.
    EXPECT_CL(clGetProgramInfo(row.program, row.param, 0, nullptr, &size));
    EXPECT_EQ(log.contains("program has no kernelInfos \n"), row.reported) << &row - kernelQueries;
  }
  EXPECT_EQ(buildInfo<cl_int>(mExecutable, CL_PROGRAM_BINARY_TYPE), CL_PROGRAM_BINARY_TYPE_EXECUTABLE);
  EXPECT_EQ(buildInfo<cl_int>(mObject, CL_PROGRAM_BINARY_TYPE), CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT);
  EXPECT_EQ(buildInfo<cl_int>(mSource, CL_PROGRAM_BINARY_TYPE), CL_PROGRAM_BINARY_TYPE_NONE);

  // A parameter of the build query is refused by the program query, and two lines below the
  // reverse is checked.
  EXPECT_EQ(clGetProgramInfo(mSource, CL_PROGRAM_BUILD_LOG, 0, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetProgramInfo(nullptr, CL_PROGRAM_SOURCE, 0, nullptr, nullptr), CL_INVALID_PROGRAM);
  EXPECT_EQ(clGetProgramBuildInfo(mSource, mDevice, CL_PROGRAM_SOURCE, 0, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clGetProgramBuildInfo(mSource, nullptr, CL_PROGRAM_BUILD_LOG, 0, nullptr, nullptr), CL_INVALID_DEVICE);
}

TEST_F(ProgramTest, TheBinariesQueryTakesExactlyOnePointer) {
  // Both pointers are null, so the row with the right size of 8 still fails, for want of a place
  // to write the binary.
  uint8_t* destinations[2] = {};
  const struct {
    size_t size;
    void* value;
    cl_int code;
    size_t sizeRet;
  } cases[] = {
      {0, nullptr, CL_SUCCESS, 8},
      {16, destinations, CL_INVALID_VALUE, 0},
      {8, destinations, CL_INVALID_VALUE, 99},
      {8, nullptr, CL_INVALID_VALUE, 99},
  };
  for (const auto& row : cases) {
    // The 99 shows whether the size was written. A size of 16, which would hold two pointers, is
    // refused with the size set to 0, whereas a null destination or a null value leaves 99 in
    // place.
    size_t sizeRet = 99;
    EXPECT_EQ(clGetProgramInfo(mExecutable, CL_PROGRAM_BINARIES, row.size, row.value, &sizeRet), row.code);
    EXPECT_EQ(sizeRet, row.sizeRet);
    // The same call without a place for the size must give the same code.
    EXPECT_EQ(clGetProgramInfo(mExecutable, CL_PROGRAM_BINARIES, row.size, row.value, nullptr), row.code);
  }
}

TEST_F(ProgramTest, TheThinFormNeedsCodeForEveryKernel) {
  const std::string name = "a_kernel_whose_name_is_on_the_heap";
  ProgramDescription description{.kernels = {{.name = "a"}, {.name = name, .code = Bytes()}}};
  const Program withoutIr = makeProgram(mContext, description);
  // The second program differs from the first just in having intermediate code. That moves the
  // failure for the kernel with empty code from "no compile out" to a failed attempt to create the
  // kernel.
  description.intermediateCode = {{1}};
  const Program withIr = makeProgram(mContext, description);
  // Starts as an error, so the assertion below also fails if the link does not write the code.
  cl_int err = CL_INVALID_VALUE;
  const Program library = link("-create-library", {mObject}, err);
  ASSERT_CL(err);

  const std::pair<cl_program, std::string> cases[] = {
      {mSource, "(buildStep:0)"},
      {mObject, "(buildStep:1)"},
      {library, "(buildStep:2)"},
      {withoutIr, "no compile out to create kernel:" + name},
      {withIr, "create kernel(" + name + ") failed"},
  };
  for (const auto& [program, message] : cases) {
    const LogCapture log;
    // All five programs return the same code, so the log message is what tells the reasons apart.
    EXPECT_EQ(clGetProgramThinBinarySizesQBX(program, 0, nullptr, nullptr), CL_INVALID_VALUE);
    EXPECT_TRUE(log.contains(message)) << message;
  }
  // The attempt to make the kernel has removed it.
  EXPECT_EQ(thinBinaryOf(withIr), zvec_host::writeThinProgramBinary({{{.name = "a"}}}));
}

TEST_F(ProgramTest, BuildingOrCompilingSourceFailsAndCallsBack) {
  // Without this the options read back below could be "-DA" with "-g" added.
  const WithoutDebugOption plainOptions;
  EXPECT_EQ(buildInfo<cl_int>(mSource, CL_PROGRAM_BUILD_STATUS), CL_BUILD_NONE);
  EXPECT_EQ(clBuildProgram(mSource, 1, &mDevice, "-DA", noteStatus, &mNotified), CL_LINKER_NOT_AVAILABLE);
  EXPECT_EQ(buildInfo<std::string>(mSource, CL_PROGRAM_BUILD_OPTIONS), "-DA");
  EXPECT_EQ(buildInfo<std::string>(mSource, CL_PROGRAM_BUILD_LOG), "");

  const Program other = fromSource(mContext);
  // mSource has just failed to build, yet it is accepted as a header: the compile gets past its
  // argument checks and fails for lack of a compiler.
  const cl_program headers[] = {mSource, other};
  const char* names[] = {"a.h", "b.h"};
  EXPECT_EQ(clCompileProgram(other, 0, nullptr, nullptr, 2, headers, names, noteStatus, &mNotified),
            CL_LINKER_NOT_AVAILABLE);
  // One entry for the build and one for the compile. Each callback already finds CL_BUILD_ERROR,
  // so the status is set before the callback is made.
  EXPECT_THAT(mNotified, ElementsAre(CL_BUILD_ERROR, CL_BUILD_ERROR));
  EXPECT_CL(clUnloadPlatformCompiler(nullptr));
}

TEST_F(ProgramTest, BuildingABinaryChangesNothing) {
  // The build of a program that already has its kernels succeeds, but the new options are dropped,
  // the status stays CL_BUILD_NONE and no callback comes.
  EXPECT_CL(clBuildProgram(mExecutable, 0, nullptr, "-DA", noteStatus, &mNotified));
  EXPECT_EQ(buildInfo<cl_int>(mExecutable, CL_PROGRAM_BUILD_STATUS), CL_BUILD_NONE);
  EXPECT_EQ(buildInfo<std::string>(mExecutable, CL_PROGRAM_BUILD_OPTIONS), "-O2");
  // Intermediate code without kernels is not enough to build from, and this refusal does not call
  // back either.
  EXPECT_EQ(clBuildProgram(mObject, 0, nullptr, nullptr, noteStatus, &mNotified), CL_INVALID_BINARY);
  EXPECT_TRUE(mNotified.empty());

  EXPECT_EQ(clBuildProgram(mExecutable, 1, nullptr, nullptr, nullptr, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(clBuildProgram(mExecutable, 0, nullptr, nullptr, nullptr, &mNotified), CL_INVALID_VALUE);
  EXPECT_EQ(clBuildProgram(nullptr, 0, nullptr, nullptr, nullptr, nullptr), CL_INVALID_PROGRAM);
  // The program is null here too, but the user data without a callback is reported, so that check
  // precedes the one of the program.
  EXPECT_EQ(clBuildProgram(nullptr, 0, nullptr, nullptr, nullptr, &mNotified), CL_INVALID_VALUE);
  // The devices are checked before the callback.
  const cl_device_id noDevice = nullptr;
  EXPECT_EQ(clBuildProgram(mExecutable, 1, &noDevice, nullptr, nullptr, &mNotified), CL_INVALID_DEVICE);
}

TEST_F(ProgramTest, ARefusedCompileNeitherCallsBackNorChangesTheStatus) {
  const cl_program header = mObject, noHeader = nullptr;
  const char *name = "a.h", *noName = nullptr;
  const cl_device_id noDevice = nullptr;
  const struct {
    cl_program program;
    const char* options;
    cl_uint numHeaders;
    const cl_program* headers;
    const char** names;
    cl_int code;
    // Every row passes mNotified as user data, so a row with false here is the case of user data
    // without a callback.
    bool notifies = true;
    // Null stands for a count of 0 devices; any other value is passed with a count of 1.
    const cl_device_id* devices = nullptr;
  } cases[] = {
      {mSource, "", 0, &header, nullptr, CL_INVALID_VALUE},
      {mSource, "", 1, &header, nullptr, CL_INVALID_VALUE},
      {mSource, "", 1, nullptr, &name, CL_INVALID_VALUE},
      {mSource, "", 1, &header, &noName, CL_INVALID_VALUE},
      {mSource, "", 1, &noHeader, &name, CL_INVALID_PROGRAM},
      {nullptr, "", 1, &header, &name, CL_INVALID_PROGRAM},
      {mExecutable, "", 1, &header, &name, CL_INVALID_OPERATION},
      {mSource, "-O2 -x spir", 1, &header, &name, CL_INVALID_BUILD_OPTIONS},
      // User data without a callback, checked after the devices and before the programs.
      {mSource, "", 0, nullptr, nullptr, CL_INVALID_VALUE, false},
      {nullptr, "", 0, nullptr, nullptr, CL_INVALID_VALUE, false},
      {mSource, "", 0, nullptr, nullptr, CL_INVALID_DEVICE, false, &noDevice},
      // The headers come before the devices, and a binary before its options.
      {mSource, "", 1, &header, nullptr, CL_INVALID_VALUE, true, &noDevice},
      {mExecutable, "-x spir", 0, nullptr, nullptr, CL_INVALID_OPERATION},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(clCompileProgram(row.program, row.devices != nullptr ? 1 : 0, row.devices, row.options, row.numHeaders,
                               row.headers, row.names, row.notifies ? noteStatus : nullptr, &mNotified),
              row.code)
        << &row - cases;
  }
  // Checked once after all rows, since no row may call back.
  EXPECT_TRUE(mNotified.empty());
  EXPECT_EQ(buildInfo<cl_int>(mSource, CL_PROGRAM_BUILD_STATUS), CL_BUILD_NONE);
}

TEST_F(ProgramTest, ALibraryCollectsTheIntermediateCodeOfEachInputOnce) {
  // A "-g" added to the options would be stored in the library and spoil the byte comparison at
  // the end.
  const WithoutDebugOption plainOptions;
  const Program other = makeProgram(mContext, {.kernels = {{.name = "k"}}, .intermediateCode = {{4}}});
  // OpenCL codes are zero or negative, so 1 can only remain if the link did not write the code.
  cl_int err = 1;
  // mObject is given twice, but its entries {1} and {2, 3} may appear just once in the result.
  const Program library = link("-create-library", {mObject, other, mObject}, err);
  ASSERT_CL(err);
  EXPECT_THAT(mNotified, ElementsAre(CL_BUILD_SUCCESS));
  EXPECT_EQ(buildInfo<cl_int>(library, CL_PROGRAM_BINARY_TYPE), CL_PROGRAM_BINARY_TYPE_LIBRARY);
  const auto libraryOf = [](std::vector<Bytes> entries) {
    return zvec_host::writeProgramBinary({.options = "-create-library", .intermediateCode = std::move(entries)});
  };
  // The inputs may come in either order, but the entries of one input must stay together and in
  // sequence. The kernel "k" of the other input is not expected in the library.
  EXPECT_THAT(binaryOf(library), AnyOf(libraryOf({{1}, {2, 3}, {4}}), libraryOf({{4}, {1}, {2, 3}})));
}

TEST_F(ProgramTest, AnyOtherLinkFails) {
  const std::pair<std::vector<cl_program>, cl_int> cases[] = {
      {{mObject}, CL_LINKER_NOT_AVAILABLE},
      {{}, CL_INVALID_PROGRAM},
      {{mObject, nullptr}, CL_INVALID_PROGRAM},
      {{mObject, mExecutable}, CL_INVALID_PROGRAM},
  };
  cl_int err = 1;
  for (const auto& [inputs, code] : cases) {
    EXPECT_EQ(link(nullptr, inputs, err).get(), nullptr);
    EXPECT_EQ(err, code);
  }
  // Of the four links only the first passes the checks on its inputs, so it alone calls back.
  EXPECT_THAT(mNotified, ElementsAre(CL_BUILD_ERROR));

  // The callback may keep the program that failed.
  const auto keep = [](cl_program program, void* kept) {
    // The link itself returns null, so the callback is where the failed program can be got hold
    // of. The reference taken here passes to the Program whose address is the user data.
    EXPECT_CL(clRetainProgram(program));
    *static_cast<cl_program*>(kept) = program;
  };
  const cl_program input = mObject;
  Program kept;
  EXPECT_EQ(clLinkProgram(mContext, 0, nullptr, "", 1, &input, keep, kept.out(), &err), nullptr);
  EXPECT_EQ(buildInfo<cl_int>(kept, CL_PROGRAM_BINARY_TYPE), CL_PROGRAM_BINARY_TYPE_NONE);
  // With a null context the count of inputs makes no difference, so the context is checked before
  // it.
  for (const cl_uint numInputs : {1, 0}) {
    EXPECT_EQ(clLinkProgram(nullptr, 0, nullptr, "", numInputs, &input, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_CONTEXT);
  }

  // User data without a callback, checked before the inputs are looked up.
  const cl_program deadInput = bogus<cl_program>();
  // A valid input and a bogus one must give the same code; looking into the bogus handle first
  // would give another result or crash.
  for (const cl_program* inputs : {&input, &deadInput}) {
    EXPECT_EQ(clLinkProgram(mContext, 0, nullptr, "-create-library", 1, inputs, nullptr, &mNotified, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
  }
  // With no inputs the code is CL_INVALID_PROGRAM despite the stray user data, so the count is
  // checked before the callback, and the callback before the inputs themselves.
  EXPECT_EQ(clLinkProgram(mContext, 0, nullptr, "", 0, &input, nullptr, &mNotified, &err), nullptr);
  EXPECT_EQ(err, CL_INVALID_PROGRAM);
}

TEST(ProgramOptions, GainADebugFlagWhileDumpsOrDebugInformationAreOn) {
  for (const ConfigKey key : {ConfigKey::kDumpProgramInfo, ConfigKey::kDebugInfo}) {
    // Each key is switched on by itself, to show that either is enough. The log bits let the
    // warning reach the output that is searched below.
    const std::string output = runInFreshProcess({{ConfigKey::kLogBits, kLogWarnings}, {key, 1}}, [] {
      const Program program = fromSource(makeContext());
      EXPECT_EQ(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), CL_LINKER_NOT_AVAILABLE);
      // The flag is appended with a space in front even when the caller gave no options, hence the
      // leading space.
      EXPECT_EQ(buildInfo<std::string>(program, CL_PROGRAM_BUILD_OPTIONS), " -g");
    });
    EXPECT_THAT(output, testing::HasSubstr("clBuildProgram auto append -g to options")) << static_cast<int>(key);
  }
}

TEST(ProgramEntries, ShowTheCallersParameterAndTheFirstLength) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogApiCalls}}, [] {
    const Context context = makeContext();
    // The name and the 8 bytes of code fix the length of this binary at the 540 that the log is
    // searched for, so changing either, or the binary format, means changing that number.
    const Bytes binary = zvec_host::writeProgramBinary({{{.name = "k", .code = Bytes(8, 1)}}});
    const uint8_t* bytes = binary.data();
    const size_t length = binary.size();
    const Program program(clCreateProgramWithBinary(context, 0, nullptr, &length, &bytes, nullptr, nullptr));
    size_t size = 0;
    EXPECT_CL(clGetProgramInfo(program, CL_PROGRAM_THIN_BINARY_SIZES_QBX, sizeof size, &size, nullptr));
    cl_int err = CL_SUCCESS;
    // The lengths are null, so the entry in the log must show 0 for the first length without
    // reading through the pointer. The call is logged although it is refused.
    EXPECT_EQ(clCreateProgramWithBinary(context, 0, nullptr, nullptr, &bytes, nullptr, &err), nullptr);
    EXPECT_EQ(err, CL_INVALID_VALUE);
  });
  EXPECT_THAT(log, testing::ContainsRegex(R"(clCreateProgramWithBinary\(0x[0-9a-f]+, 0, \(nil\), 540, 0x)"));
  // The log must show the parameter as the caller passed it, 0x2260, followed by the 8 bytes of
  // the size_t.
  EXPECT_THAT(log, testing::ContainsRegex(R"(clGetProgramInfo\(0x[0-9a-f]+, 0x2260, 8, 0x)"));
  EXPECT_THAT(log, testing::ContainsRegex(R"(clCreateProgramWithBinary\(0x[0-9a-f]+, 0, \(nil\), 0, 0x)"));
}

}  // namespace
}  // namespace zvec_test
