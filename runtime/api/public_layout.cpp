// Every structure of cl_ext_qbx.h. Applications are compiled against these sizes and offsets, so they never change.
#include <cstddef>

#include "core/types.h"

// Works only where D names the checked type, as it does inside the lambda of ASSERT_LAYOUT.
#define AT(field, offset) (offsetof(D, field) == (offset))
// Compares size and offsets while compiling and leaves no code behind. The lambda gives D a scope
// of its own, so the name can be reused by each assertion. Moving a listed field or changing the
// size makes it return false and stops the build.
#define ASSERT_LAYOUT(Type, size, offsets)   \
  static_assert([] {                         \
    using D = Type;                          \
    return sizeof(D) == (size) && (offsets); \
  }())

// Four steps of eight bytes make 32, the room that several descriptors below leave for src_buf or
// dst_buf.
ASSERT_LAYOUT(cl_buf_info, 32, AT(mem, 0) && AT(origin, 8) && AT(region, 16) && AT(pitch, 24));
// The first field isn't listed, but dma_type at 4 leaves it the first four bytes. The total covers
// the tail: size starts at 40 and the structure ends at 48.
ASSERT_LAYOUT(cl_copy_buffer_desc_qbx, 48,
              AT(dma_type, 4) && AT(src_buf, 8) && AT(dst_buf, 16) && AT(src_buf_offset, 24) &&
                  AT(dst_buf_offset, 32) && AT(size, 40));
// region takes just the eight bytes from 40 to 48, as a pointer to the extents does, not the
// extents themselves.
ASSERT_LAYOUT(cl_copy_buffer_4D_desc_qbx, 96,
              AT(dma_type, 4) && AT(src_buf, 8) && AT(dst_buf, 16) && AT(src_buf_offset, 24) &&
                  AT(dst_buf_offset, 32) && AT(region, 40) && AT(src_buf_row_pitch, 48) &&
                  AT(src_buf_slice_pitch, 56) && AT(dst_buf_row_pitch, 64) && AT(dst_buf_slice_pitch, 72) &&
                  AT(src_buf_cube_pitch, 80) && AT(dst_buf_cube_pitch, 88));
ASSERT_LAYOUT(cl_fill_buffer_desc_qbx, 48,
              AT(dma_type, 4) && AT(buf, 8) && AT(buf_offset, 16) && AT(size, 24) && AT(pattern, 32) &&
                  AT(pattern_size, 40));
ASSERT_LAYOUT(cl_fill_buffer_4D_desc_qbx, 72,
              AT(dma_type, 4) && AT(buf, 8) && AT(buf_offset, 16) && AT(buf_size, 24) && AT(buf_row_pitch, 32) &&
                  AT(buf_slice_pitch, 40) && AT(buf_cube_pitch, 48) && AT(pattern, 56) && AT(pattern_size, 64));
// src_buf spans 40 to 168 and dst_buf 168 to 296, so 128 bytes each, or four times the 32 bytes of
// cl_buf_info.
ASSERT_LAYOUT(cl_copy_buffer_colorcvt_desc_qbx, 296,
              AT(dma_type, 4) && AT(srcColorFmt, 8) && AT(dstColorFmt, 12) && AT(srcPixelFmt, 16) &&
                  AT(dstPixelFmt, 20) && AT(alpha_value, 24) && AT(num_dim, 32) && AT(src_buf, 40) && AT(dst_buf, 168));
// Has the offsets of the plain colour conversion up to 296, where adv_params adds the last 24
// bytes.
ASSERT_LAYOUT(cl_copy_buffer_colorcvt_adv_desc_qbx, 320,
              AT(dma_type, 4) && AT(srcColorFmt, 8) && AT(dstColorFmt, 12) && AT(srcPixelFmt, 16) &&
                  AT(dstPixelFmt, 20) && AT(alpha_value, 24) && AT(num_dim, 32) && AT(src_buf, 40) &&
                  AT(dst_buf, 168) && AT(adv_params, 296));
ASSERT_LAYOUT(cl_copy_buffer_rotate_desc_qbx, 96,
              AT(dma_type, 4) && AT(mode, 8) && AT(pixel_size, 16) && AT(num_dim, 24) && AT(src_buf, 32) &&
                  AT(dst_buf, 64));
ASSERT_LAYOUT(cl_copy_buffer_flip_desc_qbx, 96,
              AT(dma_type, 4) && AT(mode, 8) && AT(pixel_size, 16) && AT(num_dim, 24) && AT(src_buf, 32) &&
                  AT(dst_buf, 64));
// src_buf has 32 bytes from 40 to 72 and dst_buf 128 bytes from 72 to 200. The merge below turns
// this round, with 128 bytes for src_buf and 32 for dst_buf.
ASSERT_LAYOUT(cl_copy_buffer_split_desc_qbx, 200,
              AT(dma_type, 4) && AT(mode, 8) && AT(pixel_size, 16) && AT(num_dim, 24) && AT(dst_ch_en_bitmap, 32) &&
                  AT(src_buf, 40) && AT(dst_buf, 72));
ASSERT_LAYOUT(cl_copy_buffer_merge_desc_qbx, 192,
              AT(dma_type, 4) && AT(mode, 8) && AT(pixel_size, 16) && AT(num_dim, 24) && AT(src_buf, 32) &&
                  AT(dst_buf, 160));
ASSERT_LAYOUT(cl_copy_buffer_fmtcvt_desc_qbx, 88,
              AT(dma_type, 4) && AT(mode, 8) && AT(pos_flag, 12) && AT(num_dim, 16) && AT(src_buf, 24) &&
                  AT(dst_buf, 56));
ASSERT_LAYOUT(cl_copy_buffer_swap_desc_qbx, 88,
              AT(dma_type, 4) && AT(swap_size, 8) && AT(num_dim, 16) && AT(src_buf, 24) && AT(dst_buf, 56));
ASSERT_LAYOUT(cl_copy_buffer_pad_desc_qbx, 128,
              AT(dma_type, 4) && AT(mode, 8) && AT(constant_value, 12) && AT(pixel_size, 16) && AT(num_dim, 24) &&
                  AT(top, 32) && AT(bottom, 40) && AT(left, 48) && AT(right, 56) && AT(src_buf, 64) && AT(dst_buf, 96));
ASSERT_LAYOUT(cl_copy_buffer_transpose_desc_qbx, 88,
              AT(dma_type, 4) && AT(pixel_size, 8) && AT(num_dim, 16) && AT(src_buf, 24) && AT(dst_buf, 56));
// Unlike in the descriptors above, dma_type lies at 12 here and mode takes offset 4, so dma_type
// can't be read at one common offset across them.
ASSERT_LAYOUT(cl_copy_buffer_userdef_desc_qbx, 56,
              AT(mode, 4) && AT(key, 8) && AT(dma_type, 12) && AT(num_src_buffer, 16) && AT(num_dst_buffer, 20) &&
                  AT(src_buf, 24) && AT(dst_buf, 32) && AT(num_para, 40) && AT(para, 48));

ASSERT_LAYOUT(cl_batch_desc_qbx, 8, AT(flags, 0));
ASSERT_LAYOUT(cl_batch_group_desc_qbx, 8, AT(flags, 0));
// The count comes first and the next field starts at 8: with a four-byte count, the gap between
// them is padding that belongs to the layout.
ASSERT_LAYOUT(cl_event_wait_properties_qbx, 24, AT(num_wait, 0) && AT(wait_id_ready, 8) && AT(wait_id, 16));
ASSERT_LAYOUT(cl_event_wake_properties_qbx, 24, AT(num_wake, 0) && AT(wake_id_ready, 8) && AT(wake_id, 16));
ASSERT_LAYOUT(cl_semaphore_list_qbx, 16, AT(num_semaphore, 0) && AT(semaphore_list, 8));
