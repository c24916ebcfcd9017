// What the log says about a command.
#include "ops/copy_fixture.h"
#include "support/fresh_process.h"

namespace zvec_test {
namespace {

using testing::HasSubstr;
using testing::Not;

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

    // The views have no pitch, so the copy is refused, but it is shown first. The third view lies beyond the two that
    // are counted, so it must not be shown.
    const cl_buf_info views[] = {{target, array({1, 1, 1, 1}), array({2, 2, 2, 2}), nullptr},
                                 {target, array({3, 3, 3, 3}), array({4, 4, 4, 4}), nullptr},
                                 {target, array({9, 9, 9, 9}), array({9, 9, 9, 9}), nullptr}};
    const cl_uint params[3] = {};
    const cl_copy_buffer_userdef_desc_qbx userDefined{
        CL_COPY_CMD_DESC_USERDEF_QBX, 0, ZVEC_USER_MODE_KEY, CL_DMA_EDMA, 2, 1, views, views + 1, 3, params};
    EXPECT_EQ(record(CL_COMMAND_COPY_BUFFER_USERDEF_QBX, &userDefined), CL_INVALID_VALUE);

    // NV12 has two planes, so the third source view must not be shown either.
    cl_copy_buffer_colorcvt_desc_qbx conversion{.cmd_desc_type = CL_COPY_CMD_DESC_COLORCVT_QBX,
                                                .dma_type = CL_DMA_EDMA,
                                                .srcColorFmt = CL_COLORFMT_YUV420,
                                                .dstColorFmt = CL_COLORFMT_RGB,
                                                .srcPixelFmt = CL_PIXELFMT_SEMI_YUV420_NV12,
                                                .dstPixelFmt = CL_PIXELFMT_ITLV_RGB,
                                                .num_dim = 2};
    const size_t* pitch = array({8, 16, 16});
    conversion.src_buf[0] = {target, array({0, 0, 0, 0}), array({4, 2, 1, 1}), pitch};
    conversion.src_buf[1] = {target, array({0, 2, 0, 0}), array({4, 1, 1, 1}), pitch};
    conversion.src_buf[2] = {target, array({9, 9, 9, 9}), array({9, 9, 9, 9}), pitch};
    const Buffer rgb = buffer(64);
    conversion.dst_buf[0] = {rgb, array({0, 0, 0, 0}), array({12, 2, 1, 1}), array({12, 24, 24})};
    EXPECT_CL(record(CL_COMMAND_COPY_BUFFER_COLORCVT_QBX, &conversion));

    // A box in three dimensions reads three entries of each array, so the fourth must not be shown.
    const cl_copy_buffer_4D_desc_qbx box{.cmd_desc_type = CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX,
                                         .dma_type = CL_DMA_EDMA,
                                         .src_buf = target,
                                         .dst_buf = rgb,
                                         .src_buf_offset = array({0, 0, 0, 9}),
                                         .dst_buf_offset = array({0, 0, 0, 9}),
                                         .region = array({4, 2, 1, 9}),
                                         .src_buf_row_pitch = 4,
                                         .src_buf_slice_pitch = 8,
                                         .dst_buf_row_pitch = 4,
                                         .dst_buf_slice_pitch = 8};
    EXPECT_CL(record(CL_COMMAND_COPY_BUFFER_RECT, &box));

    // Neither the EDMA nor the CPU transposes, so this copy is refused without falling back.
    const Buffer l1 = buffer(4096, kInL1);
    const cl_copy_buffer_transpose_desc_qbx transpose{CL_COPY_CMD_DESC_TRANSPOSE_QBX,
                                                      CL_DMA_EDMA,
                                                      1,
                                                      2,
                                                      {l1, array({}), array({128, 16, 1, 1}), array({})},
                                                      {l1, array({}), array({16, 128, 1, 1}), array({})}};
    EXPECT_EQ(record(CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX, &transpose), CL_INVALID_VALUE);
  });
  for (const char* line : {"[Runtime] Command Information(CL_COPY_CMD_DESC_Rotation_QBX):\n",
                           ".dma_type      = CL_DMA_EDMA\n",
                           ".mode          = CL_ROTATE_MODE_UNKNOWN\n",
                           "    .src_buf_size   = [5 6 7 8]\n",
                           "    .src_buf_pitch  = [0 0 0]\n",
                           "    .src_buf_offset = [1 2 3 4]\n",
                           "EDMA fill not support pattern_size:2, fallback to use CPU \n",
                           "DMA not support, fallback to use CPU\n",
                           "    .buf_offset       = 8\n",
                           ".num_src_buffer = 2\n",
                           ".buffer[0].origin = [1 1 1 1]\n",
                           ".buffer[1].region = [4 4 4 4]\n",
                           ".num_dst_buffer = 1\n",
                           "    .dst_buf0_size   = [12 2 1 1]\n",
                           "    .src_buf1_offset = [0 2 0 0]\n",
                           "    .rt_src_buf1_size   = [4 1 1 1]\n",
                           "    .rt_dst_buf0_size   = [12 2 1 1]\n",
                           ".isCopy4D     = 0\n",
                           "    .region               = [4 2 1]\n",
                           "    .dst_buf_offset       = [0 0 0]\n"}) {
    EXPECT_THAT(log, HasSubstr(line));
  }
  // Only the fill falls back to the CPU.
  EXPECT_EQ(countOf(log, "DMA not support, fallback to use CPU\n"), 1u);
  EXPECT_THAT(log, Not(HasSubstr("[9 9 9 9]")));
  EXPECT_THAT(log, Not(HasSubstr("src_buf2")));
  EXPECT_THAT(log, Not(HasSubstr("cube_pitch")));
}

}  // namespace
}  // namespace zvec_test
