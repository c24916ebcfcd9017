#include "ops/factory.h"

#include <cstring>

#include "core/globals.h"
#include "ops/back_ends.h"

namespace {

// The two words that every descriptor but the user-defined one begins with.
struct DescHead {
  cl_uint kind;
  DMAType engine;
};

DescHead headOf(const void* desc) {
  DescHead head;
  std::memcpy(&head, desc, sizeof head);
  return head;
}

// The name of the descriptor that a command takes; null when it is no copy or fill.
const char* descriptorName(cl_command_type type) {
  switch (type) {
    case CL_COMMAND_COPY_BUFFER: return "cl_copy_buffer_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_RECT:
    case CL_COMMAND_COPY_BUFFER_4D_QBX: return "cl_copy_buffer_4D_desc_qbx";
    case CL_COMMAND_FILL_BUFFER: return "cl_fill_buffer_desc_qbx";
    case CL_COMMAND_FILL_BUFFER_4D_QBX: return "cl_fill_buffer_4D_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_COLORCVT_QBX: return "cl_copy_buffer_colorcvt_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_ROTATE_QBX: return "cl_copy_buffer_rotate_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_SPLIT_QBX: return "cl_copy_buffer_split_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_MERGE_QBX: return "cl_copy_buffer_merge_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_FMTCVT_QBX: return "cl_copy_buffer_fmtcvt_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_SWAP_QBX: return "cl_copy_buffer_swap_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_FLIP_QBX: return "cl_copy_buffer_flip_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX: return "cl_copy_buffer_colorcvt_adv_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_PAD_QBX: return "cl_copy_buffer_pad_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX: return "cl_copy_buffer_transpose_desc_qbx";
    case CL_COMMAND_COPY_BUFFER_USERDEF_QBX: return "cl_copy_buffer_userdef_desc_qbx";
    default: return nullptr;
  }
}

ERtDeviceType requestedDevice(cl_command_type type, const void* desc) {
  const bool userDefined = type == CL_COMMAND_COPY_BUFFER_USERDEF_QBX;
  switch (userDefined ? static_cast<const cl_copy_buffer_userdef_desc_qbx*>(desc)->dma_type : headOf(desc).engine) {
    case CL_DMA_EDMA: return ERtDeviceType::kEdma;
    case CL_DMA_GLSU: return ERtDeviceType::kGlsu;
    default: return ERtDeviceType::kNone;
  }
}

RtOpPair _getDMADeviceAndOp(cl_command_type type, const void* desc, const rtContext& context) {
  const auto& devices = pCLGbl->opDevices;
  const auto pairWith = [&](ERtDeviceType deviceType, std::shared_ptr<RtOpBase> op) {
    return RtOpPair{static_cast<const RtDMADevice*>(devices.at(deviceType).get()), std::move(op)};
  };
  const ERtDeviceType engine = requestedDevice(type, desc);
  if (!devices.contains(engine)) {
    RT_ERROR(
        "std::shared_ptr<RtOpPair> _getDMADeviceAndOp(cl_command_type, const void *, std::shared_ptr<rtBatch>) "
        "[D = %s]: Device %d is not attach!!\n",
        descriptorName(type), static_cast<rt_int>(engine));
    return {};
  }
  const auto createEngineOp = engine == ERtDeviceType::kEdma ? _createEDMAOp : _createGLSUOp;
  if (auto op = createEngineOp(type, desc, context)) return pairWith(engine, std::move(op));

  auto op = _createCPUOp(type, desc, context);
  if (!op) return {};
  RT_WARNING("DMA not support, fallback to use CPU\n");
  return pairWith(ERtDeviceType::kCpu, std::move(op));
}

// A descriptor of the wrong kind is not read: the engine takes it, and its operation refuses it.
template <typename D>
bool canCopy(const void* desc, cl_uint kind) {
  const auto* copy = static_cast<const D*>(desc);
  return headOf(desc).kind != kind || rtCheckDMACopy(copy->src_buf, copy->dst_buf);
}

template <typename D>
bool canFill(const void* desc, cl_uint kind, bool (*fillsWith)(rt_size)) {
  const auto* fill = static_cast<const D*>(desc);
  return headOf(desc).kind != kind || (rtCheckDMAFill(fill->buf) && fillsWith(fill->pattern_size));
}

}  // namespace

bool rtEngineCanRun(cl_command_type type, const void* desc, bool (*fillsWith)(rt_size patternSize)) {
  using BoxCopy = cl_copy_buffer_4D_desc_qbx;
  switch (type) {
    case CL_COMMAND_COPY_BUFFER: return canCopy<cl_copy_buffer_desc_qbx>(desc, CL_COPY_CMD_DESC_COPY_BUF_QBX);
    case CL_COMMAND_COPY_BUFFER_RECT: return canCopy<BoxCopy>(desc, CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX);
    case CL_COMMAND_COPY_BUFFER_4D_QBX: return canCopy<BoxCopy>(desc, CL_COPY_CMD_DESC_COPY_BUF_4D_QBX);
    case CL_COMMAND_FILL_BUFFER: return canFill<cl_fill_buffer_desc_qbx>(desc, CL_COPY_CMD_DESC_FILL_QBX, fillsWith);
    case CL_COMMAND_FILL_BUFFER_4D_QBX:
      return canFill<cl_fill_buffer_4D_desc_qbx>(desc, CL_COPY_CMD_DESC_FILL_4D_QBX, fillsWith);
    default: return true;
  }
}

RtOpPair createOp(cl_command_type type, const void* desc, const rtContext& context) {
  constexpr auto kSignature =
      "std::shared_ptr<RtOpPair> createOp(cl_command_type, const void *, std::shared_ptr<rtBatch>)";
  if (descriptorName(type) != nullptr) return _getDMADeviceAndOp(type, desc, context);
  RT_ERROR("%s: Unknown command type 0x%x\n", kSignature, type);
  return {};
}
