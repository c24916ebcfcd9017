#include "core/context_qos.h"
#include "core/error.h"
#include "support/api.h"

namespace zvec_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Qos, ActivatesAfterAChangeOfOptionsOrThreadsAndRepeatsWhatFailed) {
  zvec_host::CallRecorder calls;
  {
    rtContextQos qos;
    qos.setOption(CL_CONTEXT_OPTION_CPU_BOOST_QBX, 1);
    qos.activate({-1, -2});
    EXPECT_THAT(calls.take(), ElementsAre("setCPUBoost(1)", "setThreads(3)", "activate()"));
    qos.activate({-1, -2});
    EXPECT_THAT(calls.take(), IsEmpty());

    const auto kRefused = testing::Throws<rtException>(testing::Property(&rtException::code, CL_INVALID_VALUE));
    const zvec_host::Failure refusedThreads(zvec_host::kQosStep, 2);
    const zvec_host::Failure refusedActivation(zvec_host::kQosStep, 4);
    EXPECT_THAT([&] { qos.activate({-1}); }, kRefused);
    EXPECT_THAT(calls.take(), ElementsAre("unsetThreads(3)", "setThreads(2)"));
    EXPECT_THAT([&] { qos.activate({-1}); }, kRefused);
    EXPECT_THAT(calls.take(), ElementsAre("setThreads(2)", "activate()"));
    qos.activate({-1});
    EXPECT_THAT(calls.take(), ElementsAre("activate()"));
    qos.setOption(CL_CONTEXT_OPTION_DDR_BOOST_QBX, 2);
    qos.activate({-1});
    EXPECT_THAT(calls.take(), ElementsAre("setDDRBoost(2)", "activate()"));
    // The threads stay registered when the system will not let them go.
    const zvec_host::Failure refusedUnset(zvec_host::kQosStep);
    EXPECT_THAT([&] { qos.activate({-1, -2}); }, kRefused);
    EXPECT_THAT(calls.take(), ElementsAre("unsetThreads(2)"));
  }
  EXPECT_THAT(calls.take(), ElementsAre("unsetThreads(2)"));
}

TEST(Qos, KeepsAValueThatTheSystemRefusedAndStillActivates) {
  zvec_host::CallRecorder calls;
  rtContextQos qos;
  {
    const zvec_host::Failure refused(zvec_host::kQosStep);
    EXPECT_THAT([&] { qos.setOption(CL_CONTEXT_OPTION_SCENARIO_HINT_QBX, 3); },
                testing::Throws<rtException>(testing::Property(&rtException::code, CL_INVALID_VALUE)));
  }
  qos.setOption(CL_CONTEXT_OPTION_SCENARIO_HINT_QBX, 3);
  EXPECT_TRUE(qos.isRequested());
  qos.activate({});
  EXPECT_THAT(calls.take(), ElementsAre("setScenarioHint(3)", "setThreads(1)", "activate()"));
}

}  // namespace
}  // namespace zvec_test
