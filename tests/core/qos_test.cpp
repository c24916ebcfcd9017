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
  }
  EXPECT_THAT(calls.take(), ElementsAre("unsetThreads(2)"));
}

}  // namespace
}  // namespace zvec_test
