// What the factory and the three engines' back ends share.
#pragma once

#include <algorithm>
#include <memory>

#include "ops/copy_front_ends.h"

// The engine's operation for a command, or null when it has none or cannot run this one.
std::shared_ptr<RtOpBase> _createEDMAOp(cl_command_type type, const void* desc, const rtContext& context);
std::shared_ptr<RtOpBase> _createGLSUOp(cl_command_type type, const void* desc, const rtContext& context);
std::shared_ptr<RtOpBase> _createCPUOp(cl_command_type type, const void* desc, const rtContext& context);

template <typename Op, typename... Args>
std::shared_ptr<RtOpBase> rtMakeOp(const void* desc, const Args&... args) {
  return std::make_shared<Op>(*static_cast<const typename Op::UserDesc*>(desc), args...);
}

// The operation for one of the five copies and fills, or null for any other command. An engine supplies two class
// templates over the front end.
template <template <typename> class Copy, template <typename> class Fill>
std::shared_ptr<RtOpBase> rtMakeByteOp(cl_command_type type, const void* desc, const rtContext& context) {
  switch (type) {
    case CL_COMMAND_COPY_BUFFER: return rtMakeOp<Copy<RtDMACopyBuffer>>(desc, context);
    case CL_COMMAND_COPY_BUFFER_RECT: return rtMakeOp<Copy<RtDMACopyBuffer4D>>(desc, context, /*is4D=*/false);
    case CL_COMMAND_COPY_BUFFER_4D_QBX: return rtMakeOp<Copy<RtDMACopyBuffer4D>>(desc, context, /*is4D=*/true);
    case CL_COMMAND_FILL_BUFFER: return rtMakeOp<Fill<RtDMAFillBuffer>>(desc, context);
    case CL_COMMAND_FILL_BUFFER_4D_QBX: return rtMakeOp<Fill<RtDMAFillBuffer4D>>(desc, context);
    default: return nullptr;
  }
}

// Whether an engine can run a command as far as its buffers and its pattern go. `fillsWith` judges the pattern's size.
bool rtEngineCanRun(cl_command_type type, const void* desc, bool (*fillsWith)(rt_size patternSize));

// No buffer is larger than 32 bits can say, so only a pitch that is never stepped by can lose any.
inline zvec_sys::engine30::Shape rtShapeOf(const rtDescBufferInfo& view) {
  zvec_sys::engine30::Shape shape;
  const auto narrow = [](rt_size value) { return static_cast<rt_uint>(value); };
  std::transform(view.region.begin(), view.region.end(), shape.size.begin(), narrow);
  std::transform(view.pitch.begin(), view.pitch.end(), shape.pitch.begin(), narrow);
  return shape;
}
