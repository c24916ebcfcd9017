// The front ends of the operations that move pixels about.
#include "core/helpers.h"
#include "core/logging.h"
#include "memory/buffer_base.h"
#include "ops/image_front_ends.h"

namespace {

constexpr cl_uint kUserModeKey = ZVEC_USER_MODE_KEY;
// Indexed by the mode: the first two modes need three parameters, the next two need two. Its size
// is also the bound that fillRtDesc checks the mode against, so a new mode needs an entry here.
constexpr std::array<cl_uint, CL_USERDEF_POST_3P_QBX + 1> kParamsByUserMode{3, 3, 2, 2};

// The engines' records give a pixel's size one byte.
constexpr rt_size kMaxPixelSize = UINT8_MAX;

bool isWordSize(rt_size size) { return size == 1 || size == 2 || size == 4; }

// `allowed` carries the operation's own rule; the limits of 1 to 255 hold for all of them and make
// the cast to one byte lossless. The descriptor is written only on success. `tag` merely goes in
// front of the logged text.
cl_int takePixelSize(const char* signature, const char* tag, rt_size size, bool allowed, rtCopyDescUniversal& desc) {
  if (!allowed || size == 0 || size > kMaxPixelSize) {
    return refuse(CL_INVALID_PIXEL_SIZE_QBX, "%s: %sPixel size %zu is unsupported.\n", signature, tag, size);
  }
  desc.pixelSize = static_cast<rt_uchar>(size);
  return CL_SUCCESS;
}

cl_int takePixelSize(const char* signature, rt_size size, bool allowed, rtCopyDescUniversal& desc) {
  return takePixelSize(signature, "", size, allowed, desc);
}

// Of a split or a merge.
rt_size channelCount(cl_uint mode) { return rt_size{mode} + 2; }

cl_int checkDstSize(const char* signature, const cl_buf_info& dst, rt_size dimension, Checked expected) {
  // An expected size that overflowed is refused, whatever the destination's region holds.
  if (expected.valid() && dst.region[dimension] == expected.value()) return CL_SUCCESS;
  return refuse(CL_INVALID_VALUE, "%s: dst_buf->region[%zu] (%zu) != %s (%zu).\n", signature, dimension,
                dst.region[dimension], dimension == 0 ? "assume_x" : "assume_y", expected.value());
}

// Works for descriptors with a single view on each side. If both lack a region, the source's code
// is the one returned.
template <typename D>
cl_int checkRegionsGiven(const D& user) {
  if (const cl_int err = rtCheckRegionGiven(user.src_buf)) return err;
  return rtCheckRegionGiven(user.dst_buf);
}

// The destination must have the source's first two dimensions exchanged: a source region of 256 by
// 32 needs a destination region of 32 by 256. The source must also consist of whole tiles of 128
// by 16.
cl_int _rtCheckDstBufSizeWithTranspose(const cl_copy_buffer_transpose_desc_qbx& user) {
  constexpr auto kSignature = "cl_int _rtCheckDstBufSizeWithTranspose(cl_copy_buffer_transpose_desc_qbx *)";
  constexpr rt_int kTileWidth = 128;
  constexpr rt_int kTileHeight = 16;
  // Views without dimensions read nothing of their arrays, but these rules read both regions.
  if (const cl_int err = checkRegionsGiven(user)) return err;
  const rt_size x = user.src_buf.region[0];
  const rt_size y = user.src_buf.region[1];
  if (x % kTileWidth != 0) {
    return refuse(CL_INVALID_VALUE, "%s: src_buf->region[0] (%zu) should be multiple of 128.\n", kSignature, x);
  }
  if (y % kTileHeight != 0) {
    return refuse(CL_INVALID_VALUE, "%s: src_buf->region[1] (%zu) should be multiple of 16.\n", kSignature, y);
  }
  // Zero is a multiple of everything and has passed the two tests above, so it needs tests of its
  // own.
  if (x == 0) {
    return refuse(CL_INVALID_VALUE, "%s: src_buf->region[0] (%zu) < min x (%d).\n", kSignature, x, kTileWidth);
  }
  if (y == 0) {
    return refuse(CL_INVALID_VALUE, "%s: dst_buf->region[1] (%zu) != min y (%d).\n", kSignature, y, kTileHeight);
  }
  if (const cl_int err = checkDstSize(kSignature, user.dst_buf, 0, y)) return err;
  // With one dimension the destination's second region is not compared, but the source's second
  // region still has to pass the rules above.
  return user.num_dim == 1 ? CL_SUCCESS : checkDstSize(kSignature, user.dst_buf, 1, x);
}

// An array of a user-defined copy.
bool isUsableArray(const void* items, cl_uint count) { return count <= UINT8_MAX && (items != nullptr || count == 0); }

}  // namespace

cl_int RtDMACopyBufferFlip::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferFlip::isValid()";
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_FLIP_QBX))) return err;
  // Every size from 1 to 255 will do here, as a flip has no rule of its own.
  return takePixelSize(kSignature, userDesc().pixel_size, /*allowed=*/true, desc());
}

cl_int RtDMACopyBufferFlip::fillRtDesc() {
  desc().mode = userDesc().mode;
  return takeViews();
}

cl_int RtDMACopyBufferRotate::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferRotate::isValid()";
  constexpr rt_size kLargestPixel = 4;
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_ROTATE_QBX))) return err;
  const UserDesc& user = userDesc();
  if (user.mode > ROTATE_90_COUNTERCLOCKWISE) {
    return refuse(CL_INVALID_COPY_MODE_QBX, "%s: Rotate Mode is unknown.\n", kSignature);
  }
  // Sizes 1 to 4 pass, including 3. Zero satisfies this comparison too, but takePixelSize refuses
  // it.
  return takePixelSize(kSignature, user.pixel_size, user.pixel_size <= kLargestPixel, desc());
}

cl_int RtDMACopyBufferRotate::fillRtDesc() {
  desc().mode = userDesc().mode;
  return takeViews();
}

cl_int RtDMACopyBufferSwap::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferSwap::isValid()";
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_SWAP_QBX))) return err;
  // The size of the swapped unit travels in the pixel size's field and keeps to the same limits.
  return takePixelSize(kSignature, userDesc().swap_size, /*allowed=*/true, desc());
}

cl_int RtDMACopyBufferSwap::fillRtDesc() { return takeViews(); }

cl_int RtDMACopyBufferSplit::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferSplit::isValid()";
  // Only the type is checked here; the mode and the pixel size are checked in fillRtDesc, before
  // the views are converted.
  return checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_SPLIT_QBX));
}

cl_int RtDMACopyBufferSplit::fillRtDesc() {
  constexpr auto kSignature =
      "cl_int _rtBatchCopyBufferSplit(cl_copy_buffer_split_desc_qbx *, std::shared_ptr<rtCopyDescUniversal>)";
  const UserDesc& user = userDesc();
  if (user.mode > SPLIT_4_CHANNELS) return refuse(CL_INVALID_COPY_MODE_QBX, "%s: Split Mode is unknown.\n", kSignature);
  desc().mode = user.mode;
  // The mode has to be checked before this, as it decides how many entries of the caller's array
  // are read and how far the mask is shifted. Mode 0 means two channels.
  const rt_size channels = channelCount(user.mode);
  // A channel has one or two bytes, so three channels allow a pixel of 3 or 6 bytes.
  const bool allowed = user.pixel_size == channels || user.pixel_size == 2 * channels;
  if (const cl_int err = takePixelSize(kSignature, user.pixel_size, allowed, desc())) return err;

  // One bit for each channel: three channels give 0x7, and a bitmap of 0xFD then leaves 0x5, the
  // first and the third. Bits above the last channel are dropped before the test for zero, so 0x8
  // with three channels counts as empty and enables all three.
  const rt_uint allChannels = (1U << channels) - 1;
  rt_uint mask = user.dst_ch_en_bitmap & allChannels;
  if (mask == 0) {
    RT_WARNING("the channel enable bitmap is all zeros. the mask function is disabled.\n");
    mask = allChannels;
  }
  // This must be set before the destinations are converted, because the mask decides which of the
  // caller's views are read.
  desc().dstBuffers.enableMask = static_cast<rt_uchar>(mask);
  RT_INFO("channel enable bitmap: 0x%x\n", mask);

  if (const cl_int err = rtGetBufferShapeInfos(&user.src_buf, 1, desc().srcBuffers, user.num_dim)) return err;
  return rtGetBufferShapeInfos(user.dst_buf, channels, desc().dstBuffers, user.num_dim);
}

cl_int RtDMACopyBufferMerge::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferMerge::isValid()";
  return checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_MERGE_QBX));
}

cl_int RtDMACopyBufferMerge::fillRtDesc() {
  constexpr auto kSignature =
      "cl_int _rtBatchCopyBufferMerge(cl_copy_buffer_merge_desc_qbx *, std::shared_ptr<rtCopyDescUniversal>)";
  const UserDesc& user = userDesc();
  if (user.mode > MERGE_4_CHANNELS) return refuse(CL_INVALID_COPY_MODE_QBX, "%s: Merge Mode is unknown.\n", kSignature);
  desc().mode = user.mode;
  // The limit is 1 or 2 for every mode, whereas the pixel size of a split grows with its number of
  // channels.
  if (const cl_int err = takePixelSize(kSignature, user.pixel_size, user.pixel_size <= 2, desc())) return err;
  // Both sides are converted even if the sources fail, so the result can hold the codes of both.
  // The separate variable fixes the order, which the operands of `|` would leave open.
  const cl_int srcErr = rtGetBufferShapeInfos(user.src_buf, channelCount(user.mode), desc().srcBuffers, user.num_dim);
  return srcErr | rtGetBufferShapeInfos(&user.dst_buf, 1, desc().dstBuffers, user.num_dim);
}

cl_int RtDMACopyBufferPad::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferPad::isValid()";
  if (const cl_int err = checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_PAD_QBX))) return err;
  const UserDesc& user = userDesc();
  if (user.mode > CL_BORDER_REPLICATE) {
    return refuse(CL_INVALID_COPY_MODE_QBX, "%s: [Pad] Mode %u is unknown.\n", kSignature, user.mode);
  }
  if (const cl_int err = takePixelSize(kSignature, "[Pad] ", user.pixel_size, isWordSize(user.pixel_size), desc())) {
    return err;
  }
  // The padded size checks read the regions later, so both must be known to exist. Those checks
  // are not made here: each back end calls them with its own signature.
  return checkRegionsGiven(user);
}

cl_int RtDMACopyBufferPad::checkPaddedWidth(const char* signature) const {
  const UserDesc& user = userDesc();
  // The sum starts as a Checked value, so both additions are covered. With 3 on the left, a region
  // of 100 and 5 on the right, the destination's region must be exactly 108.
  return checkDstSize(signature, user.dst_buf, 0, Checked(user.left) + user.src_buf.region[0] + user.right);
}

cl_int RtDMACopyBufferPad::checkPaddedHeight(const char* signature) const {
  const UserDesc& user = userDesc();
  // A single row has no height to compare.
  if (user.num_dim == 1) return CL_SUCCESS;
  return checkDstSize(signature, user.dst_buf, 1, Checked(user.top) + user.src_buf.region[1] + user.bottom);
}

cl_int RtDMACopyBufferPad::fillRtDesc() {
  const UserDesc& user = userDesc();
  desc().mode = user.mode;
  // In the other modes the value stays 0, and the caller's constant is not used.
  if (user.mode == CL_BORDER_CONSTANT) desc().padValue = user.constant_value;
  // A border that does not fit 32 bits makes the destination larger than any buffer.
  desc().padLeft = static_cast<rt_uint>(user.left);
  desc().padRight = static_cast<rt_uint>(user.right);
  // With one dimension the top and bottom borders stay 0, whatever the caller put there.
  if (user.num_dim != 1) {
    desc().padTop = static_cast<rt_uint>(user.top);
    desc().padBottom = static_cast<rt_uint>(user.bottom);
  }
  return takeViews();
}

cl_int RtDMACopyBufferTranspose::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferTranspose::isValid()";
  // All other rules wait for fillRtDesc, since the last of them needs the converted views and
  // their buffers.
  return checkKindAndDump(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_TRANSPOSE_QBX));
}

cl_int RtDMACopyBufferTranspose::fillRtDesc() {
  constexpr auto kSignature =
      "cl_int _rtBatchCopyBufferTranspose(cl_copy_buffer_transpose_desc_qbx *, std::shared_ptr<rtCopyDescUniversal>)";
  const rt_size pixelSize = userDesc().pixel_size;
  if (const cl_int err = takePixelSize(kSignature, "[Transpose] ", pixelSize, isWordSize(pixelSize), desc())) {
    return err;
  }
  // This fills in the buffers whose kind of memory is tested below, so it has to come first.
  if (const cl_int err = takeViews()) return err;
  if (const cl_int err = _rtCheckDstBufSizeWithTranspose(userDesc())) return err;
  if (desc().src().buffer->isTCM() || !desc().dst().buffer->isL1()) {
    return refuse(CL_INVALID_VALUE, "%s: GLSU Transpose only supports DRAM to L1 or L1 to L1.\n", kSignature);
  }
  return CL_SUCCESS;
}

cl_int RtDMACopyBufferUserDef::isValid() {
  constexpr auto kSignature = "virtual cl_int RtDMACopyBufferUserDef::isValid()";
  // The dump is not combined with this check as in the other operations: it waits until the arrays
  // have passed. A null array is accepted if its count is 0.
  if (const cl_int err = checkKind(kSignature, RT_DESC_KIND(CL_COPY_CMD_DESC_USERDEF_QBX))) return err;
  const UserDesc& user = userDesc();
  if (!isUsableArray(user.src_buf, user.num_src_buffer) || !isUsableArray(user.dst_buf, user.num_dst_buffer) ||
      !isUsableArray(user.para, user.num_para)) {
    return refuse(CL_INVALID_VALUE, "%s: An array is NULL or has more than %d entries.\n", kSignature, UINT8_MAX);
  }
  dumpUserDesc();
  return CL_SUCCESS;
}

cl_int RtDMACopyBufferUserDef::fillRtDesc() {
  constexpr auto kSignature =
      "cl_int _rtBatchCopyBufferUserDef(cl_copy_buffer_userdef_desc_qbx *, std::shared_ptr<rtCopyDescUniversal>)";
  const UserDesc& user = userDesc();
  // This also guards the lookup of the parameter count further down.
  if (user.mode >= kParamsByUserMode.size()) return CL_INVALID_VALUE;
  if (user.key != kUserModeKey) return refuse(CL_INVALID_VALUE, "%s: Key 0x%x invalid\n", kSignature, user.key);
  desc().mode = user.mode;
  // The views are read with all four dimensions, where the other operations pass the caller's
  // `num_dim`.
  if (const cl_int err = rtGetBufferShapeInfos(user.src_buf, user.num_src_buffer, desc().srcBuffers, kMaxDimensions)) {
    return err;
  }
  if (const cl_int err = rtGetBufferShapeInfos(user.dst_buf, user.num_dst_buffer, desc().dstBuffers, kMaxDimensions)) {
    return err;
  }

  const cl_uint needed = kParamsByUserMode[user.mode];
  if (user.num_para < needed) {
    return refuse(CL_INVALID_VALUE, "%s: Mode %u needs %u parameters.\n", kSignature, user.mode, needed);
  }
  // Parameters beyond the needed ones are kept as well. The pointer cannot be null here: at least
  // two parameters are needed, and isValid refuses a null array with a count above 0. The copy is
  // needed because later steps may not read the caller's descriptor.
  desc().params.assign(user.para, user.para + user.num_para);
  return CL_SUCCESS;
}
