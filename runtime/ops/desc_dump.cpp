#include "ops/desc_dump.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/logging.h"
#include "ops/color_formats.h"
#include "ops/universal_desc.h"

namespace {

// Names by value. The last of each list stands for all values from there on.
constexpr const char* kDmaTypes[] = {"CL_DMA_UNKNOWN", "CL_DMA_EDMA", "CL_DMA_GLSU", "CL_DMA_UNKNOWN"};
constexpr const char* kColorFormats[] = {
    "CL_COLORFMT_GRAY",   "CL_COLORFMT_RGB_565", "CL_COLORFMT_RGB",       "CL_COLORFMT_RGBA",   "CL_COLORFMT_YUV420",
    "CL_COLORFMT_YUV422", "CL_COLORFMT_YUV444",  "CL_COLORFMT_YUV444_16", "CL_COLORFMT_RGB_16", "CL_COLORFMT_UNKNOWN"};
constexpr const char* kPixelFormats[] = {"CL_PIXELFMT_ITLV_RGB",
                                         "CL_PIXELFMT_ITLV_BGR",
                                         "CL_PIXELFMT_ITLV_RGBA",
                                         "CL_PIXELFMT_ITLV_ARGB",
                                         "CL_PIXELFMT_ITLV_BGRA",
                                         "CL_PIXELFMT_ITLV_ABGR",
                                         "CL_PIXELFMT_ITLV_YUV422_YUYV",
                                         "CL_PIXELFMT_ITLV_YUV422_UYVY",
                                         "CL_PIXELFMT_ITLV_YUV422_YVYU",
                                         "CL_PIXELFMT_ITLV_YUV444_AYUV",
                                         "CL_PIXELFMT_SEMI_YUV420_NV12",
                                         "CL_PIXELFMT_SEMI_YUV420_NV21",
                                         "CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX",
                                         "CL_PIXELFMT_SEMI_YUV444_QBX",
                                         "CL_PIXELFMT_PLAN_YUV420",
                                         "CL_PIXELFMT_PLAN_YUV422",
                                         "CL_PIXELFMT_PLAN_YUV444",
                                         "CL_PIXELFMT_PLAN_RGB",
                                         "CL_PIXELFMT_UNKNOWN"};
constexpr const char* kWidthModes[] = {"FMTCVT_U8_TO_U16",      "FMTCVT_U10_TO_U16", "FMTCVT_U12_TO_U16",
                                       "FMTCVT_U14_TO_U16",     "FMTCVT_U16_TO_U10", "FMTCVT_U16_TO_U12",
                                       "CL_FMTCVT_MODE_UNKNOWN"};
constexpr const char* kRotateModes[] = {"ROTATE_90_CLOCKWISE", "ROTATE_180", "ROTATE_90_COUNTERCLOCKWISE",
                                        "CL_ROTATE_MODE_UNKNOWN"};
constexpr const char* kSplitModes[] = {"SPLIT_2_CHANNELS", "SPLIT_3_CHANNELS", "SPLIT_4_CHANNELS",
                                       "CL_SPLIT_MODE_UNKNOWN"};
constexpr const char* kMergeModes[] = {"MERGE_2_CHANNELS", "MERGE_3_CHANNELS", "MERGE_4_CHANNELS",
                                       "CL_MERGE_MODE_UNKNOWN"};
constexpr const char* kBorderModes[] = {"CL_BORDER_CONSTANT", "CL_BORDER_REPLICATE", "CL_BORDER_UNKNOWN"};

constexpr rt_size kPitches = kMaxDimensions - 1;

template <rt_size kCount>
const char* nameOf(const char* const (&names)[kCount], cl_uint value) {
  return names[std::min<rt_size>(value, kCount - 1)];
}

rt_size entry(const size_t* values, rt_size index) { return values != nullptr ? values[index] : 0; }

// As in "[1 2 3]".
std::string list(const size_t* values, rt_size count = kMaxDimensions) {
  std::string text = "[";
  for (rt_size i = 0; i < count; ++i) text += std::to_string(entry(values, i)) + (i + 1 < count ? " " : "]");
  return text;
}

// Writes the heading. Callers dump only while the information log is on.
void begin(const char* kind) { RT_INFO("[Runtime] Command Information(%s):\n", kind); }

// The same with the engine, in the alignment that most image operations use.
void beginImage(const char* kind, DMAType engine) {
  begin(kind);
  RT_INFO(".dma_type      = %s\n", nameOf(kDmaTypes, engine));
}

void dumpEngine(DMAType engine) { RT_INFO(".dma_type       = %s\n", nameOf(kDmaTypes, engine)); }

void dumpView(const std::string& label, const cl_buf_info& view) {
  RT_INFO("    .%s_size   = %s\n", label.c_str(), list(view.region).c_str());
  RT_INFO("    .%s_pitch  = %s\n", label.c_str(), list(view.pitch, kPitches).c_str());
  RT_INFO("    .%s_offset = %s\n", label.c_str(), list(view.origin).c_str());
}

template <typename D>
void dumpViews(const D& desc) {
  dumpView("src_buf", desc.src_buf);
  dumpView("dst_buf", desc.dst_buf);
}

template <typename D>
void dumpSizes(const D& desc) {
  RT_INFO(".pixel_size    = %zu\n", desc.pixel_size);
  RT_INFO(".num_dim       = %zu\n", desc.num_dim);
}

template <typename D, typename Names>
void beginWithMode(const char* kind, const D& desc, const Names& modes) {
  beginImage(kind, desc.dma_type);
  RT_INFO(".mode          = %s\n", nameOf(modes, desc.mode));
  dumpSizes(desc);
}

void dumpBoxSide(const char* side, const rtPitches& pitch, const size_t* origin, rt_size dimensions) {
  RT_INFO("    .%s_buf_row_pitch    = %zu\n", side, pitch[0]);
  RT_INFO("    .%s_buf_slice_pitch  = %zu\n", side, pitch[1]);
  if (dimensions == kMaxDimensions) RT_INFO("    .%s_buf_cube_pitch   = %zu\n", side, pitch[2]);
  RT_INFO("    .%s_buf_offset       = %s\n", side, list(origin, dimensions).c_str());
}

void dumpPlanes(const char* label, const cl_buf_info* planes, rt_size count, rt_uchar mask) {
  for (rt_size i = 0; i < count; ++i) {
    if ((mask >> i & 1) != 0) dumpView(concat(label, i), planes[i]);
  }
}

template <typename D>
void dumpColorConversion(const char* kind, const D& desc) {
  beginImage(kind, desc.dma_type);
  RT_INFO(".srcColorFmt = %s\n", nameOf(kColorFormats, desc.srcColorFmt));
  RT_INFO(".dstColorFmt = %s\n", nameOf(kColorFormats, desc.dstColorFmt));
  RT_INFO(".srcPixelFmt %d = %s\n", desc.srcPixelFmt, nameOf(kPixelFormats, desc.srcPixelFmt));
  RT_INFO(".dstPixelFmt %d = %s\n", desc.dstPixelFmt, nameOf(kPixelFormats, desc.dstPixelFmt));
  RT_INFO(".alpha_value   = %i\n", desc.alpha_value);
  RT_INFO(".num_dim       = %zu\n", desc.num_dim);
  // The planes of an unknown format may be anything.
  if (std::max(desc.srcPixelFmt, desc.dstPixelFmt) > CL_PIXELFMT_PLAN_RGB) return;
  const rt_uchar mask = rtPlaneEnableMask(desc.dstPixelFmt);
  dumpPlanes("src_buf", desc.src_buf, rtPlaneCount(desc.srcPixelFmt, desc.srcColorFmt), mask);
  dumpPlanes("dst_buf", desc.dst_buf, rtPlaneCount(desc.dstPixelFmt, desc.dstColorFmt), mask);
}

void dumpPadSide(const char* side, const cl_buf_info& view) {
  RT_INFO(".%s_region           = %s\n", side, list(view.region).c_str());
  RT_INFO(".%s_buf_row_pitch    = %zu\n", side, entry(view.pitch, 0));
  RT_INFO(".%s_buf_slice_pitch  = %zu\n", side, entry(view.pitch, 1));
  RT_INFO(".%s_buf_cube_pitch   = %zu\n", side, entry(view.pitch, 2));
  RT_INFO(".%s_origin           = %s\n", side, list(view.origin).c_str());
}

void dumpUserViews(const char* side, const cl_buf_info* views, cl_uint count) {
  RT_INFO(".num_%s_buffer = %u\n", side, count);
  for (cl_uint i = 0; i < count; ++i) {
    RT_INFO(".buffer[%u].origin = %s\n", i, list(views[i].origin).c_str());
    RT_INFO(".buffer[%u].region = %s\n", i, list(views[i].region).c_str());
    RT_INFO(".buffer[%u].pitch = %s\n", i, list(views[i].pitch, kPitches).c_str());
  }
}

}  // namespace

void rtDumpDesc(const cl_copy_buffer_desc_qbx& desc) {
  begin("CL_COPY_CMD_DESC_COPY_BUF_QBX");
  dumpEngine(desc.dma_type);
  RT_INFO("    .src_buf_size         = %zu\n", desc.size);
  RT_INFO("    .src_buf_offset       = %zu\n", desc.src_buf_offset);
  RT_INFO("    .dst_buf_size         = %zu\n", desc.size);
  RT_INFO("    .dst_buf_offset       = %zu\n", desc.dst_buf_offset);
}

void rtDumpDesc(const cl_copy_buffer_4D_desc_qbx& desc) {
  begin("CL_COPY_CMD_DESC_COPY_BUF_4D_QBX");
  const bool is4D = desc.cmd_desc_type == CL_COPY_CMD_DESC_COPY_BUF_4D_QBX;
  const rt_size dimensions = is4D ? kMaxDimensions : kMaxDimensions - 1;
  RT_INFO(".isCopy4D     = %d\n", is4D);
  dumpEngine(desc.dma_type);
  RT_INFO("    .region               = %s\n", list(desc.region, dimensions).c_str());
  dumpBoxSide("src", {desc.src_buf_row_pitch, desc.src_buf_slice_pitch, is4D ? desc.src_buf_cube_pitch : 0},
              desc.src_buf_offset, dimensions);
  dumpBoxSide("dst", {desc.dst_buf_row_pitch, desc.dst_buf_slice_pitch, is4D ? desc.dst_buf_cube_pitch : 0},
              desc.dst_buf_offset, dimensions);
}

void rtDumpDesc(const cl_fill_buffer_desc_qbx& desc) {
  begin("CL_COPY_CMD_DESC_FILL_QBX");
  dumpEngine(desc.dma_type);
  RT_INFO("    .buf_size         = %zu\n", desc.size);
  RT_INFO("    .buf_offset       = %zu\n", desc.buf_offset);
}

void rtDumpDesc(const cl_fill_buffer_4D_desc_qbx& desc) {
  begin("CL_COPY_CMD_DESC_FILL_4D_QBX");
  dumpEngine(desc.dma_type);
  RT_INFO("    .buf_size         = %s\n", list(desc.buf_size).c_str());
  RT_INFO("    .buf_row_pitch    = %zu\n", desc.buf_row_pitch);
  RT_INFO("    .buf_slice_pitch  = %zu\n", desc.buf_slice_pitch);
  RT_INFO("    .buf_cube_pitch   = %zu\n", desc.buf_cube_pitch);
  RT_INFO("    .buf_offset       = %s\n", list(desc.buf_offset).c_str());
}

void rtDumpDesc(const cl_copy_buffer_colorcvt_desc_qbx& desc) {
  dumpColorConversion("CL_COPY_CMD_DESC_COLORCVT_QBX", desc);
}

void rtDumpDesc(const cl_copy_buffer_colorcvt_adv_desc_qbx& desc) {
  dumpColorConversion("CL_COPY_CMD_DESC_COLORCVT_ADV_QBX", desc);
}

void rtDumpDesc(const cl_copy_buffer_fmtcvt_desc_qbx& desc) {
  beginImage("CL_COPY_CMD_DESC_FMTCVT_QBX", desc.dma_type);
  RT_INFO(".mode          = %s\n", nameOf(kWidthModes, desc.mode));
  RT_INFO(".num_dim       = %zu\n", desc.num_dim);
  dumpViews(desc);
}

void rtDumpDesc(const cl_copy_buffer_flip_desc_qbx& desc) {
  begin("CL_COPY_CMD_DESC_FLIP_QBX");
  dumpEngine(desc.dma_type);
  RT_INFO(".mode           = %u\n", desc.mode);
  RT_INFO(".num_dim        = %zu\n", desc.num_dim);
  RT_INFO(".pixel_size     = %zu\n", desc.pixel_size);
  dumpViews(desc);
}

void rtDumpDesc(const cl_copy_buffer_rotate_desc_qbx& desc) {
  beginWithMode("CL_COPY_CMD_DESC_Rotation_QBX", desc, kRotateModes);
  dumpViews(desc);
}

void rtDumpDesc(const cl_copy_buffer_swap_desc_qbx& desc) {
  beginImage("CL_COPY_CMD_DESC_SWAP_QBX", desc.dma_type);
  RT_INFO(".num_dim       = %zu\n", desc.num_dim);
  RT_INFO(".swap_size     = %zu\n", desc.swap_size);
  dumpViews(desc);
}

void rtDumpDesc(const cl_copy_buffer_split_desc_qbx& desc) {
  beginWithMode("CL_COPY_CMD_DESC_Split_QBX", desc, kSplitModes);
  RT_INFO(".dst_ch_en_bitmap       = 0x%x\n", desc.dst_ch_en_bitmap);
}

void rtDumpDesc(const cl_copy_buffer_merge_desc_qbx& desc) {
  beginWithMode("CL_COPY_CMD_DESC_MERGE_QBX", desc, kMergeModes);
  dumpView("src_buf", desc.src_buf[0]);
  dumpView("dst_buf0", desc.dst_buf);
}

void rtDumpDesc(const cl_copy_buffer_pad_desc_qbx& desc) {
  beginWithMode("CL_COPY_CMD_DESC_PAD_QBX", desc, kBorderModes);
  RT_INFO(".top           = %zu\n", desc.top);
  RT_INFO(".bottom        = %zu\n", desc.bottom);
  RT_INFO(".left          = %zu\n", desc.left);
  RT_INFO(".right         = %zu\n", desc.right);
  dumpPadSide("src", desc.src_buf);
  dumpPadSide("dst", desc.dst_buf);
}

void rtDumpDesc(const cl_copy_buffer_transpose_desc_qbx& desc) {
  beginImage("CL_COPY_CMD_DESC_TRANSPOSE_QBX", desc.dma_type);
  dumpSizes(desc);
}

void rtDumpDesc(const cl_copy_buffer_userdef_desc_qbx& desc) {
  beginImage("CL_COPY_CMD_DESC_USEDEF_QBX", desc.dma_type);
  RT_INFO(".mode          = %u\n", desc.mode);
  dumpUserViews("src", desc.src_buf, desc.num_src_buffer);
  dumpUserViews("dst", desc.dst_buf, desc.num_dst_buffer);
  RT_INFO(".num_para = %u\n", desc.num_para);
}
