// A copy descriptor as flat bytes: no pointers, and few bits to a number, so that a random change often matters.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <span>

#include "support/buffers.h"

namespace zvec_test {

// Below 0x8000 it is itself. The other half are the neighbours of the powers of two, where sums and products wrap.
class Number {
 public:
  Number(uint16_t bits = 0) : mBits(bits) {}

  operator size_t() const {
    if (mBits <= INT16_MAX) return mBits;
    const unsigned exponent = mBits >> 8 & 0x7f;
    return (exponent < 64 ? size_t{1} << exponent : 0) + static_cast<int8_t>(mBits);
  }

 private:
  uint16_t mBits;
};

struct ViewRequest {
  uint8_t buffer;  // an index into the fuzzer's buffers
  std::array<Number, 4> region;
  std::array<Number, 4> origin;
  std::array<Number, 3> pitch;
  uint8_t nullArray;  // 1 to 3: the origin, the region or the pitch is NULL
};

// The fields of all descriptors; each takes those that it has.
struct CopyRequest {
  uint16_t command;
  uint8_t engine = CL_DMA_EDMA;
  Number mode;
  Number size;  // of a pixel, an element or a pattern
  Number dimensions{2};
  std::array<Number, 4> details;  // the formats, the borders, the counts, or a flag
  uint16_t constant;
  std::array<ViewRequest, 4> src, dst;

  uint8_t wrongKind;  // added to cmd_desc_type
  uint8_t subcommandType;
  uint16_t replacementSize = 1024;  // of the buffer that takes the place of the arguments
};

// Makes the descriptor of a request. Every array is a heap block of just the promised length.
class DescriptorMaker {
 public:
  // `use` gets a descriptor that is valid during the call, and its result is returned.
  static cl_int with(const CopyRequest& request, std::span<const cl_mem> buffers,
                     const std::function<cl_int(const void*)>& use) {
    DescriptorMaker maker(request, buffers);
    return maker.make([&](auto desc) {
      desc.cmd_desc_type += request.wrongKind;
      return use(&desc);
    });
  }

 private:
  DescriptorMaker(const CopyRequest& request, std::span<const cl_mem> buffers) : mRequest(request), mBuffers(buffers) {}

  template <typename Use>
  cl_int make(Use use) {
    const CopyRequest& r = mRequest;
    const auto word = [](Number number) { return static_cast<cl_uint>(number); };
    const cl_uint mode = word(r.mode), engine = r.engine;
    const cl_uint a = word(r.details[0]), b = word(r.details[1]), c = word(r.details[2]), d = word(r.details[3]);
    const auto alpha = static_cast<cl_short>(r.constant);

    const size_t entries = r.command == CL_COMMAND_COPY_BUFFER_RECT ? 3 : 4;
    std::array<cl_buf_info, 4> s, t;
    for (size_t i = 0; i < s.size(); ++i) s[i] = view(r.src[i], entries), t[i] = view(r.dst[i], entries);
    const ViewRequest &from = r.src[0], &to = r.dst[0];
    const Bytes pattern(std::min<size_t>(r.size, kLargestArray), static_cast<uint8_t>(r.constant));

    switch (r.command) {
      case CL_COMMAND_COPY_BUFFER:
        return use(cl_copy_buffer_desc_qbx{CL_COPY_CMD_DESC_COPY_BUF_QBX, engine, s[0].mem, t[0].mem, from.origin[0],
                                           to.origin[0], to.region[0]});
      case CL_COMMAND_COPY_BUFFER_RECT:
      case CL_COMMAND_COPY_BUFFER_4D_QBX:
        return use(cl_copy_buffer_4D_desc_qbx{
            entries == 3 ? cl_uint{CL_COPY_CMD_DESC_COPY_BUF_RECT_QBX} : CL_COPY_CMD_DESC_COPY_BUF_4D_QBX, engine,
            s[0].mem, t[0].mem, s[0].origin, t[0].origin, t[0].region, from.pitch[0], from.pitch[1], to.pitch[0],
            to.pitch[1], from.pitch[2], to.pitch[2]});
      case CL_COMMAND_FILL_BUFFER:
        return use(cl_fill_buffer_desc_qbx{CL_COPY_CMD_DESC_FILL_QBX, engine, t[0].mem, to.origin[0], to.region[0],
                                           pattern.data(), r.size});
      case CL_COMMAND_FILL_BUFFER_4D_QBX:
        return use(cl_fill_buffer_4D_desc_qbx{CL_COPY_CMD_DESC_FILL_4D_QBX, engine, t[0].mem, t[0].origin, t[0].region,
                                              to.pitch[0], to.pitch[1], to.pitch[2], pattern.data(), r.size});
      case CL_COMMAND_COPY_BUFFER_COLORCVT_QBX:
        return use(withPlanes(
            cl_copy_buffer_colorcvt_desc_qbx{CL_COPY_CMD_DESC_COLORCVT_QBX, engine, a, b, c, d, alpha, r.dimensions}, s,
            t));
      case CL_COMMAND_COPY_BUFFER_COLORCVT_ADV_QBX: {
        cl_copy_buffer_colorcvt_adv_desc_qbx desc{
            CL_COPY_CMD_DESC_COLORCVT_ADV_QBX, engine, a, b, c, d, alpha, r.dimensions};
        std::fill(std::begin(desc.adv_params), std::end(desc.adv_params), r.constant);
        return use(withPlanes(desc, s, t));
      }
      case CL_COMMAND_COPY_BUFFER_ROTATE_QBX:
        return use(cl_copy_buffer_rotate_desc_qbx{CL_COPY_CMD_DESC_ROTATE_QBX, engine, mode, r.size, r.dimensions, s[0],
                                                  t[0]});
      case CL_COMMAND_COPY_BUFFER_FLIP_QBX:
        return use(
            cl_copy_buffer_flip_desc_qbx{CL_COPY_CMD_DESC_FLIP_QBX, engine, mode, r.size, r.dimensions, s[0], t[0]});
      case CL_COMMAND_COPY_BUFFER_SPLIT_QBX:
        return use(cl_copy_buffer_split_desc_qbx{
            CL_COPY_CMD_DESC_SPLIT_QBX, engine, mode, r.size, r.dimensions, a, s[0], {t[0], t[1], t[2], t[3]}});
      case CL_COMMAND_COPY_BUFFER_MERGE_QBX:
        return use(cl_copy_buffer_merge_desc_qbx{
            CL_COPY_CMD_DESC_MERGE_QBX, engine, mode, r.size, r.dimensions, {s[0], s[1], s[2], s[3]}, t[0]});
      case CL_COMMAND_COPY_BUFFER_FMTCVT_QBX:
        return use(
            cl_copy_buffer_fmtcvt_desc_qbx{CL_COPY_CMD_DESC_FMTCVT_QBX, engine, mode, a, r.dimensions, s[0], t[0]});
      case CL_COMMAND_COPY_BUFFER_SWAP_QBX:
        return use(cl_copy_buffer_swap_desc_qbx{CL_COPY_CMD_DESC_SWAP_QBX, engine, r.size, r.dimensions, s[0], t[0]});
      case CL_COMMAND_COPY_BUFFER_PAD_QBX:
        return use(cl_copy_buffer_pad_desc_qbx{CL_COPY_CMD_DESC_PAD_QBX, engine, mode, r.constant, r.size, r.dimensions,
                                               r.details[0], r.details[1], r.details[2], r.details[3], s[0], t[0]});
      case CL_COMMAND_COPY_BUFFER_TRANSPOSE_QBX:
        return use(cl_copy_buffer_transpose_desc_qbx{CL_COPY_CMD_DESC_TRANSPOSE_QBX, engine, r.size, r.dimensions, s[0],
                                                     t[0]});
      default: {  // a user-defined copy, which also serves the commands that do not exist
        const std::vector<cl_buf_info> sources = repeated(s, a), destinations = repeated(t, b);
        const std::vector<cl_uint> parameters(std::min<size_t>(c, kLargestArray), r.constant);
        return use(cl_copy_buffer_userdef_desc_qbx{CL_COPY_CMD_DESC_USERDEF_QBX, mode, ZVEC_USER_MODE_KEY + d, engine,
                                                   a, b, sources.data(), destinations.data(), c, parameters.data()});
      }
    }
  }

  template <typename Desc>
  static Desc withPlanes(Desc desc, std::span<const cl_buf_info> src, std::span<const cl_buf_info> dst) {
    std::copy(src.begin(), src.end(), desc.src_buf);
    std::copy(dst.begin(), dst.end(), desc.dst_buf);
    return desc;
  }

  static std::vector<cl_buf_info> repeated(std::span<const cl_buf_info> views, size_t count) {
    std::vector<cl_buf_info> result(std::min(count, kLargestArray));
    for (size_t i = 0; i < result.size(); ++i) result[i] = views[i % views.size()];
    return result;
  }

  cl_buf_info view(const ViewRequest& request, size_t entries) {
    const auto array = [&](std::span<const Number> numbers, uint8_t position) -> const size_t* {
      return request.nullArray == position ? nullptr : mArrays.emplace_back(numbers.begin(), numbers.end()).data();
    };
    return {mBuffers[request.buffer % mBuffers.size()], array(std::span(request.origin).first(entries), 1),
            array(std::span(request.region).first(entries), 2), array(request.pitch, 3)};
  }

  // No longer one is accepted, so none is read further.
  static constexpr size_t kLargestArray = 256;

  const CopyRequest& mRequest;
  const std::span<const cl_mem> mBuffers;
  std::deque<std::vector<size_t>> mArrays;
};

}  // namespace zvec_test
