// The front ends of copies and fills. They check their views against their buffers and against each other, so isValid
// leaves nothing for fillRtDesc to do.
#pragma once

#include "ops/operation.h"

class rtContext;

// Whether an engine can reach both buffers. What is not a buffer is left for the operation to refuse.
bool rtCheckDMACopy(cl_mem src, cl_mem dst);
// The same for a fill, before the pattern's size is looked at.
bool rtCheckDMAFill(cl_mem buffer);

template <typename D>
class RtDMAByteOp : public RtDMAOp<D> {
 public:
  // The buffers must be of `context`.
  RtDMAByteOp(const D& userDesc, const rtContext& context) : RtDMAOp<D>(userDesc), mContext(context) {}

 protected:
  const rtContext& context() const { return mContext; }
  cl_int fillRtDesc() final { return CL_SUCCESS; }

 private:
  const rtContext& mContext;
};

class RtDMACopyBuffer : public RtDMAByteOp<cl_copy_buffer_desc_qbx> {
 public:
  using RtDMAByteOp::RtDMAByteOp;

 protected:
  cl_int isValid() override;
};

// Also the rectangular copy, which has three dimensions.
class RtDMACopyBuffer4D : public RtDMAByteOp<cl_copy_buffer_4D_desc_qbx> {
 public:
  RtDMACopyBuffer4D(const UserDesc& userDesc, const rtContext& context, bool is4D)
      : RtDMAByteOp(userDesc, context), mIs4D(is4D) {}

 protected:
  cl_int isValid() override;

 private:
  const bool mIs4D;
};

class RtDMAFillBuffer : public RtDMAByteOp<cl_fill_buffer_desc_qbx> {
 public:
  using RtDMAByteOp::RtDMAByteOp;

 protected:
  cl_int isValid() override;
};

class RtDMAFillBuffer4D : public RtDMAByteOp<cl_fill_buffer_4D_desc_qbx> {
 public:
  using RtDMAByteOp::RtDMAByteOp;

 protected:
  cl_int isValid() override;
};
