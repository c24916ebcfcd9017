// What the log says about a command.
#include "ops/copy_fixture.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::HasSubstr;

using CopyLogTest = CopyTest;

TEST_F(CopyLogTest, ShowsADescriptorBeforeItIsCheckedAndAFallBackToTheCpu) {
  const std::string log = runInFreshProcess({{ConfigKey::kLogBits, kLogWarnings | kLogInformation}}, [&] {
    const Buffer target = buffer(64);
    const cl_buf_info noPitch{target, array({1, 2, 3, 4}), array({5, 6, 7, 8}), nullptr};
    const cl_copy_buffer_rotate_desc_qbx rotate{CL_COPY_CMD_DESC_ROTATE_QBX, CL_DMA_EDMA, 9, 2, 4, noPitch, {}};
    EXPECT_EQ(record(CL_COMMAND_COPY_BUFFER_ROTATE_QBX, &rotate), CL_INVALID_COPY_MODE_QBX);

    const cl_ushort pattern = 0;
    const cl_fill_buffer_desc_qbx fill{CL_COPY_CMD_DESC_FILL_QBX, CL_DMA_EDMA, target, 8, 16, &pattern, sizeof pattern};
    EXPECT_CL(record(CL_COMMAND_FILL_BUFFER, &fill));
  });
  for (const char* line :
       {"[Runtime] Command Information(CL_COPY_CMD_DESC_Rotation_QBX):\n", ".dma_type      = CL_DMA_EDMA\n",
        ".mode          = CL_ROTATE_MODE_UNKNOWN\n", "    .src_buf_size   = [5 6 7 8]\n",
        "    .src_buf_pitch  = [0 0 0]\n", "    .src_buf_offset = [1 2 3 4]\n",
        "EDMA fill not support pattern_size:2, fallback to use CPU \n", "DMA not support, fallback to use CPU\n",
        "    .buf_offset       = 8\n"}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
}

}  // namespace
}  // namespace zvec_test
