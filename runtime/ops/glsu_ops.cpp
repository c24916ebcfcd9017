// The back ends of the GLSU.
#include <algorithm>
#include <type_traits>

#include "ops/back_ends.h"
#include "ops/glsu_record.h"
#include "ops/image_front_ends.h"

using zvec_sys::engine30::GlsuDescInfoCopy;

namespace ZVEC {
namespace {

using OpKind = GlsuDescInfoCopy::OpKind;

// The last number is the span of all cubes together: a cube pitch of 4096 bytes and two cubes give
// 8192. It is built from the pitches, so the view must have been converted first.
GlsuDescInfoCopy::GlsuShape glsuShapeOf(const rtDescBufferInfo& view) {
  return {rtShapeOf(view), static_cast<rt_uint>(view.pitch[2] * view.region[3])};
}

// Makes the main record. A fill has no source, and gives the destination's shape for both sides.
GlsuDescInfoCopy& setRecord(rtCopyDescUniversal& desc, OpKind kind, rt_size elementSize) {
  auto record = makeGlsuRecord();
  record->opKind = kind;
  record->elementSize = static_cast<rt_uint>(elementSize);
  record->constantFlag = true;
  record->dstMemory = desc.dst().place.memory;
  record->dstOffset = static_cast<rt_uint>(desc.dst().place.offset);
  // Both sides get the destination's shape first, and a source then replaces its own. Asking a
  // fill for `src()` would throw, because its list of sources is empty.
  record->srcShape = record->dstShape = glsuShapeOf(desc.dst());
  if (kind != OpKind::kFill) {
    record->srcMemory = desc.src().place.memory;
    record->srcOffset = static_cast<rt_uint>(desc.src().place.offset);
    record->srcShape = glsuShapeOf(desc.src());
  }
  // The descriptor now shares ownership, so the reference stays good after the local pointer is
  // gone. The pad and fill back ends use it to add their own fields.
  desc.mainDesc = record;
  return *record;
}

// A row's length is counted in bytes, so elements of one byte fit every width.
void setGLSUCopyBufferInfo(rtCopyDescUniversal& desc) { setRecord(desc, OpKind::kCopy, /*elementSize=*/1); }

// The pattern's length becomes the element size and its bytes the value: the bytes 0x34, 0x12 give
// size 2 and value 0x1234.
void setGLSUFillBufferInfo(rtCopyDescUniversal& desc) {
  setRecord(desc, OpKind::kFill, desc.fillPattern.size()).fillValue = desc.fillWord();
}

// Passed to rtEngineCanRun by the factory below. Lengths such as 3, 8 or 16 are refused, since a
// record holds the pattern as one element in a 32-bit value.
bool rtCheckGLSUValidFill(rt_size patternSize) {
  if (patternSize == 1 || patternSize == 2 || patternSize == 4) return true;
  RT_WARNING("GLSU fill not support patternSize:%zu, fallback to use CPU \n", patternSize);
  return false;
}

template <typename FrontEnd>
class RtGLSUCopyBuffer final : public FrontEnd {
 public:
  using FrontEnd::FrontEnd;

 private:
  // The base class depends on the template's parameter, so `desc()` is found only through `this->`
  // or a using-declaration.
  void setEngineInfo() override { setGLSUCopyBufferInfo(this->desc()); }
};

template <typename FrontEnd>
class RtGLSUFillBuffer final : public FrontEnd {
 public:
  using FrontEnd::FrontEnd;

 private:
  using FrontEnd::desc;

  // A row of broken patterns is reported before whatever else the front end found, once it got as far as the row.
  cl_int isValid() override {
    constexpr bool kPlain = std::is_same_v<FrontEnd, RtDMAFillBuffer>;
    constexpr auto kSignature = kPlain ? "virtual cl_int ZVEC::RtGLSUFillBuffer::isValid()"
                                       : "virtual cl_int ZVEC::RtGLSUFillBuffer4D::isValid()";
    // The front end must run first, because the test below reads the view that it converts. If it
    // stopped before making one, its own code is returned and `dst()` is not called. A row of 10
    // bytes with a pattern of 4 leaves 2, which gives CL_INVALID_VALUE.
    const cl_int err = FrontEnd::isValid();
    if (desc().dstBuffers.views.empty() || desc().dst().region[0] % this->userDesc().pattern_size == 0) return err;
    return refuse(CL_INVALID_VALUE, "%s: (%s %% pattern_size) != 0 \n", kSignature, kPlain ? "size" : "region[0]");
  }

  void setEngineInfo() override { setGLSUFillBufferInfo(desc()); }
};

class RtGLSUCopyBufferPad final : public RtDMACopyBufferPad {
 public:
  using RtDMACopyBufferPad::RtDMACopyBufferPad;

 private:
  cl_int isValid() override {
    constexpr auto kSignature = "virtual cl_int ZVEC::RtGLSUCopyBufferPad::isValid()";
    constexpr auto kSizeSignature = "cl_int ZVEC::_rtCheckGLSUIOWithPad(cl_copy_buffer_pad_desc_qbx *)";
    constexpr rt_uint kMaxBorder = 63;
    // The order matters: the front end makes sure that both regions are given, and the two size
    // checks then read them.
    if (const cl_int err = RtDMACopyBufferPad::isValid()) return err;
    if (const cl_int err = checkPaddedWidth(kSizeSignature)) return err;
    if (const cl_int err = checkPaddedHeight(kSizeSignature)) return err;
    const UserDesc& user = userDesc();
    if (std::max({user.top, user.bottom, user.left, user.right}) <= kMaxBorder) return CL_SUCCESS;
    return refuse(CL_INVALID_VALUE, "%s: border size of top, bottom, left, right should be less than or equal to %u\n",
                  kSignature, kMaxBorder);
  }

  void setEngineInfo() override {
    GlsuDescInfoCopy& record = setRecord(desc(), OpKind::kCopy, desc().pixelSize);
    // setRecord turned this on; a border that replicates the edge has to turn it off again.
    record.constantFlag = desc().mode == CL_BORDER_CONSTANT;
    record.fillValue = desc().padValue;
    // isValid has limited each border to 63, so none loses bits in the cast to one byte.
    record.borders = {static_cast<rt_uchar>(desc().padTop), static_cast<rt_uchar>(desc().padBottom),
                      static_cast<rt_uchar>(desc().padLeft), static_cast<rt_uchar>(desc().padRight)};
  }
};

class RtGLSUCopyBufferTranspose final : public RtDMACopyBufferTranspose {
 public:
  using RtDMACopyBufferTranspose::RtDMACopyBufferTranspose;

 private:
  void setEngineInfo() override { setRecord(desc(), OpKind::kTranspose, desc().pixelSize); }
};

}  // namespace
}  // namespace ZVEC

std::shared_ptr<RtOpBase> _createGLSUOp(cl_command_type type, const void* desc, const rtContext& context) {
  using namespace ZVEC;
  // A null result tells the caller that this engine does not take the command, and it is decided
  // before an operation is made.
  if (!rtEngineCanRun(type, desc, rtCheckGLSUValidFill)) return nullptr;
  switch (type) {
    case CL_COMMAND_COPY_BUFFER_PAD_QBX: return rtMakeOp<RtGLSUCopyBufferPad>(desc);
    case CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX: return rtMakeOp<RtGLSUCopyBufferTranspose>(desc);
    default: return rtMakeByteOp<RtGLSUCopyBuffer, RtGLSUFillBuffer>(type, desc, context);
  }
}
