// The standard marks clUnloadCompiler as deprecated, and a test here still calls it.
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS

#include "support/api.h"
#include "support/fresh_process.h"
#include "zvec_host/trace.h"

namespace zvec_test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// A capacity of 17 is one above the limit, so a single call yields an entry, a message, a time and
// an error code.
TEST(ApiFrame, LogsEntryThenMessageThenTimeThenCode) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors | kLogApiCalls}}, [] {
    EXPECT_EQ(clSetThreadPoolSizeQBX(theDevice(), CL_THREAD_POOL_COMMAND_QBX, 17), CL_INVALID_VALUE);
    makeContext();
    clGetExtensionFunctionAddressForPlatform(nullptr, nullptr);
  });
  // The line breaks in the raw string are part of the pattern, so the four lines must follow each
  // other with nothing between them. Only the address, the parameter list and the elapsed time may
  // vary.
  EXPECT_THAT(log, ContainsRegex(R"(\[RT_API\]  clSetThreadPoolSizeQBX\(0x[0-9a-f]+, 0x2300, 17\)
zvec_rt_31_s: \[RT_ERROR\] cl_int clSetThreadPoolSizeQBX\([a-z_, ]+\): The capacity must be between 1 and 16!
zvec_rt_31_s: \[RT_API\]  clSetThreadPoolSizeQBX elapsed [0-9.]+ms
zvec_rt_31_s: \[RT_ERROR\] cl_int clSetThreadPoolSizeQBX\([a-z_, ]+\): Error code : CL_INVALID_VALUE\(-30\))"));
  // A call that returns a handle shows it behind the elapsed time.
  EXPECT_THAT(log, ContainsRegex("clCreateContextFromType elapsed [0-9.]+ms, return:0x[0-9a-f]+"));
  // A null handle and a null string are printed differently.
  EXPECT_THAT(log, HasSubstr("clGetExtensionFunctionAddressForPlatform((nil), (null))"));
  EXPECT_THAT(log, Not(HasSubstr("[RT_INFO]")));
}

// Retaining a null context is an error, so there would be something to report if any log type were
// on.
TEST(ApiFrame, IsSilentWithEveryLogTypeOff) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, 0}}, [] { clRetainContext(nullptr); });
  EXPECT_THAT(log, Not(HasSubstr("zvec_rt_31_s")));
}

// The device is fetched before the capture starts, so that fetching it adds no section. The
// refused ring buffer call must still close its section, while the unsupported clRetainSampler
// opens none.
TEST(ApiFrame, TracesCallsThatSucceedAndCallsThatThrow) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogTraceSections}}, [] {
    const cl_device_id device = theDevice();
    const zvec_host::TraceCapture trace;
    EXPECT_CL(clRetainDevice(device));
    EXPECT_EQ(clSetRingBufferSizeQBX(device, 0, 0), CL_INVALID_VALUE);
    EXPECT_EQ(clRetainSampler(nullptr), CL_INVALID_OPERATION);
    EXPECT_THAT(trace.sections(), ElementsAre("clRetainDevice", "clSetRingBufferSizeQBX"));
    EXPECT_EQ(trace.openSections(), 0);
  });
}

TEST(ApiFrame, TracesNothingWhileTheSwitchIsOff) {
  runInFreshProcess({{ConfigKey::kLogBits, kLogErrors}}, [] {
    const zvec_host::TraceCapture trace;
    EXPECT_CL(clRetainDevice(theDevice()));
    EXPECT_THAT(trace.sections(), ElementsAre());
  });
}

// Unsupported functions report the error in the way their signature allows: as the return value,
// through the error pointer, or by a null result alone.
TEST(ApiFrame, UnsupportedFunctionsSaySo) {
  const zvec_host::LogCapture log;
  EXPECT_EQ(clGetImageInfo(nullptr, CL_IMAGE_WIDTH, 0, nullptr, nullptr), CL_INVALID_OPERATION);
  EXPECT_TRUE(
      log.contains("cl_int clGetImageInfo(cl_mem, cl_image_info, size_t, void *, size_t *): API not supported"));

  cl_int err = CL_SUCCESS;
  EXPECT_EQ(clCreateProgramWithBuiltInKernels(nullptr, 0, nullptr, "", &err), nullptr);
  EXPECT_EQ(err, CL_INVALID_OPERATION);
  // No error pointer is passed here, so the null result is the only answer.
  EXPECT_EQ(clCreateSampler(nullptr, CL_FALSE, CL_ADDRESS_NONE, CL_FILTER_NEAREST, nullptr), nullptr);
  EXPECT_EQ(clUnloadCompiler(), CL_INVALID_OPERATION);
  EXPECT_TRUE(log.contains("clUnloadCompiler API not supported"));
  EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(thePlatform(), "clCheckLibQBX"), nullptr);
  // Unlike the calls above, this one reports success, even for a null device.
  EXPECT_CL(clSetProfilingBufferSizeQBX(nullptr, 0, 0));
}

}  // namespace
}  // namespace zvec_test
