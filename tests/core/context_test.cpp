/*
 * Checks contexts through the OpenCL API: how they are made and refused, how long their handles
 * stay valid, which option changes reach the driver, and what is logged at exit about one that was
 * not released. Failure makes chosen steps below the API fail, and CallRecorder lists the calls
 * that got there; its take() also empties the list, so each expectation covers only the calls
 * since the last one. The leak is tested in a process of its own because the report comes when the
 * process ends.
 */
#include "support/api.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using zvec_host::Failure;

class Contexts : public ContextTest {
 protected:
  // Besides returning the code, checks that a context comes back exactly when the code is
  // CL_SUCCESS. A context that was made is released on return.
  static cl_int creationResult(cl_uint count, const cl_device_id* devices) {
    cl_int err = CL_SUCCESS;
    const Context context(clCreateContext(nullptr, count, devices, nullptr, nullptr, &err));
    EXPECT_EQ(context == nullptr, err != CL_SUCCESS);
    return err;
  }
};

TEST_F(Contexts, KeepTheirPropertiesAndEachDeviceOnce) {
  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                              reinterpret_cast<cl_context_properties>(thePlatform()), 0};
  // The device is named twice but must be counted and listed once.
  const cl_device_id twice[] = {mDevice, mDevice};
  const Context context(clCreateContext(properties, 2, twice, nullptr, nullptr, nullptr));
  EXPECT_EQ(query<cl_uint>(clGetContextInfo, context, CL_CONTEXT_NUM_DEVICES), 1u);
  EXPECT_EQ(query<cl_device_id>(clGetContextInfo, context, CL_CONTEXT_DEVICES), mDevice);
  EXPECT_THAT(queryArray<cl_context_properties>(clGetContextInfo, context, CL_CONTEXT_PROPERTIES),
              ElementsAreArray(properties));
  EXPECT_EQ(query<cl_context_properties>(clGetContextInfo, mContext, CL_CONTEXT_PROPERTIES), 0);
}

TEST_F(Contexts, AreRefusedWithoutADeviceOrItsResources) {
  // The bogus device is second, so only the call with a count of 2 reaches it.
  const cl_device_id devices[] = {mDevice, bogus<cl_device_id>()};
  EXPECT_EQ(creationResult(0, devices), CL_INVALID_VALUE);
  EXPECT_EQ(creationResult(1, nullptr), CL_INVALID_VALUE);
  EXPECT_EQ(creationResult(2, devices), CL_INVALID_DEVICE);
  // The session, then each of the two pools.
  for (uint32_t nth = 1; nth <= 3; ++nth) {
    // The two kinds of step are counted together, and each pass lets another one fail. The failure
    // ends with the pass.
    const Failure failure(zvec_host::kSessionStep | zvec_host::kAllocationStep, nth);
    EXPECT_EQ(creationResult(1, devices), CL_OUT_OF_RESOURCES) << nth;
  }
  // A GPU is a valid type that this platform lacks, whereas the custom type is refused as a type.
  const std::pair<cl_device_type, cl_int> kTypes[] = {{CL_DEVICE_TYPE_GPU, CL_DEVICE_NOT_FOUND},
                                                      {CL_DEVICE_TYPE_CUSTOM, CL_INVALID_DEVICE_TYPE}};
  for (const auto& [type, code] : kTypes) {
    cl_int err = CL_SUCCESS;
    EXPECT_EQ(clCreateContextFromType(nullptr, type, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, code) << type;
  }
}

TEST_F(Contexts, LiveUntilTheLastReleaseAndAreNeverReadThroughAfterwards) {
  // Takes the handle from the fixture, so that the two releases below are the only ones.
  const cl_context context = mContext.release();
  ASSERT_CL(clRetainContext(context));
  EXPECT_EQ(query<cl_uint>(clGetContextInfo, context, CL_CONTEXT_REFERENCE_COUNT), 2u);
  ASSERT_CL(clReleaseContext(context));
  EXPECT_TRUE(applicationHoldsHandles());
  ASSERT_CL(clReleaseContext(context));

  // The released handle, null, a made-up handle and a live handle of another type must all be
  // refused alike.
  for (const cl_context invalid : {context, cl_context{}, bogus<cl_context>(), reinterpret_cast<cl_context>(mDevice)}) {
    EXPECT_EQ(clRetainContext(invalid), CL_INVALID_CONTEXT);
    EXPECT_EQ(clReleaseContext(invalid), CL_INVALID_CONTEXT);
    EXPECT_EQ(clGetContextInfo(invalid, CL_CONTEXT_NUM_DEVICES, 0, nullptr, nullptr), CL_INVALID_CONTEXT);
  }
}

TEST_F(Contexts, PassOnOnlyChangedOptionsAndKeepRefusedOnes) {
  zvec_host::CallRecorder calls;
  // Setting 0 on a new context changes nothing, so no call may follow. The two option numbers
  // after it lie just outside the valid range.
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 0));
  EXPECT_EQ(clSetContextOptionQBX(mContext, -1, 1), CL_INVALID_VALUE);
  EXPECT_EQ(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_DDR_BOOST_QBX + 1, 1), CL_INVALID_VALUE);
  EXPECT_THAT(calls.take(), IsEmpty());

  const Failure refusal(zvec_host::kQosStep);
  // Of the three calls with the value 5, the first is refused and the others succeed, yet only one
  // setCPUBoost(5) is recorded in all.
  EXPECT_EQ(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 5), CL_INVALID_VALUE);
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 5));
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 5));
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_DDR_BOOST_QBX, 5));
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_SCENARIO_HINT_QBX, 7));
  EXPECT_THAT(calls.take(), ElementsAre("setCPUBoost(5)", "setDDRBoost(5)", "setScenarioHint(7)"));
  // The boosts are 16-bit signed values; the hint is passed whole.
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 70000));
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_DDR_BOOST_QBX, -300));
  EXPECT_CL(clSetContextOptionQBX(mContext, CL_CONTEXT_OPTION_SCENARIO_HINT_QBX, 70000));
  // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464, while -300 fits and stays.
  EXPECT_THAT(calls.take(), ElementsAre("setCPUBoost(4464)", "setDDRBoost(-300)", "setScenarioHint(70000)"));
}

TEST_F(Contexts, WorkWithoutQualityOfService) {
  // In force before the context is made: creation must succeed all the same, and only setting an
  // option fails.
  const Failure noQos(zvec_host::kQosStep);
  const Context context = makeContext();
  EXPECT_EQ(clSetContextOptionQBX(context, CL_CONTEXT_OPTION_CPU_BOOST_QBX, 5), CL_INVALID_VALUE);
}

TEST(ShutDown, ReportsWhatWasNeverReleased) {
  // release() gives up the handle without releasing the context, which leaves it for the report at
  // exit.
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogErrors}}, [] { makeContext().release(); });
  EXPECT_THAT(log, testing::ContainsRegex("HDL 0x[0-9a-f]+ is not normal released. \\(type is HDL_CONTEXT\\)\n"
                                          "[^\n]*\\[Fail\\] Having reachable HDL"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("HDL_DEVICE")));
}

}  // namespace
}  // namespace zvec_test
