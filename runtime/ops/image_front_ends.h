// The front ends of the operations that convert or rearrange images. isValid checks the descriptor's own fields;
// fillRtDesc takes its views, whose context and range are left to the batch.
#pragma once

#include "ops/geometry.h"
#include "ops/operation.h"

template <typename D>
class RtDMAImageOp : public RtDMAOp<D> {
 public:
  using RtDMAOp<D>::RtDMAOp;

 protected:
  // For a descriptor with one view on each side.
  cl_int takeViews() {
    const D& user = this->userDesc();
    if (const cl_int err = rtGetBufferShapeInfos(&user.src_buf, 1, this->desc().srcBuffers, user.num_dim)) return err;
    return rtGetBufferShapeInfos(&user.dst_buf, 1, this->desc().dstBuffers, user.num_dim);
  }
};

class RtDMACopyBufferColorCVT : public RtDMAOp<cl_copy_buffer_colorcvt_desc_qbx> {
 public:
  using RtDMAOp::RtDMAOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferColorCVTAdvance : public RtDMAOp<cl_copy_buffer_colorcvt_adv_desc_qbx> {
 public:
  using RtDMAOp::RtDMAOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferFmtCVT : public RtDMAImageOp<cl_copy_buffer_fmtcvt_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferFlip : public RtDMAImageOp<cl_copy_buffer_flip_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferRotate : public RtDMAImageOp<cl_copy_buffer_rotate_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferSwap : public RtDMAImageOp<cl_copy_buffer_swap_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferSplit : public RtDMAOp<cl_copy_buffer_split_desc_qbx> {
 public:
  using RtDMAOp::RtDMAOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferMerge : public RtDMAOp<cl_copy_buffer_merge_desc_qbx> {
 public:
  using RtDMAOp::RtDMAOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferPad : public RtDMAImageOp<cl_copy_buffer_pad_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;

  // The rules that both engines have for the destination's size, which each reports under its own signature.
  cl_int checkPaddedWidth(const char* signature) const;
  cl_int checkPaddedHeight(const char* signature) const;
};

class RtDMACopyBufferTranspose : public RtDMAImageOp<cl_copy_buffer_transpose_desc_qbx> {
 public:
  using RtDMAImageOp::RtDMAImageOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};

class RtDMACopyBufferUserDef : public RtDMAOp<cl_copy_buffer_userdef_desc_qbx> {
 public:
  using RtDMAOp::RtDMAOp;

 protected:
  cl_int isValid() override;
  cl_int fillRtDesc() override;
};
