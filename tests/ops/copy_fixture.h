// Views with a byte model, and the way of one descriptor through a batch.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>

#include "support/batches.h"

namespace zvec_test {

inline constexpr DMAType kEngines[] = {CL_DMA_EDMA, CL_DMA_GLSU};

using Coords = std::array<size_t, 4>;

struct Box {
  Coords origin{};
  Coords region{};
  std::array<size_t, 3> pitch{};

  size_t width() const { return region[0]; }
  size_t rows() const { return region[1]; }
  // Counted through all cubes.
  size_t slices() const { return region[2] * region[3]; }

  size_t offset(size_t x, size_t y, size_t slice) const {
    return origin[0] + x + (origin[1] + y) * pitch[0] + (origin[2] + slice % region[2]) * pitch[1] +
           (origin[3] + slice / region[2]) * pitch[2];
  }
  size_t end() const { return offset(width(), rows() - 1, slices() - 1); }
};

// Calls visit(x, y, slice) for each of `columns` columns of a box.
template <typename Visit>
void forEachIn(const Box& box, size_t columns, Visit visit) {
  for (size_t slice = 0; slice < box.slices(); ++slice) {
    for (size_t y = 0; y < box.rows(); ++y) {
      for (size_t x = 0; x < columns; ++x) visit(x, y, slice);
    }
  }
}

// A copy of some values that ends where readable memory ends, so that reading one entry past it crashes.
class PageEndCopy {
 public:
  template <size_t N>
  explicit PageEndCopy(const std::array<size_t, N>& values) : mPageSize(sysconf(_SC_PAGESIZE)) {
    mPages =
        static_cast<char*>(mmap(nullptr, 2 * mPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mPages == MAP_FAILED || mprotect(mPages + mPageSize, mPageSize, PROT_NONE) != 0) throw std::bad_alloc();
    mValues = reinterpret_cast<size_t*>(mPages + mPageSize) - N;
    std::copy(values.begin(), values.end(), mValues);
  }
  PageEndCopy(const PageEndCopy&) = delete;
  PageEndCopy& operator=(const PageEndCopy&) = delete;
  ~PageEndCopy() { munmap(mPages, 2 * mPageSize); }

  const size_t* data() const { return mValues; }

 private:
  size_t mPageSize;
  char* mPages;
  size_t* mValues;
};

// A box among random bytes in a buffer of its own.
struct View : Box {
  std::string name;
  Bytes initial;
  Bytes model;  // what the whole buffer should hold afterwards
  Buffer mem;

  // Its arrays are copies as they are now, which end where readable memory ends: nothing past them may be read.
  cl_buf_info info() const {
    return {mem, copies.emplace_back(origin).data(), copies.emplace_back(region).data(),
            copies.emplace_back(pitch).data()};
  }
  mutable std::deque<PageEndCopy> copies;

  // Little-endian elements of up to four bytes, the first at byte `x`.
  uint32_t get(size_t x, size_t y, size_t slice, size_t size = 1) const {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t{initial.at(offset(x + i, y, slice))} << 8 * i;
    return value;
  }
  void expect(size_t x, size_t y, size_t slice, uint32_t value, size_t size = 1) {
    for (size_t i = 0; i < size; ++i) model.at(offset(x + i, y, slice)) = static_cast<uint8_t>(value >> 8 * i);
  }
};

// Says where two buffers first differ, which is easier to read than both of them.
inline testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  const auto [got, wanted] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (got == actual.end() && wanted == expected.end()) return testing::AssertionSuccess();
  if (actual.size() != expected.size()) return testing::AssertionFailure() << "the sizes differ";
  return testing::AssertionFailure() << "byte " << got - actual.begin() << " is " << +*got << ", not " << +*wanted;
}

class CopyTest : public QueueTest {
 protected:
  // A box that is off the origin, and has gaps, in each of its dimensions.
  View& view(size_t width, size_t rows, size_t slices = 2, size_t cubes = 2, size_t rowPitch = 0) {
    View& view = mViews.emplace_back();
    view.origin = {mRandom.between(1, 5), mRandom.between(1, 2), 1, 1};
    view.region = {width, rows, slices, cubes};
    view.pitch[0] = rowPitch != 0 ? rowPitch : width + mRandom.between(1, 9);
    view.pitch[1] = view.pitch[0] * rows + mRandom.between(1, 9);
    view.pitch[2] = view.pitch[1] * slices + mRandom.between(1, 9);
    view.name = "view" + std::to_string(mViews.size());
    view.model = view.initial = mRandom.bytes(view.end() + 32);
    view.mem = makeBufferWith(mContext, view.initial, kBatchArgument, view.name.c_str());
    return view;
  }

  static cl_int record(cl_batch_qbx batch, cl_command_type type, const void* desc) {
    return clBatchCopyBufferAdvanceQBX(batch, type, desc, 0, nullptr, nullptr, nullptr);
  }

  cl_int record(cl_command_type type, const void* desc) { return record(makeBatch(mContext), type, desc); }

  // The first failure on the way of one command.
  cl_int run(cl_command_type type, const void* desc) {
    const Batch batch = makeBatch(mContext);
    if (const cl_int err = record(batch, type, desc)) return err;
    if (const cl_int err = clFinalizeBatchQBX(batch)) return err;
    return runBatch(mQueue, batch);
  }

  // Runs a command and compares each view's buffer with its model. Then does the same with every buffer replaced by
  // another, which shows a plane that a change of arguments misses. Ends with no views.
  void expectModel(cl_command_type type, const void* desc) {
    const Batch batch = makeBatch(mContext);
    ASSERT_CL(record(batch, type, desc));
    ASSERT_CL(clFinalizeBatchQBX(batch));
    EXPECT_CL(runBatch(mQueue, batch));
    expectBuffersMatchModels();

    const std::vector<std::string> names = queryNames(batch, CL_BATCH_ARG_NAMES_QBX);
    EXPECT_FALSE(names.empty());
    for (View& view : mViews) {
      if (std::count(names.begin(), names.end(), view.name) == 0) continue;
      write(view.mem, Bytes(view.initial.size()));
      view.mem = bufferWith(view.initial);
      EXPECT_CL(setBatchArg(batch, view.name, view.mem));
    }
    SCOPED_TRACE("with other buffers");
    EXPECT_CL(runBatch(mQueue, batch));
    expectBuffersMatchModels();
    mViews.clear();
  }

  // The command is accepted, but its run fails for `cause` and writes nothing.
  void expectEngineFailure(cl_command_type type, const void* desc, const char* cause) {
    const zvec_host::LogCapture log;
    EXPECT_CL(record(type, desc));
    EXPECT_EQ(run(type, desc), CL_ENGINE_FAILURE_QBX);
    EXPECT_THAT(log.text(), testing::HasSubstr(cause));
    expectBuffersMatchModels();
    mViews.clear();
  }

  void expectBuffersMatchModels() {
    for (const View& view : mViews) EXPECT_TRUE(sameBytes(read(view.mem), view.model)) << view.name;
  }

  // One change to a valid descriptor, and the code and log text that it brings.
  template <typename D>
  struct Refusal {
    const char* what;
    std::function<void(D&)> change;
    cl_int code;
    const char* text = "";
  };

  // Also tries a descriptor of another kind, whose remaining bytes must not be trusted.
  template <typename D>
  void expectRefusals(cl_command_type type, const D& valid, const std::vector<Refusal<D>>& refusals) {
    EXPECT_CL(record(type, &valid));
    for (const auto& [what, change, code, text] : refusals) {
      const zvec_host::LogCapture log;
      D desc = valid;
      change(desc);
      EXPECT_EQ(record(type, &desc), code) << what;
      EXPECT_THAT(log.text(), testing::HasSubstr(text)) << what;
    }
    const zvec_host::LogCapture log;
    D foreign;
    std::memset(&foreign, 0x11, sizeof foreign);
    foreign.dma_type = valid.dma_type;
    EXPECT_EQ(record(type, &foreign), CL_INVALID_VALUE);
    EXPECT_THAT(log.text(), testing::HasSubstr("cmd_desc_type != CL_COPY_CMD_DESC_"));
    expectBuffersMatchModels();
  }

  // An array that outlives the descriptor it is put in, and ends where readable memory ends.
  const size_t* array(const Coords& values) { return mArrays.emplace_back(values).data(); }

  Random mRandom{1};
  std::deque<View> mViews;
  std::deque<PageEndCopy> mArrays;
};

}  // namespace zvec_test
