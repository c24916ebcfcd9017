// The public API and the scalar types of the run-time. Include this, never the OpenCL headers themselves.
#pragma once

#include <cstddef>
#include <cstdint>

// The library defines the functions that OpenCL 1.2 deprecates too.
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#include <CL/cl_ext_qbx.h>

using rt_bool = bool;
using rt_char = char;
using rt_uchar = uint8_t;
using rt_ushort = uint16_t;
using rt_int = int32_t;
using rt_uint = uint32_t;
using rt_uint64 = uint64_t;
using rt_size = size_t;

static_assert(sizeof(rt_size) == sizeof(rt_uint64), "the run-time is for 64-bit processes");
