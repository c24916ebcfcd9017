// Writes a public descriptor to the information log, one line for each field. The descriptor's kind and counts have
// been checked; an array that is NULL shows as zeros.
#pragma once

#include "core/types.h"

void rtDumpDesc(const cl_copy_buffer_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_4D_desc_qbx& desc);
void rtDumpDesc(const cl_fill_buffer_desc_qbx& desc);
void rtDumpDesc(const cl_fill_buffer_4D_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_colorcvt_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_colorcvt_adv_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_fmtcvt_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_flip_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_rotate_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_swap_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_split_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_merge_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_pad_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_transpose_desc_qbx& desc);
void rtDumpDesc(const cl_copy_buffer_userdef_desc_qbx& desc);
