/*
 * The QBX extensions to OpenCL 1.2, for the ZVEC vector accelerator.
 *
 * Link with libzvec_runtime and call these functions directly: clGetExtensionFunctionAddress does not hand them out.
 * Every function may be called from any thread. Queries follow the OpenCL pattern: a NULL `param_value` asks for the
 * size alone, and one that is too small gives CL_INVALID_VALUE and is not written. A function that creates an object
 * returns NULL when it fails, and stores its code in `errcode_ret` unless that is NULL. Besides the errors that are
 * listed with it, a call may give CL_STANDARD_EXCEPTION_QBX or CL_INTERNAL_ERROR_QBX.
 */
#ifndef CL_EXT_QBX_H
#define CL_EXT_QBX_H

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Error codes ================================================================================================= */

/* Not a live batch. */
#define CL_INVALID_BATCH_OBJECT_QBX (-500)
/* The batch or group is in the wrong state for the call, or its commands cannot be scheduled. */
#define CL_INVALID_SCHEDULER_QBX (-501)
/* What a batch needs at one time does not fit the L1 memory. */
#define CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX (-502)
/* Not a live batch group, or its batches cannot run together. */
#define CL_INVALID_BATCH_GROUP_OBJECT_QBX (-504)
/* Batches linked by semaphores need more vector units or copy engines than the device has. */
#define CL_OUT_OF_DEVICE_UNITS_QBX (-507)
/* The pool of constants, or of argument tables, cannot grow. */
#define CL_OUT_OF_CPOOL_RING_BUFFER_RESOURCES_QBX (-509)
#define CL_OUT_OF_ARGTBL_RING_BUFFER_RESOURCES_QBX (-510)
/* Reserved: private memory needs no pool. */
#define CL_OUT_OF_PRIVATE_RING_BUFFER_RESOURCES_QBX (-511)
/* Not a live semaphore, or it is linked in a way that is not allowed. */
#define CL_INVALID_SEMAPHORE_QBX (-512)
/* Reserved: an engine that does not exist, or does not offer the operation, gives CL_INVALID_VALUE. */
#define CL_INVALID_DMA_TYPE_QBX (-520)
/* A copy reaches past the end of an image's buffer, or of a buffer that replaces the recorded one. */
#define CL_INVALID_COPY_RANGE_QBX (-521)
/* The engine could not prepare or run the work; the log says why. */
#define CL_ENGINE_FAILURE_QBX (-530)
/* The EDMA could not prepare a copy; the log says why. */
#define CL_EDMA_FAILURE_QBX (-531)
/* The engine refused a batch's subcommand. */
#define CL_SUBCMD_CREATION_FAILURE_QBX (-532)
/* The batch binary cannot be read, or may not be used here. */
#define CL_INVALID_BATCH_BINARY_QBX (-540)
/* A batch argument was never set, does not exist, has the wrong size, or has no value. */
#define CL_BATCH_ARG_NOT_SET_QBX (-541)
#define CL_INVALID_BATCH_ARG_INDEX_QBX (-542)
#define CL_INVALID_BATCH_ARG_SIZE_QBX (-543)
#define CL_INVALID_BATCH_ARG_VALUE_QBX (-544)
/* A copy descriptor's mode is out of range. */
#define CL_INVALID_COPY_MODE_QBX (-560)
/* A pitch is too small for its region, or a region is empty. */
#define CL_INVALID_COPY_PITCH_QBX (-561)
/* A plane's width is not a multiple of what its pixel format needs. */
#define CL_INVALID_PLANE_SHAPE_QBX (-562)
/* The luma and chroma planes of a semi-planar image do not match. */
#define CL_INVALID_SEMI_PLANAR_SHAPE_QBX (-563)
/* The widths, or the heights, of the planes of a planar image do not match. */
#define CL_INVALID_PLANAR_WIDTH_QBX (-564)
#define CL_INVALID_PLANAR_HEIGHT_QBX (-565)
/* The operation does not work on pixels of this size. */
#define CL_INVALID_PIXEL_SIZE_QBX (-566)
/* A colour format is out of range. */
#define CL_INVALID_COLOR_FORMAT_QBX (-570)
/* There is no conversion between the two formats. */
#define CL_UNSUPPORTED_COLOR_CONVERSION_QBX (-571)
/* A buffer's flags ask for more than one alignment. */
#define CL_INVALID_MEM_MODE_QBX (-701)
/* A buffer with a high address is given where addresses have 32 bits. */
#define CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX (-702)
/* The call ended in a C++ exception, as when the process is out of memory or an index is out of range. */
#define CL_STANDARD_EXCEPTION_QBX (-777)
/* A library below the run-time failed, or the run-time's own records disagree. */
#define CL_INTERNAL_ERROR_QBX (-888)

/* ==== Platform, device and context ================================================================================ */

/* cl_platform_info. cl_uint: the version index at the head of every packed program binary. */
#define CL_PLATFORM_BINARY_VERSION_QBX 0x2900

/* cl_device_info */
#define CL_DEVICE_MAX_GLOBAL_WORK_SIZES_QBX 0x2080 /* size_t[3]: the largest global size of each dimension */
#define CL_DEVICE_BATCH_BINARY_VERSION_QBX 0x2081  /* char[]: the version of the batch binary format */
#define CL_DEVICE_L1_MEM_SIZE_QBX 0x2230           /* cl_ulong: bytes of L1 memory */
#define CL_DEVICE_L1_MEM_ALIGN_QBX 0x2231          /* cl_uint: the default alignment in L1 memory, in bytes */
#define CL_DEVICE_TCM_SIZE_QBX 0x2310              /* cl_ulong: bytes of TCM */
#define CL_DEVICE_ZVEC_UNITS_QBX 0x2311            /* cl_uint: the number of vector units */
#define CL_DEVICE_EDMA_UNITS_QBX 0x2312            /* cl_uint: the number of EDMA engines */

/* Logs every handle that the application still holds, or a line of success when there is none. Returns CL_SUCCESS. */
extern CL_API_ENTRY cl_int CL_API_CALL clCheckLibQBX(void);

/* Does nothing. Referring to it makes a program refuse to start with a run-time older than version 3.5.2. */
extern CL_API_ENTRY void CL_API_CALL clVersionQBX(void);

/* Has no effect but a warning, and returns CL_SUCCESS. */
extern CL_API_ENTRY cl_int CL_API_CALL clSetProfilingBufferSizeQBX(cl_device_id device, cl_uint type, cl_uint size);

/* Every context keeps its kernels' constants and argument tables in two pools of DRAM, the ring buffers. */
typedef cl_uint cl_ring_buf_type_qbx;
#define CL_RING_BUF_CONST_POOL_QBX 0x2280
#define CL_RING_BUF_ARG_TABLE_QBX 0x2281
#define CL_RING_BUF_PRIVATE_QBX 0x2282 /* accepted and ignored: private memory needs no pool */

/* Each answer is a cl_uint, in bytes, summed over all contexts. */
typedef cl_uint cl_ring_buf_info_qbx;
#define CL_RING_BUF_CONST_POOL_SIZE_QBX 0x2284
#define CL_RING_BUF_ARG_TABLE_SIZE_QBX 0x2285
#define CL_RING_BUF_PRIVATE_SIZE_QBX 0x2286 /* always 0 */
#define CL_RING_BUF_CONST_POOL_USED_QBX 0x2287
#define CL_RING_BUF_ARG_TABLE_USED_QBX 0x2288
#define CL_RING_BUF_PRIVATE_USED_QBX 0x2289 /* always 0 */

/*
 * Sets the step by which a ring buffer grows, in present and future contexts. `size` is rounded up to 16 bytes.
 * Errors: CL_INVALID_DEVICE; CL_INVALID_VALUE for an unknown type.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetRingBufferSizeQBX(cl_device_id device, cl_ring_buf_type_qbx type,
                                                              cl_uint size);

/* Tells how large the ring buffers are, or how full. Errors: CL_INVALID_DEVICE, CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clGetRingBufferInfoQBX(cl_device_id device, cl_ring_buf_info_qbx param_name,
                                                              size_t param_value_size, void* param_value,
                                                              size_t* param_value_size_ret);

/* The library's two pools of worker threads. */
typedef cl_uint cl_thread_pool_type_qbx;
#define CL_THREAD_POOL_COMMAND_QBX 0x2300  /* runs the commands of all queues; starts with 4 threads */
#define CL_THREAD_POOL_CALLBACK_QBX 0x2301 /* runs event and destructor callbacks; starts with 1 */

/* Each answer is a cl_uint: the number of threads that the pool is meant to have. */
typedef cl_uint cl_thread_pool_info_qbx;
#define CL_THREAD_POOL_COMMAND_SIZE_QBX 0x2305
#define CL_THREAD_POOL_CALLBACK_SIZE_QBX 0x2306

/*
 * Resizes a pool to between 1 and 16 threads. New threads take the scheduling policy and priority of the caller;
 * surplus ones leave once the work already queued has been taken. With more than one callback thread, callbacks may
 * run out of order.
 * Errors: CL_INVALID_DEVICE; CL_INVALID_VALUE for an unknown type or a size out of range.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetThreadPoolSizeQBX(cl_device_id device, cl_thread_pool_type_qbx type,
                                                              cl_uint size);

/* Tells the size of a pool. Errors: CL_INVALID_DEVICE, CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clGetThreadPoolInfoQBX(cl_device_id device, cl_thread_pool_info_qbx param_name,
                                                              size_t param_value_size, void* param_value,
                                                              size_t* param_value_size_ret);

/* Quality-of-service options. Each starts at 0; what the values mean is the system's affair. */
typedef cl_int context_option_type;
#define CL_CONTEXT_OPTION_SCENARIO_HINT_QBX 0
#define CL_CONTEXT_OPTION_CPU_BOOST_QBX 1 /* a 16-bit value */
#define CL_CONTEXT_OPTION_DDR_BOOST_QBX 2 /* a 16-bit value */

/*
 * Sets an option. It takes effect when the context next runs work on the device, and covers the thread that created
 * the context and the library's workers.
 * Errors: CL_INVALID_CONTEXT; CL_INVALID_VALUE for an unknown option, or when the system refuses it.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetContextOptionQBX(cl_context context, context_option_type type,
                                                             cl_int value);

/* ==== Buffers, queues and events ================================================================================== */

/*
 * cl_mem_flags: where a buffer lies. Without one of these it lies in DRAM. An on-chip buffer has no address until a
 * batch that uses it is finalised, and the host can neither read, write nor map it.
 */
#define CL_MEM_ALLOC_ON_NXU_TCM_QBX ((cl_mem_flags)1 << 20)
#define CL_MEM_ALLOC_ON_ZVEC_L1_QBX ((cl_mem_flags)1 << 21)
#define CL_MEM_BATCH_BINARY_USE_TCM_QBX ((cl_mem_flags)1 << 24) /* in TCM, as an argument of a batch from a binary */

/*
 * cl_mem_flags for DRAM buffers. To import, pass the address of an int that holds a file descriptor as `host_ptr`. The
 * descriptor stays the caller's, and must stay open until the buffer is first used.
 */
#define CL_IMPORT_DMA_BUF_QBX ((cl_mem_flags)1 << 16)
#define CL_IMPORT_AHARDWARE_BUF_QBX ((cl_mem_flags)1 << 17)
#define CL_MEM_HIGH_ADDR_QBX ((cl_mem_flags)1 << 22) /* the device address need not fit 32 bits */

/* cl_mem_flags for TCM buffers: the batches of a group see the same bytes. */
#define CL_MEM_ATTR_SHARED_QBX ((cl_mem_flags)1 << 25)

/* cl_mem_flags: what a batch binary keeps of the buffer. With neither, it keeps the contents. */
#define CL_MEM_BATCH_INPUT_OUTPUT_QBX ((cl_mem_flags)1 << 11) /* nothing: it becomes an argument */
#define CL_MEM_BATCH_MALLOC_ONLY_QBX ((cl_mem_flags)1 << 12)  /* its size */

/*
 * cl_mem_flags: at most one alignment, in bytes. A sub-buffer's origin must be a multiple of it; the default is 16.
 * A top-level L1 buffer may ask for more than CL_DEVICE_L1_MEM_ALIGN_QBX. Other top-level buffers keep their default.
 */
#define CL_MEM_BYPASS_ALIGN_CHECK_QBX ((cl_mem_flags)1 << 30) /* any origin */
#define CL_MEM_ALIGN_2_QBX ((cl_mem_flags)1 << 31)
#define CL_MEM_ALIGN_4_QBX ((cl_mem_flags)1 << 32)
#define CL_MEM_ALIGN_8_QBX ((cl_mem_flags)1 << 33)
#define CL_MEM_ALIGN_16_QBX ((cl_mem_flags)1 << 34)
#define CL_MEM_ALIGN_32_QBX ((cl_mem_flags)1 << 35)
#define CL_MEM_ALIGN_64_QBX ((cl_mem_flags)1 << 36)
#define CL_MEM_ALIGN_128_QBX ((cl_mem_flags)1 << 37)
#define CL_MEM_ALIGN_256_QBX ((cl_mem_flags)1 << 38)
#define CL_MEM_ALIGN_512_QBX ((cl_mem_flags)1 << 39)
#define CL_MEM_ALIGN_1024_QBX ((cl_mem_flags)1 << 40)

/* cl_mem_info. char[]: the buffer's name. */
#define CL_MEM_NAME_QBX 0x2200

/*
 * clCreateBuffer and clCreateSubBuffer with a name, which logs and batch arguments show. No two buffers that the
 * application holds in one context have the same name; NULL lets the library choose one.
 *
 * A buffer without CL_MEM_READ_WRITE, CL_MEM_READ_ONLY or CL_MEM_WRITE_ONLY has no device access right; a sub-buffer
 * without them has its parent's. These rights limit what a sub-buffer may ask for; kernels and copies are not checked
 * against them. Device memory is obtained on first use, so a lack of it is reported there.
 *
 * Errors, besides those of OpenCL: CL_INVALID_VALUE for a name that is taken, a flag that this kind of buffer does not
 * accept, or a right, CL_MEM_USE_HOST_PTR or sharing that a sub-buffer's parent lacks; CL_INVALID_MEM_MODE_QBX for two
 * alignments; CL_INVALID_BUFFER_SIZE above 0xFFFFFFF0 bytes.
 */
extern CL_API_ENTRY cl_mem CL_API_CALL clCreateBufferQBX(cl_context context, cl_mem_flags flags, size_t size,
                                                         void* host_ptr, cl_int* errcode_ret, const char* name);
extern CL_API_ENTRY cl_mem CL_API_CALL clCreateSubBufferQBX(cl_mem buffer, cl_mem_flags flags,
                                                            cl_buffer_create_type buffer_create_type,
                                                            const void* buffer_create_info, cl_int* errcode_ret,
                                                            const char* name);

/*
 * cl_command_queue_properties.
 *
 * Queues differ from OpenCL in three ways. An enqueue on an in-order queue returns only once the queue's previous
 * command and the commands of its wait list are over. A user event in a wait list does not delay a command. A command
 * runs even if one that it waits for fails after it was enqueued.
 */
#define CL_QUEUE_ASYNC_AVALIABLE_QBX ((cl_command_queue_properties)1 << 8) /* deprecated and ignored */
#define CL_QUEUE_POWER_SAVE_QBX ((cl_command_queue_properties)1 << 9)      /* runs ask for no power-off latency */
#define CL_QUEUE_ASYNC_DISABLE_QBX ((cl_command_queue_properties)1 << 10)  /* deprecated and ignored */

typedef cl_uint cl_event_property_type;

/*
 * Sets a property of an event. Only batch events have any; every other event gives CL_INVALID_VALUE. When `*event` is
 * NULL it first receives a new user event of `context`, which the caller must release.
 * Errors: CL_INVALID_EVENT, CL_INVALID_VALUE.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetEventPropertyQBX(cl_context context, cl_event* event,
                                                             cl_event_property_type type, void* value);

/* ==== Programs and kernels ======================================================================================== */

/*
 * The run-time holds no compiler. Kernels come from a packed program binary (clCreateProgramWithBinary, which needs no
 * clBuildProgram) or from a compiler binary (ciCreateKernelWithBinaryQBX). Building or compiling source, and linking
 * anything but a library, gives CL_LINKER_NOT_AVAILABLE.
 */

/*
 * cl_program_info. As CL_PROGRAM_BINARY_SIZES and CL_PROGRAM_BINARIES, for the thin form of the binary: it runs the
 * same, but holds no options, intermediate code or ELF images. CL_INVALID_VALUE unless the program has kernels, all of
 * them with code.
 */
#define CL_PROGRAM_THIN_BINARY_SIZES_QBX 0x2260
#define CL_PROGRAM_THIN_BINARIES_QBX 0x2261

/* The same two queries as functions. Errors: CL_INVALID_PROGRAM, CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clGetProgramThinBinarySizesQBX(cl_program program, size_t param_value_size,
                                                                      void* param_value, size_t* param_value_size_ret);
extern CL_API_ENTRY cl_int CL_API_CALL clGetProgramThinBinariesQBX(cl_program program, size_t param_value_size,
                                                                   void* param_value, size_t* param_value_size_ret);

/* cl_kernel_info. cl_ulong: one of the first two bits below, and any of the others. */
#define CL_KERNEL_ATTRIBUTE_BITS_QBX 0x2270
#define CL_KERNEL_FROM_PROGRAM_QBX (1 << 0)
#define CL_KERNEL_FROM_COMPILER_BINARY_QBX (1 << 1)
#define CL_KERNEL_USES_EDMA_QBX (1 << 2)    /* the kernel drives an EDMA engine itself */
#define CL_KERNEL_DETECTS_GTCL_QBX (1 << 3) /* its toolchain reports the next bit */
#define CL_KERNEL_USES_GTCL_QBX (1 << 4)

/* cl_kernel_work_group_info. Each answer is a cl_ulong, in bytes. */
#define CL_KERNEL_ARG_TABLE_SIZE_QBX 0x2500
#define CL_KERNEL_CONST_POOL_SIZE_QBX 0x2501

/*
 * Makes a kernel from the output of the offline kernel compiler, which is read during the call only. The kernel takes
 * the name that is given here. It has no program, and answers neither clGetKernelWorkGroupInfo nor clGetKernelArgInfo.
 * Errors: CL_INVALID_CONTEXT, CL_INVALID_DEVICE; CL_INVALID_VALUE for a NULL name; CL_INVALID_BINARY;
 * CL_LINK_PROGRAM_FAILURE for a parameter that cannot be passed; CL_OUT_OF_RESOURCES without device memory for the
 * code.
 */
extern CL_API_ENTRY cl_kernel CL_API_CALL ciCreateKernelWithBinaryQBX(cl_context context, cl_device_id device,
                                                                      const char* kernel_name,
                                                                      const unsigned char* binary, size_t size,
                                                                      cl_int* errcode_ret);

/* As clEnqueueNDRangeKernel. Logs name the launch "<kernel>:<suffix>"; the suffix is shorter than 128 characters. */
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueNDRangeKernelWithSuffixQBX(
    cl_command_queue queue, cl_kernel kernel, cl_uint work_dim, const size_t* global_work_offset,
    const size_t* global_work_size, const size_t* local_work_size, cl_uint num_events_in_wait_list,
    const cl_event* event_wait_list, cl_event* event, const char* suffix);

/* As clEnqueueNDRangeKernel, for `num_groups[0]` work-groups of 64 work-items. `work_dim` is not used. */
extern CL_API_ENTRY cl_int CL_API_CALL ciEnqueueNDRangeKernelQBX(cl_command_queue queue, cl_kernel kernel,
                                                                 cl_uint work_dim, const size_t* num_groups,
                                                                 cl_uint num_events_in_wait_list,
                                                                 const cl_event* event_wait_list, cl_event* event);

/* ==== Copies, fills and image operations ========================================================================== */

/*
 * A copy or fill is a command type and a descriptor, whose `cmd_desc_type` must be the one that goes with that type.
 * The library reads a descriptor and its arrays only during the call that it is given to. Dimension 0 of every origin
 * and region counts bytes, whatever the pixel size; dimensions 1 to 3 count rows, slices and cubes.
 *
 * Errors common to all descriptors:
 *   CL_INVALID_VALUE           the wrong `cmd_desc_type`, an engine that does not offer the operation, or a NULL array
 *   CL_INVALID_MEM_OBJECT      not a buffer; outside a batch, a buffer that is not in DRAM
 *   CL_INVALID_CONTEXT         a buffer of another context
 *   CL_INVALID_COPY_PITCH_QBX  a pitch that is too small for the dimension below it
 */

/* cl_command_type, besides CL_COMMAND_COPY_BUFFER, CL_COMMAND_COPY_BUFFER_RECT and CL_COMMAND_FILL_BUFFER */
#define CL_COMMAND_COPY_BUFFER_4D_QBX 0x214E
#define CL_COMMAND_FILL_BUFFER_4D_QBX 0x214F
#define CL_COMMAND_COPY_BUFFER_COLORCVT_QBX 0x2150
#define CL_COMMAND_COPY_BUFFER_ROTATE_QBX 0x2151
#define CL_COMMAND_COPY_BUFFER_SPLIT_QBX 0x2152
#define CL_COMMAND_COPY_BUFFER_MERGE_QBX 0x2153
#define CL_COMMAND_COPY_BUFFER_FMTCVT_QBX 0x2154
#define CL_COMMAND_COPY_BUFFER_SWAP_QBX 0x2155
#define CL_COMMAND_COPY_BUFFER_FLIP_QBX 0x2156
#define CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX 0x2157
#define CL_COMMAND_COPY_BUFFER_PAD_QBX 0x2158
#define CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX 0x2159
#define CL_COMMAND_COPY_BUFFER_USERDEF_QBX 0x215A

/* cmd_desc_type */
#define CL_COPY_CMD_DESC_COPY_BUF_QBX 0x2170
#define CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX 0x2171
#define CL_COPY_CMD_DESC_COPY_BUF_4D_QBX 0x2172
#define CL_COPY_CMD_DESC_FILL_QBX 0x2173
#define CL_COPY_CMD_DESC_FILL_4D_QBX 0x2174
#define CL_COPY_CMD_DESC_COLORCVT_QBX 0x217C
#define CL_COPY_CMD_DESC_ROTATE_QBX 0x2180
#define CL_COPY_CMD_DESC_SPLIT_QBX 0x2181
#define CL_COPY_CMD_DESC_MERGE_QBX 0x2182
#define CL_COPY_CMD_DESC_FMTCVT_QBX 0x2183
#define CL_COPY_CMD_DESC_SWAP_QBX 0x2184
#define CL_COPY_CMD_DESC_FLIP_QBX 0x2185
#define CL_COPY_CMD_DESC_COLORCVT_ADV_QBX 0x2186
#define CL_COPY_CMD_DESC_PAD_QBX 0x2187
#define CL_COPY_CMD_DESC_TRANSPOSE_QBX 0x2188
#define CL_COPY_CMD_DESC_USERDEF_QBX 0x2189

/*
 * The engine that is asked for. Both offer copies, fills and the pad; only the GLSU transposes, and only the EDMA does
 * the rest. A copy or fill runs on the CPU instead when a buffer uses a host pointer, or when the pattern is not 4
 * bytes long (EDMA) or 1, 2 or 4 (GLSU). Its buffers must then be in DRAM and cannot be replaced, it can have no
 * semaphores, and neither its batch nor that batch's group can hold engine work. The copy and fill functions that take
 * no descriptor ask for the EDMA.
 */
typedef cl_uint DMAType;
#define CL_DMA_EDMA 1
#define CL_DMA_GLSU 2

/* Copies bytes. Errors: CL_INVALID_VALUE for a range that is empty or leaves its buffer; CL_MEM_COPY_OVERLAP. */
typedef struct _cl_copy_buffer_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_COPY_BUF_QBX */
  DMAType dma_type;
  cl_mem src_buf;
  cl_mem dst_buf;
  size_t src_buf_offset;
  size_t dst_buf_offset;
  size_t size;
} cl_copy_buffer_desc_qbx;

/*
 * Copies a box. With CL_COMMAND_COPY_BUFFER_RECT the arrays have three entries and the cube pitches are not read;
 * with CL_COMMAND_COPY_BUFFER_4D_QBX they have four. A pitch of 0 leaves no gaps.
 * Errors: as for a plain copy, and CL_INVALID_VALUE for different pitches within one buffer.
 */
typedef struct _cl_copy_buffer_4D_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX or CL_COPY_CMD_DESC_COPY_BUF_4D_QBX */
  DMAType dma_type;
  cl_mem src_buf;
  cl_mem dst_buf;
  const size_t* src_buf_offset;
  const size_t* dst_buf_offset;
  const size_t* region;
  size_t src_buf_row_pitch;
  size_t src_buf_slice_pitch;
  size_t dst_buf_row_pitch;
  size_t dst_buf_slice_pitch;
  size_t src_buf_cube_pitch;
  size_t dst_buf_cube_pitch;
} cl_copy_buffer_4D_desc_qbx;

/*
 * Fills a range with whole patterns. A shorter rest is left alone, but the GLSU refuses it with CL_INVALID_VALUE.
 * Errors: CL_INVALID_VALUE for a bad pattern, or a range that leaves the buffer.
 */
typedef struct _cl_fill_buffer_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_FILL_QBX */
  DMAType dma_type;
  cl_mem buf;
  size_t buf_offset;
  size_t size;
  const void* pattern;
  size_t pattern_size; /* a power of two, at most 128 */
} cl_fill_buffer_desc_qbx;

/* Fills each row of a box in the same way. The box must not be empty. A pitch of 0 leaves no gaps. */
typedef struct _cl_fill_buffer_4D_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_FILL_4D_QBX */
  DMAType dma_type;
  cl_mem buf;
  const size_t* buf_offset; /* the origin: 4 entries */
  const size_t* buf_size;   /* the region: 4 entries */
  size_t buf_row_pitch;
  size_t buf_slice_pitch;
  size_t buf_cube_pitch;
  const void* pattern;
  size_t pattern_size; /* a power of two, at most 32 */
} cl_fill_buffer_4D_desc_qbx;

/*
 * An image, or one plane of it. Only the first `num_dim` dimensions of the descriptor count, but the arrays always have
 * their full length. A view that the operation does not use may be zeroed. Slices and cubes repeat the operation.
 * A destination that is too small for the result makes the command fail when it runs.
 * Errors: CL_INVALID_OPERATION for a buffer that uses a host pointer; CL_INVALID_MEM_OBJECT for one with
 * CL_MEM_BATCH_BINARY_USE_TCM_QBX; CL_INVALID_COPY_PITCH_QBX for an empty region; CL_INVALID_COPY_RANGE_QBX for a view
 * that leaves its buffer. Where several planes are wrong in different ways, the code is the bitwise OR of theirs.
 */
typedef struct _cl_buf_info {
  cl_mem mem;
  const size_t* origin; /* 4 entries */
  const size_t* region; /* 4 entries */
  const size_t* pitch;  /* 3 entries: the bytes from row to row, slice to slice and cube to cube; 0 leaves no gaps */
} cl_buf_info;

/* Colour formats */
#define CL_COLORFMT_GRAY 0
#define CL_COLORFMT_RGB_565 1
#define CL_COLORFMT_RGB 2
#define CL_COLORFMT_RGBA 3
#define CL_COLORFMT_YUV420 4
#define CL_COLORFMT_YUV422 5
#define CL_COLORFMT_YUV444 6
#define CL_COLORFMT_YUV444_16 7
#define CL_COLORFMT_RGB_16 8

/* Pixel formats. ITLV has one plane, SEMI luma and interleaved chroma, PLAN one for each channel (four for RGBA). */
#define CL_PIXELFMT_ITLV_RGB 0
#define CL_PIXELFMT_ITLV_BGR 1
#define CL_PIXELFMT_ITLV_RGBA 2
#define CL_PIXELFMT_ITLV_ARGB 3
#define CL_PIXELFMT_ITLV_BGRA 4
#define CL_PIXELFMT_ITLV_ABGR 5
#define CL_PIXELFMT_ITLV_YUV422_YUYV 6
#define CL_PIXELFMT_ITLV_YUV422_UYVY 7
#define CL_PIXELFMT_ITLV_YUV422_YVYU 8
#define CL_PIXELFMT_ITLV_YUV444_AYUV 9
#define CL_PIXELFMT_SEMI_YUV420_NV12 10
#define CL_PIXELFMT_SEMI_YUV420_NV21 11
#define CL_PIXELFMT_SEMI_YUV444_UV_ONLY_QBX 12 /* only plane 1 of each side is used */
#define CL_PIXELFMT_SEMI_YUV444_QBX 13
#define CL_PIXELFMT_PLAN_YUV420 14
#define CL_PIXELFMT_PLAN_YUV422 15
#define CL_PIXELFMT_PLAN_YUV444 16
#define CL_PIXELFMT_PLAN_RGB 17

/*
 * Converts colours:
 *   RGB_565    to interleaved RGB or RGBA
 *   RGB        to YUV420; interleaved RGB to interleaved RGBA; planar RGB to YUV444
 *   RGBA       to YUV420
 *   YUV420     to RGB or RGBA; NV12 and NV21 to semi-planar YUV444
 *   YUV422     to RGBA
 *   YUV444     to planar RGB
 *   YUV444_16  to planar RGB_16, and back
 * From RGB_565, and from RGB to RGBA, the channels keep their order: the destination's format only says whether alpha
 * comes first or last. YUV420 to YUV444 takes one slice, and the luma pitch must be the chroma pitch in the source and
 * half of it in the destination.
 *
 * Some other conversions can be recorded, but their batch fails to finalise with CL_INVALID_VALUE: RGB to GRAY, YUV444
 * to YUV420, RGB to RGBA with a planar side, RGB to semi-planar YUV444, and any with UYVY or planar YUV422.
 * Errors: CL_INVALID_COLOR_FORMAT_QBX, CL_UNSUPPORTED_COLOR_CONVERSION_QBX, and CL_INVALID_PLANE_SHAPE_QBX to
 * CL_INVALID_PLANAR_HEIGHT_QBX.
 */
typedef struct _cl_copy_buffer_colorcvt_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_COLORCVT_QBX */
  DMAType dma_type;
  cl_uint srcColorFmt;
  cl_uint dstColorFmt;
  cl_uint srcPixelFmt;
  cl_uint dstPixelFmt;
  cl_short alpha_value; /* for a destination with an alpha channel */
  size_t num_dim;
  cl_buf_info src_buf[4];
  cl_buf_info dst_buf[4];
} cl_copy_buffer_colorcvt_desc_qbx;

/* Converts between YUV and RGB with the caller's coefficients. With any other pair, the batch fails to finalise. */
typedef struct _cl_copy_buffer_colorcvt_adv_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_COLORCVT_ADV_QBX */
  DMAType dma_type;
  cl_uint srcColorFmt;
  cl_uint dstColorFmt;
  cl_uint srcPixelFmt;
  cl_uint dstPixelFmt;
  cl_short alpha_value; /* for a destination with an alpha channel */
  size_t num_dim;
  cl_buf_info src_buf[4];
  cl_buf_info dst_buf[4];
  cl_ushort adv_params[12]; /* handed to the engine in order */
} cl_copy_buffer_colorcvt_adv_desc_qbx;

/* Modes of a rotation */
#define ROTATE_90_CLOCKWISE 0
#define ROTATE_180 1
#define ROTATE_90_COUNTERCLOCKWISE 2

/*
 * Rotates an image. After a quarter turn, each row of the result is a column of the source's pixels.
 * Errors: CL_INVALID_COPY_MODE_QBX; CL_INVALID_PIXEL_SIZE_QBX; CL_INVALID_VALUE when the product of the source's four
 * region entries and the pixel size is above 150,000,000.
 */
typedef struct _cl_copy_buffer_rotate_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_ROTATE_QBX */
  DMAType dma_type;
  cl_uint mode;
  size_t pixel_size; /* 1 to 4 */
  size_t num_dim;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_rotate_desc_qbx;

/* Modes of a flip */
#define CL_FLIP_HORIZONTAL_QBX 0 /* mirrors each row */
#define CL_FLIP_VERTICAL_QBX 1   /* reverses the order of the rows, as does any larger value */

/* Mirrors an image. Errors: CL_INVALID_PIXEL_SIZE_QBX. */
typedef struct _cl_copy_buffer_flip_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_FLIP_QBX */
  DMAType dma_type;
  cl_uint mode;
  size_t pixel_size; /* 1 to 255 */
  size_t num_dim;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_flip_desc_qbx;

/* Modes of a split */
#define SPLIT_2_CHANNELS 0
#define SPLIT_3_CHANNELS 1
#define SPLIT_4_CHANNELS 2

/* Gives each channel a plane. Errors: CL_INVALID_COPY_MODE_QBX, CL_INVALID_PIXEL_SIZE_QBX. */
typedef struct _cl_copy_buffer_split_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_SPLIT_QBX */
  DMAType dma_type;
  cl_uint mode;
  size_t pixel_size; /* of a whole pixel, with 1 or 2 bytes for each channel */
  size_t num_dim;
  cl_uint dst_ch_en_bitmap; /* bit i asks for channel i; none means all */
  cl_buf_info src_buf;
  cl_buf_info dst_buf[4];
} cl_copy_buffer_split_desc_qbx;

/* Modes of a merge */
#define MERGE_2_CHANNELS 0
#define MERGE_3_CHANNELS 1
#define MERGE_4_CHANNELS 2

/* Interleaves planes. Errors: CL_INVALID_COPY_MODE_QBX, CL_INVALID_PIXEL_SIZE_QBX. */
typedef struct _cl_copy_buffer_merge_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_MERGE_QBX */
  DMAType dma_type;
  cl_uint mode;
  size_t pixel_size; /* of one channel: 1 or 2 */
  size_t num_dim;
  cl_buf_info src_buf[4];
  cl_buf_info dst_buf;
} cl_copy_buffer_merge_desc_qbx;

/* Modes of a width conversion */
#define FMTCVT_U8_TO_U16 0
#define FMTCVT_U10_TO_U16 1
#define FMTCVT_U12_TO_U16 2
#define FMTCVT_U14_TO_U16 3
#define FMTCVT_U16_TO_U10 4
#define FMTCVT_U16_TO_U12 5

/*
 * Converts between tightly packed elements and 16-bit words.
 * Errors: CL_INVALID_COPY_MODE_QBX; CL_INVALID_VALUE for a bad `pos_flag`, or a packed source row that does not hold a
 * whole number of elements.
 */
typedef struct _cl_copy_buffer_fmtcvt_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_FMTCVT_QBX */
  DMAType dma_type;
  cl_uint mode;
  cl_uint pos_flag; /* an element lies in the low (0) or the high (1) bits of its word */
  size_t num_dim;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_fmtcvt_desc_qbx;

/* Reverses the bytes of each element. Errors: CL_INVALID_PIXEL_SIZE_QBX. */
typedef struct _cl_copy_buffer_swap_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_SWAP_QBX */
  DMAType dma_type;
  size_t swap_size; /* 1 to 255 */
  size_t num_dim;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_swap_desc_qbx;

/* Modes of a pad */
#define CL_BORDER_CONSTANT 0
#define CL_BORDER_REPLICATE 1

/*
 * Copies an image into the middle of a border. The destination's region is exactly the source's plus the borders. The
 * EDMA pads a single slice; the GLSU's borders are at most 63.
 * Errors: CL_INVALID_COPY_MODE_QBX; CL_INVALID_PIXEL_SIZE_QBX; CL_INVALID_VALUE for the rules above.
 */
typedef struct _cl_copy_buffer_pad_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_PAD_QBX */
  DMAType dma_type;
  cl_uint mode;
  cl_uint constant_value; /* the border's pixel, with CL_BORDER_CONSTANT */
  size_t pixel_size;      /* 1, 2 or 4 */
  size_t num_dim;
  size_t top; /* rows */
  size_t bottom;
  size_t left; /* bytes */
  size_t right;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_pad_desc_qbx;

/*
 * Transposes from DRAM or L1 memory into L1 memory, so only in a batch. The source's region is x by y, with x a
 * multiple of 128 and y of 16, and the destination's is y by x.
 * Errors: CL_INVALID_PIXEL_SIZE_QBX; CL_INVALID_VALUE for the rules above.
 */
typedef struct _cl_copy_buffer_transpose_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_TRANSPOSE_QBX */
  DMAType dma_type;
  size_t pixel_size; /* 1, 2 or 4 */
  size_t num_dim;
  cl_buf_info src_buf;
  cl_buf_info dst_buf;
} cl_copy_buffer_transpose_desc_qbx;

/* Modes of a user-defined copy, with the sources, destinations and parameters that each needs */
#define CL_USERDEF_PRE_4CH_QBX 0 /* 5, 3, 3 */
#define CL_USERDEF_PRE_8CH_QBX 1 /* 7, 4, 3 */
#define CL_USERDEF_POST_2P_QBX 2 /* 1, 2, 2 */
#define CL_USERDEF_POST_3P_QBX 3 /* 1, 3, 2 */

/*
 * Runs an operation whose meaning is the EDMA's own affair. Every view has four dimensions. With fewer views than the
 * mode needs, the batch fails to finalise with CL_STANDARD_EXCEPTION_QBX.
 * Errors: CL_INVALID_VALUE for a bad mode or key, a count above 255, or too few parameters.
 */
typedef struct _cl_copy_buffer_userdef_desc_qbx {
  cl_uint cmd_desc_type; /* CL_COPY_CMD_DESC_USERDEF_QBX */
  cl_uint mode;
  cl_uint key; /* the ZVEC_USER_MODE_KEY that the library was built with */
  DMAType dma_type;
  cl_uint num_src_buffer;
  cl_uint num_dst_buffer;
  const cl_buf_info* src_buf;
  const cl_buf_info* dst_buf;
  cl_uint num_para;
  const cl_uint* para;
} cl_copy_buffer_userdef_desc_qbx;

/*
 * Each queues one image operation outside a batch. Its buffers must be in DRAM, so a transpose is always refused.
 * Errors: those of the descriptor, including what would fail the finalisation of a batch; for the other parameters,
 * those of clEnqueueCopyBuffer.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferColorCVTQBX(cl_command_queue queue,
                                                                      cl_copy_buffer_colorcvt_desc_qbx* desc,
                                                                      cl_uint num_events_in_wait_list,
                                                                      const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferColorCVTAdvanceQBX(cl_command_queue queue,
                                                                             cl_copy_buffer_colorcvt_adv_desc_qbx* desc,
                                                                             cl_uint num_events_in_wait_list,
                                                                             const cl_event* event_wait_list,
                                                                             cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferRotateQBX(cl_command_queue queue,
                                                                    cl_copy_buffer_rotate_desc_qbx* desc,
                                                                    cl_uint num_events_in_wait_list,
                                                                    const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferFlipQBX(cl_command_queue queue,
                                                                  cl_copy_buffer_flip_desc_qbx* desc,
                                                                  cl_uint num_events_in_wait_list,
                                                                  const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferSplitQBX(cl_command_queue queue,
                                                                   cl_copy_buffer_split_desc_qbx* desc,
                                                                   cl_uint num_events_in_wait_list,
                                                                   const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferMergeQBX(cl_command_queue queue,
                                                                   cl_copy_buffer_merge_desc_qbx* desc,
                                                                   cl_uint num_events_in_wait_list,
                                                                   const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferFmtCVTQBX(cl_command_queue queue,
                                                                    cl_copy_buffer_fmtcvt_desc_qbx* desc,
                                                                    cl_uint num_events_in_wait_list,
                                                                    const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferSwapQBX(cl_command_queue queue,
                                                                  cl_copy_buffer_swap_desc_qbx* desc,
                                                                  cl_uint num_events_in_wait_list,
                                                                  const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferPadQBX(cl_command_queue queue,
                                                                 cl_copy_buffer_pad_desc_qbx* desc,
                                                                 cl_uint num_events_in_wait_list,
                                                                 const cl_event* event_wait_list, cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferTransposeQBX(cl_command_queue queue,
                                                                       cl_copy_buffer_transpose_desc_qbx* desc,
                                                                       cl_uint num_events_in_wait_list,
                                                                       const cl_event* event_wait_list,
                                                                       cl_event* event);
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueCopyBufferUserDefQBX(cl_command_queue queue,
                                                                     cl_copy_buffer_userdef_desc_qbx* desc,
                                                                     cl_uint num_events_in_wait_list,
                                                                     const cl_event* event_wait_list, cl_event* event);

/* ==== Batches ===================================================================================================== */

/*
 * A batch is a graph of kernel launches and copies that is recorded once, finalised once and run many times:
 *
 *   batch = clCreateBatchQBX(context, device, "blur", NULL, &err);
 *   clBatchCopyBufferQBX(batch, input, tile, 0, 0, size, 0, NULL, NULL, NULL);
 *   clBatchNDRangeKernelQBX(batch, kernel, 1, NULL, &items, NULL, 0, NULL, NULL, NULL);
 *   clFinalizeBatchQBX(batch);
 *   for (each frame) {
 *     clSetBatchArgQBX(batch, 0, sizeof(cl_mem), &frame);
 *     clEnqueueBatchQBX(queue, batch, 0, NULL, NULL);
 *   }
 *
 * Only the commands of a batch can use L1 and TCM buffers. The batch keeps alive every buffer and kernel that it uses.
 * A value that is not a live batch gives CL_INVALID_BATCH_OBJECT_QBX in all of these functions.
 */
typedef struct _cl_batch_qbx* cl_batch_qbx;

/* Stands for a recorded command in the wait lists of later ones. It has no status and cannot be waited for. */
typedef struct _cl_batch_event_qbx* cl_batch_event_qbx;

typedef cl_bitfield cl_batch_flags_qbx;
/* Only the wait lists order the commands. Without it they run in the order of recording. */
#define CL_BATCH_OUT_OF_ORDER_EXEC_QBX (1 << 0)
/* Start copies as early as their wait lists allow. Needs CL_BATCH_OUT_OF_ORDER_EXEC_QBX. */
#define CL_BATCH_PRIORITY_DMA_BIAS_QBX (1 << 1)
/* Two flags that are accepted and have no effect. */
#define CL_BATCH_RESERVED_FLAGS_QBX ((1 << 2) | (1 << 7))
/* Give the vector engine no index tables of the batch's copies. */
#define CL_BATCH_NO_INDEX_TABLES_QBX (1 << 25)

typedef struct _cl_batch_desc_qbx {
  cl_batch_flags_qbx flags;
} cl_batch_desc_qbx;

/*
 * Creates an empty batch. A NULL `desc` stands for flags 0.
 * Errors: CL_INVALID_CONTEXT, CL_INVALID_DEVICE; CL_INVALID_VALUE for a NULL name or invalid flags.
 */
extern CL_API_ENTRY cl_batch_qbx CL_API_CALL clCreateBatchQBX(cl_context context, cl_device_id device, const char* name,
                                                              const cl_batch_desc_qbx* desc, cl_int* errcode_ret);

/* Counts references. A batch lives on for as long as a batch group, a queued run or one of its events needs it. */
extern CL_API_ENTRY cl_int CL_API_CALL clRetainBatchQBX(cl_batch_qbx batch);
extern CL_API_ENTRY cl_int CL_API_CALL clReleaseBatchQBX(cl_batch_qbx batch);

/*
 * Recording. Each function takes the arguments of its clEnqueue counterpart, checks them in the same way, and reads
 * nothing through its pointers after it returns. A refused call leaves the batch as it was.
 *
 * The wait list names commands of batches that are still recording. `event`, unless NULL, receives the command's own
 * event, which the caller releases. `name` appears in logs and in the names of arguments; it is shorter than 128
 * characters and unique in the batch (for a launch: among those of kernels with that name), and NULL asks for an
 * automatic one.
 *
 * Further errors: CL_INVALID_SCHEDULER_QBX when the batch is no longer recording; CL_INVALID_VALUE for a bad name;
 * CL_INVALID_EVENT_WAIT_LIST, CL_INVALID_EVENT, CL_INVALID_CONTEXT or, for an event of a batch that is no longer
 * recording, CL_INVALID_BATCH_OBJECT_QBX for a bad wait list.
 */

/* Records a launch with the arguments that the kernel has now. */
extern CL_API_ENTRY cl_int CL_API_CALL
clBatchNDRangeKernelQBX(cl_batch_qbx batch, cl_kernel kernel, cl_uint work_dim, const size_t* global_work_offset,
                        const size_t* global_work_size, const size_t* local_work_size, cl_uint num_events_in_wait_list,
                        const cl_batch_event_qbx* event_wait_list, cl_batch_event_qbx* event, const char* name);

/* Records a launch with the work sizes of ciEnqueueNDRangeKernelQBX. */
extern CL_API_ENTRY cl_int CL_API_CALL ciBatchNDRangeKernelQBX(cl_batch_qbx batch, cl_kernel kernel, cl_uint work_dim,
                                                               const size_t* num_groups,
                                                               cl_uint num_events_in_wait_list,
                                                               const cl_batch_event_qbx* event_wait_list,
                                                               cl_batch_event_qbx* event, const char* name);

/* Records a copy of bytes, as clEnqueueCopyBuffer queues one. */
extern CL_API_ENTRY cl_int CL_API_CALL clBatchCopyBufferQBX(cl_batch_qbx batch, cl_mem src_buffer, cl_mem dst_buffer,
                                                            size_t src_offset, size_t dst_offset, size_t size,
                                                            cl_uint num_events_in_wait_list,
                                                            const cl_batch_event_qbx* event_wait_list,
                                                            cl_batch_event_qbx* event, const char* name);

/* Records a copy of a box, as clEnqueueCopyBufferRect queues one. */
extern CL_API_ENTRY cl_int CL_API_CALL
clBatchCopyBufferRectQBX(cl_batch_qbx batch, cl_mem src_buffer, cl_mem dst_buffer, const size_t* src_origin,
                         const size_t* dst_origin, const size_t* region, size_t src_row_pitch, size_t src_slice_pitch,
                         size_t dst_row_pitch, size_t dst_slice_pitch, cl_uint num_events_in_wait_list,
                         const cl_batch_event_qbx* event_wait_list, cl_batch_event_qbx* event, const char* name);

/* Records a fill, as clEnqueueFillBuffer queues one. Only a 4-byte pattern runs on an engine: see DMAType. */
extern CL_API_ENTRY cl_int CL_API_CALL clBatchFillBufferQBX(cl_batch_qbx batch, cl_mem buffer, const void* pattern,
                                                            size_t pattern_size, size_t offset, size_t size,
                                                            cl_uint num_events_in_wait_list,
                                                            const cl_batch_event_qbx* event_wait_list,
                                                            cl_batch_event_qbx* event, const char* name);

/*
 * Records any copy, fill or image operation, on the engine that its descriptor names. `desc` is of the type that
 * `command_type` takes. Errors: those of the descriptor; CL_INVALID_VALUE for a NULL one or any other command type.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clBatchCopyBufferAdvanceQBX(cl_batch_qbx batch, cl_command_type command_type,
                                                                   const void* desc, cl_uint num_events_in_wait_list,
                                                                   const cl_batch_event_qbx* event_wait_list,
                                                                   cl_batch_event_qbx* event, const char* name);

/*
 * Orders the commands, places the L1 and TCM buffers and prepares the engines' work. It can be tried only once, and a
 * batch that fails can only be released.
 * Errors: CL_INVALID_MEM_AUTO_ALLOC_FAIL_QBX when L1 is too small; CL_INVALID_KERNEL_ARGS when a kernel's arguments do
 * not fit its table; CL_OUT_OF_RESOURCES and the ring-buffer codes; CL_INVALID_SCHEDULER_QBX for the rest, such as an
 * empty batch, or one that mixes engine work with copies that only the CPU can do.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clFinalizeBatchQBX(cl_batch_qbx batch);

/*
 * Finalisation gives a batch its arguments, numbered from 0: first the buffers that were created with
 * CL_MEM_BATCH_INPUT_OUTPUT_QBX, under their own names, then the value and structure arguments of each launch, named
 * "<name of the launch>:<name of the parameter>". Each starts as what was recorded. Find their ids with
 * CL_BATCH_ARG_NAMES_QBX.
 */
typedef cl_uint cl_batch_arg_kind_qbx;
#define CL_BATCH_ARG_BUFFER_QBX 0
#define CL_BATCH_ARG_VALUE_QBX 1

/* How wide the address of a buffer argument may be. Only the last allows CL_MEM_HIGH_ADDR_QBX. */
typedef cl_uint cl_batch_arg_bit_constraint_qbx;
#define CL_BATCH_ARG_BITS_UNSPECIFIED_QBX 0
#define CL_BATCH_ARG_BITS_32_QBX 1
#define CL_BATCH_ARG_BITS_64_QBX 2

/*
 * Sets an argument for later enqueues and later additions to batch groups. A buffer argument takes a cl_mem in DRAM,
 * or NULL, which replaces the recorded buffer in all commands and under all its sub-buffers. One that is too short for
 * a recorded copy fails the enqueue; one that is too short for a kernel is the caller's affair. Of a value that is
 * longer than the argument, the first bytes count.
 * Errors: CL_INVALID_BATCH_ARG_INDEX_QBX, CL_INVALID_BATCH_ARG_SIZE_QBX, CL_INVALID_BATCH_ARG_VALUE_QBX,
 * CL_INVALID_MEM_OBJECT; CL_MISALIGNED_MEM_OBJECT_OFFSET_QBX for a high address where none is allowed.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchArgQBX(cl_batch_qbx batch, cl_uint arg_index, size_t arg_size,
                                                        const void* arg_value);

typedef cl_uint cl_batch_info_qbx;
#define CL_BATCH_NAME_QBX 0x2100            /* char[] */
#define CL_BATCH_CONTEXT_QBX 0x2101         /* cl_context */
#define CL_BATCH_REFERENCE_COUNT_QBX 0x2102 /* cl_uint */
#define CL_BATCH_DEVICE_QBX 0x2103          /* cl_device_id */
#define CL_BATCH_NUM_COMMANDS_QBX 0x2104    /* cl_uint */
#define CL_BATCH_FINALIZED_QBX 0x2105       /* cl_bool */
#define CL_BATCH_FLAGS_QBX 0x2108           /* cl_batch_flags_qbx */
/* cl_ulong each: the bytes of L1 at the launch that leaves the least free. */
#define CL_BATCH_L1_PEAK_USER_QBX 0x2109   /* in L1 buffers */
#define CL_BATCH_L1_PEAK_KERNEL_QBX 0x210A /* in the kernels' constants and working memory */
#define CL_BATCH_L1_PEAK_SYSTEM_QBX 0x210B /* kept by the system */
#define CL_BATCH_L1_PEAK_FREE_QBX 0x210C
/* The arguments. The lists are in the order of the ids, and give CL_INVALID_VALUE when there are none. */
#define CL_BATCH_NUM_ARGS_QBX 0x210E            /* cl_uint */
#define CL_BATCH_ARG_NAMES_QBX 0x210F           /* char[]: separated by ';' */
#define CL_BATCH_ARG_KINDS_QBX 0x2110           /* cl_batch_arg_kind_qbx[] */
#define CL_BATCH_ARG_IDS_QBX 0x2111             /* cl_uint[] */
#define CL_BATCH_ARG_SIZES_QBX 0x2112           /* cl_ulong[]: bytes of the value, or of the recorded buffer's memory */
#define CL_BATCH_ARG_BIT_CONSTRAINTS_QBX 0x2119 /* cl_batch_arg_bit_constraint_qbx[] */
#define CL_BATCH_ARG_ALIGNMENTS_QBX 0x2120      /* cl_uint[]: what the origin of a sub-buffer must be a multiple of */
/*
 * char[]: the engine's steps in order, separated by ';'. A launch is "<kernel>:<name>:<kernel id>:<step id>", and each
 * descriptor of a copy is ":<name>:65535:<step id>".
 */
#define CL_BATCH_COMMAND_NAMES_QBX 0x2113
/* Deprecated; each is a cl_uint, always 0. */
#define CL_BATCH_CPOOL_RINGBUF_SIZE_QBX 0x2114
#define CL_BATCH_ARGTBL_RINGBUF_SIZE_QBX 0x2115
#define CL_BATCH_PRIVATE_RINGBUF_SIZE_QBX 0x2116
/* Not supported; each gives CL_INVALID_VALUE. */
#define CL_BATCH_DBGINFO_QBX 0x2117
#define CL_BATCH_PMUINFO_QBX 0x2118

/* Answers the queries above, and CL_BATCH_BINARY_QBX. Errors: CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clGetBatchInfoQBX(cl_batch_qbx batch, cl_batch_info_qbx param_name,
                                                         size_t param_value_size, void* param_value,
                                                         size_t* param_value_size_ret);

typedef cl_uint cl_batch_property_type;
/* Handed to the driver with the batch's subcommand. */
#define CL_BATCH_BOOST_VALUE_QBX 0x2220 /* 0 to 100 */
#define CL_BATCH_EXPECTED_TIME_QBX 0x2221
#define CL_BATCH_SUGGESTED_TIME_QBX 0x2222
#define CL_BATCH_AFFINITY_QBX 0x2223
#define CL_BATCH_BANDWIDTH_QBX 0x2229
/* Handed to the driver with the whole device command, unless the batch group sets the same. */
#define CL_BATCH_PRIORITY_QBX 0x2240 /* 0 to 31; the lowest value in a group counts */
#define CL_BATCH_HARD_LIMIT_QBX 0x2241
#define CL_BATCH_SOFT_LIMIT_QBX 0x2242
#define CL_BATCH_POWER_SAVE_QBX 0x2243
#define CL_BATCH_POWER_OFF_LATENCY_QBX 0x2244
#define CL_BATCH_POWERPOLICY_QBX 0x2245 /* 0 to 3 */
#define CL_BATCH_INFERENCE_TIME_QBX 0x2246
#define CL_BATCH_TOLERANCE_TIME_QBX 0x2247
#define CL_BATCH_DEADLINE_QBX 0x2248
/* For recorded batches only. */
#define CL_BATCH_ENCODER_OPTION_QBX 0x2225    /* bit 0 is handed to the encoder of the batch binary */
#define CL_BATCH_RESERVED_PROPERTY_QBX 0x2227 /* accepted, without effect */
#define CL_BATCH_SUBCMD_TYPE_QBX 0x2228       /* the engine that drives the batch; only before finalisation */

/* The values of CL_BATCH_SUBCMD_TYPE_QBX. */
#define CL_BATCH_SUBCMD_AUTO_QBX 0 /* the EDMA if the batch needs nothing else, otherwise the vector engine */
#define CL_BATCH_SUBCMD_ZVEC_QBX 1
#define CL_BATCH_SUBCMD_EDMA_QBX 2 /* finalisation fails if the batch needs more than the EDMA */

/*
 * Sets a property for later enqueues and later additions to batch groups.
 * Errors: CL_INVALID_VALUE for an unknown property or a value out of range.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchPropertyQBX(cl_batch_qbx batch, cl_batch_property_type type,
                                                             cl_ulong value);

/* ==== Batch groups ================================================================================================ */

/*
 * A group runs finalised batches as one device command. Each use of a batch in it is an instance, with its own
 * arguments and its own private TCM buffers; TCM buffers with CL_MEM_ATTR_SHARED_QBX are shared by name. Create it, add
 * the batches, finalise it once, then enqueue it as often as needed, letting each run finish before the next.
 */
typedef struct _cl_batch_group_qbx* cl_batch_group_qbx;

/* Names one instance. It orders instances and carries their arguments and properties, and cannot be waited for. */
typedef struct _cl_batch_group_event_qbx* cl_batch_group_event_qbx;

#define CL_BATCH_GROUP_RESERVED_FLAG_QBX (1 << 2) /* accepted, without effect */

typedef struct _cl_batch_group_desc_qbx {
  cl_bitfield flags;
} cl_batch_group_desc_qbx;

/* cl_command_type: what the event of clEnqueueBatchQBX and of clEnqueueBatchGroupQBX reports. */
#define CL_COMMAND_BATCH_GROUP_QBX 0x2140

/*
 * A group takes the batch properties from CL_BATCH_PRIORITY_QBX to CL_BATCH_DEADLINE_QBX, and its value replaces those
 * of its batches. Two have names of their own.
 */
typedef cl_uint cl_batch_group_property_type;
#define CL_BATCH_GROUP_PRIORITY_QBX 0x2240    /* 0 to 31; 20 when neither the group nor a batch sets it */
#define CL_BATCH_GROUP_POWERPOLICY_QBX 0x2245 /* 0, 1 or 3; 2 stands for 1 */

/* CL_BATCH_BOOST_VALUE_QBX, CL_BATCH_EXPECTED_TIME_QBX, CL_BATCH_SUGGESTED_TIME_QBX or CL_BATCH_BANDWIDTH_QBX. */
typedef cl_uint cl_batch_group_event_property_type;

/*
 * Creates an empty group. `desc` may be NULL.
 * Errors: CL_INVALID_CONTEXT; CL_INVALID_VALUE for a NULL name or an unknown flag.
 */
extern CL_API_ENTRY cl_batch_group_qbx CL_API_CALL clCreateBatchGroupQBX(cl_context context, const char* name,
                                                                         const cl_batch_group_desc_qbx* desc,
                                                                         cl_int* errcode_ret);

/* Counts references. A group may be released while it runs. Errors: CL_INVALID_BATCH_GROUP_OBJECT_QBX. */
extern CL_API_ENTRY cl_int CL_API_CALL clRetainBatchGroupQBX(cl_batch_group_qbx group);
extern CL_API_ENTRY cl_int CL_API_CALL clReleaseBatchGroupQBX(cl_batch_group_qbx group);

/* Sets a property for later enqueues. Errors: CL_INVALID_BATCH_GROUP_OBJECT_QBX, CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchGroupPropertyQBX(cl_batch_group_qbx group,
                                                                  cl_batch_group_property_type type, cl_ulong value);

/*
 * Adds an instance of `batch`, which starts with the batch's present arguments and properties and runs after the
 * instances of the wait list. Instances that are not ordered so may run in any order, or together.
 * Errors: CL_INVALID_BATCH_GROUP_OBJECT_QBX, also once the group is finalised; CL_INVALID_BATCH_OBJECT_QBX;
 * CL_INVALID_SCHEDULER_QBX for a batch that is not finalised; CL_INVALID_EVENT; CL_INVALID_EVENT_WAIT_LIST, also for an
 * event of another group.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clAddBatchToBatchGroupQBX(cl_batch_group_qbx group, cl_batch_qbx batch,
                                                                 cl_uint num_events_in_wait_list,
                                                                 const cl_batch_group_event_qbx* event_wait_list,
                                                                 cl_batch_group_event_qbx* event);

/*
 * Pairs the semaphores, places the TCM buffers and prepares the instances. Batches that semaphores link must all be
 * there, each once. After a failure, a second call included, the group can only be released.
 * Errors: CL_INVALID_BATCH_GROUP_OBJECT_QBX; CL_INVALID_SCHEDULER_QBX, with the cause in the log; CL_OUT_OF_RESOURCES,
 * CL_ENGINE_FAILURE_QBX, CL_EDMA_FAILURE_QBX.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clFinalizeBatchGroupQBX(cl_batch_group_qbx group);

/*
 * Sets an argument of one instance, as clSetBatchArgQBX does for a batch. It stays until it is set again.
 * Errors: those of clSetBatchArgQBX; CL_INVALID_EVENT; CL_INVALID_BATCH_GROUP_OBJECT_QBX, also when the group is not
 * finalised or its run is still queued.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchGroupArgQBX(cl_batch_group_qbx group, cl_batch_group_event_qbx event,
                                                             cl_uint arg_index, size_t arg_size, const void* arg_value);

/*
 * Applies the changed arguments now. Without it the next run does so, and reports a failure through its event.
 * Errors: CL_INVALID_BATCH_GROUP_OBJECT_QBX; CL_INVALID_SCHEDULER_QBX when the group is not finalised or its run is
 * still queued; CL_INVALID_COPY_RANGE_QBX for a buffer that is NULL or too short for a copy; CL_OUT_OF_RESOURCES.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchGroupArgDoneQBX(cl_batch_group_qbx group);

/*
 * Queues one run. If it fails, its event ends with the code and the group can be enqueued again.
 * Errors: CL_INVALID_COMMAND_QUEUE, CL_INVALID_BATCH_GROUP_OBJECT_QBX, CL_INVALID_CONTEXT, those of a wait list;
 * CL_INVALID_SCHEDULER_QBX when the group is not finalised or its last run is still queued.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueBatchGroupQBX(cl_command_queue queue, cl_batch_group_qbx group,
                                                              cl_uint num_events_in_wait_list,
                                                              const cl_event* event_wait_list, cl_event* event);

/*
 * Queues one run of a single batch with its present arguments, in a group that the library makes. Runs of a recorded
 * batch are independent of each other; a batch from a binary must finish each run before the next is enqueued.
 * Errors: CL_INVALID_BATCH_OBJECT_QBX, and those of finalising and enqueueing a group.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clEnqueueBatchQBX(cl_command_queue queue, cl_batch_qbx batch,
                                                         cl_uint num_events_in_wait_list,
                                                         const cl_event* event_wait_list, cl_event* event);

/* Sets a property of one instance for its later runs. Errors: CL_INVALID_EVENT, CL_INVALID_VALUE. */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchGroupEventPropertyQBX(cl_batch_group_event_qbx event,
                                                                       cl_batch_group_event_property_type type,
                                                                       cl_ulong value);

/* Counts references. An event keeps its group alive. Errors: CL_INVALID_EVENT. */
extern CL_API_ENTRY cl_int CL_API_CALL clRetainBatchGroupEventQBX(cl_batch_group_event_qbx event);
extern CL_API_ENTRY cl_int CL_API_CALL clReleaseBatchGroupEventQBX(cl_batch_group_event_qbx event);

/* ==== Batch binaries ============================================================================================== */

/*
 * cl_batch_info_qbx. char[]: a finalised batch as a binary that any process can load. Input/output buffers and values
 * stay arguments, with the same ids as long as every argument holds a buffer of its own; other buffers are saved with
 * their contents, or with their size alone if they have CL_MEM_BATCH_MALLOC_ONLY_QBX. The binary is made at the first
 * query and kept until an argument changes. A batch with semaphore links must have been in a finalised group.
 * Errors: CL_INVALID_VALUE for a batch that is still recording or runs on the CPU; CL_INVALID_SCHEDULER_QBX.
 */
#define CL_BATCH_BINARY_QBX 0x210D

/* cl_batch_flags_qbx: what the two functions without a descriptor give their batch. No flag changes how it runs. */
#define CL_BATCH_FROM_BINARY_QBX (1 << 3)

/*
 * Each creates a batch from a binary, which it copies. The batch needs no finalisation, but every buffer argument must
 * be set before it runs. In a group that the application made, a buffer with CL_MEM_BATCH_BINARY_USE_TCM_QBX may stand
 * in for DRAM. `name` and `desc` may be NULL, and `device` is not used.
 * Errors: CL_INVALID_CONTEXT; CL_INVALID_VALUE for no bytes; CL_INVALID_BATCH_BINARY_QBX.
 */
extern CL_API_ENTRY cl_batch_qbx CL_API_CALL clCreateBatchWithBinaryQBX(cl_context context, size_t size,
                                                                        const char* binary, const char* name,
                                                                        cl_int* errcode_ret);
extern CL_API_ENTRY cl_batch_qbx CL_API_CALL clCreateBatchWithBinaryCacheQBX(cl_context context, size_t size,
                                                                             const char* binary, const char* name,
                                                                             cl_int* errcode_ret);
extern CL_API_ENTRY cl_batch_qbx CL_API_CALL
clCreateBatchWithBinaryAndPropertyQBX(cl_context context, cl_device_id device, const cl_batch_desc_qbx* desc,
                                      size_t size, const char* binary, const char* name, cl_int* errcode_ret);

/* The same, but CL_INVALID_BATCH_BINARY_QBX unless the system property ro.vendor.qbx_zvec_security_support is 1. */
extern CL_API_ENTRY cl_batch_qbx CL_API_CALL clCreateBatchWithSecureBinaryQBX(cl_context context, cl_device_id device,
                                                                              const cl_batch_desc_qbx* desc,
                                                                              size_t size, const char* binary,
                                                                              const char* name, cl_int* errcode_ret);

/* ==== Batch events and semaphores ================================================================================= */

/* Counts references. An event keeps its batch alive. Errors: CL_INVALID_EVENT. */
extern CL_API_ENTRY cl_int CL_API_CALL clRetainBatchEventQBX(cl_batch_event_qbx event);
extern CL_API_ENTRY cl_int CL_API_CALL clReleaseBatchEventQBX(cl_batch_event_qbx event);

/* cl_event_info. Not supported; each gives CL_INVALID_VALUE. */
#define CL_EVENT_DBGINFO_QBX 0x2210
#define CL_EVENT_PMUINFO_QBX 0x2211

/*
 * Answers CL_EVENT_REFERENCE_COUNT and CL_EVENT_CONTEXT, for a batch event or a batch-group event.
 * Errors: CL_INVALID_EVENT, CL_INVALID_VALUE.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clGetBatchEventInfoQBX(cl_batch_event_qbx event, cl_event_info param_name,
                                                              size_t param_value_size, void* param_value,
                                                              size_t* param_value_size_ret);

/*
 * A semaphore lets a command of one batch wait, on the device, for a command of another. It has two ends, in different
 * batches: a command that waits and one that wakes, either of which may instead be a launch that takes the semaphore as
 * an argument and waits or wakes in its code. An event of another recording batch in a command's wait list makes such a
 * semaphore by itself.
 *
 * Both ends are linked before either batch is finalised. The batches that semaphores tie together are a pack, and run
 * side by side: a group holds each of them once, no other pack, and no wait of one for another. A pack has at most 30
 * semaphores without an id. A launch or a GLSU copy waits for at most 4 semaphores and wakes at most 1; an EDMA copy
 * has up to 32 of each.
 */
typedef struct _cl_semaphore_qbx* cl_semaphore_qbx;

/*
 * Creates a semaphore. `vid` is NULL, or points to the hardware id to use. With an id, one end may be missing: it is
 * then another group, or something outside the library. The library takes its own ids from 0 to 29, and 255 stands for
 * none.
 * Errors: CL_INVALID_CONTEXT.
 */
extern CL_API_ENTRY cl_semaphore_qbx CL_API_CALL clCreateSemaphoreQBX(cl_context context, const cl_uint* vid,
                                                                      cl_int* errcode_ret);

/* Releases a semaphore, whose links go on working. None can be retained. Errors: CL_INVALID_SEMAPHORE_QBX. */
extern CL_API_ENTRY cl_int CL_API_CALL clReleaseSemaphoreQBX(cl_semaphore_qbx semaphore);

/* Hardware ids to wait for, or to wake. Both arrays have an entry for each id, and no entry of the first may be 0. */
typedef struct _cl_event_wait_properties_qbx {
  cl_uint num_wait;
  cl_uint* wait_id_ready;
  cl_uint* wait_id;
} cl_event_wait_properties_qbx;

typedef struct _cl_event_wake_properties_qbx {
  cl_uint num_wake;
  cl_uint* wake_id_ready;
  cl_uint* wake_id;
} cl_event_wake_properties_qbx;

/* Semaphores to wait for, or to wake. */
typedef struct _cl_semaphore_list_qbx {
  cl_uint num_semaphore;
  cl_semaphore_qbx* semaphore_list;
} cl_semaphore_list_qbx;

/* cl_event_property_type. Each adds to the command's links; the entries before one that is refused stay linked. */
#define CL_EVENT_WAIT_PROPERTY_QBX 0x2200  /* cl_event_wait_properties_qbx */
#define CL_EVENT_WAKE_PROPERTY_QBX 0x2201  /* cl_event_wake_properties_qbx */
#define CL_EVENT_WAIT_SEMAPHORE_QBX 0x2202 /* cl_semaphore_list_qbx */
#define CL_EVENT_WAKE_SEMAPHORE_QBX 0x2203 /* cl_semaphore_list_qbx */
/* Not supported; each gives CL_INVALID_VALUE. */
#define CL_EVENT_CLEAR_SEMAPHORE_QBX 0x2204
#define CL_EVENT_CLEAR_PROPERTY_QBX 0x2205

/*
 * Sets a property of the command behind `*event`, while its batch is recording. `context` is not used.
 * Errors: CL_INVALID_EVENT, also for an event of another batch; CL_INVALID_BATCH_OBJECT_QBX, also for a batch that is
 * no longer recording; CL_INVALID_VALUE for an unknown property, a NULL value or an empty list;
 * CL_INVALID_SEMAPHORE_QBX, also for one that has its ends already or belongs to a finalised batch.
 */
extern CL_API_ENTRY cl_int CL_API_CALL clSetBatchEventPropertyQBX(cl_context context, cl_batch_qbx batch,
                                                                  cl_batch_event_qbx* event,
                                                                  cl_event_property_type type, void* value);

#ifdef __cplusplus
}
#endif

#endif /* CL_EXT_QBX_H */
