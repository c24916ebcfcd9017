// Large transfers and image operations, and the C library's functions on as many bytes.
#include <cstring>

#include "workbench.h"

namespace {

constexpr size_t kLargeSize = size_t{64} << 20;
constexpr size_t kWidth = 1920;
constexpr size_t kHeight = 1080;
constexpr size_t kPlaneSize = kWidth * kHeight;
constexpr size_t kRgbaPixelSize = 4;
constexpr size_t kRgbaSize = kPlaneSize * kRgbaPixelSize;
constexpr size_t kZeros[4] = {};

// Not zero, so that every page is the process's own.
std::vector<uint8_t> warmBytes(size_t size) { return std::vector<uint8_t>(size, 1); }

void bareCopy(benchmark::State& state, size_t size) {
  std::vector<uint8_t> from = warmBytes(size), to = warmBytes(size);
  benchmark::DoNotOptimize(from.data());
  benchmark::DoNotOptimize(to.data());
  for ([[maybe_unused]] auto iteration : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::ClobberMemory();
  }
}

void bareFill(benchmark::State& state) {
  std::vector<uint8_t> to = warmBytes(kLargeSize);
  benchmark::DoNotOptimize(to.data());
  for ([[maybe_unused]] auto iteration : state) {
    std::memset(to.data(), 2, kLargeSize);
    benchmark::ClobberMemory();
  }
}

template <typename Transfer>
void transfer(benchmark::State& state, Transfer enqueue) {
  const Workbench bench;
  const Buffer buffer = bench.warmBuffer(kLargeSize);
  std::vector<uint8_t> bytes = warmBytes(kLargeSize);
  bench.measure(state, [&](cl_event* event) {
    check(enqueue(bench.queue(), buffer.get(), CL_TRUE, 0, kLargeSize, bytes.data(), 0, nullptr, event));
  });
}

void largeCopy(benchmark::State& state) {
  const Workbench bench;
  const Buffer from = bench.warmBuffer(kLargeSize), to = bench.warmBuffer(kLargeSize);
  bench.measure(state, [&](cl_event* event) {
    check(clEnqueueCopyBuffer(bench.queue(), from.get(), to.get(), 0, 0, kLargeSize, 0, nullptr, event));
  });
}

// The EDMA takes a pattern of four bytes; any other falls back to the CPU.
template <typename Pattern>
void fill(benchmark::State& state, Pattern pattern) {
  const Workbench bench;
  const Buffer to = bench.warmBuffer(kLargeSize);
  bench.measure(state, [&](cl_event* event) {
    check(clEnqueueFillBuffer(bench.queue(), to.get(), &pattern, sizeof pattern, 0, kLargeSize, 0, nullptr, event));
  });
}

// Creating the buffer is timed, and releasing it is not. Nor is the first round: a virtual machine hands pages that
// have long been free back to its host, and whoever needs them next pays for getting them again.
void firstWrite(benchmark::State& state) {
  const Workbench bench;
  const std::vector<uint8_t> bytes = warmBytes(kLargeSize);
  const auto createAndWrite = [&] {
    Buffer buffer = makeBuffer(bench.context(), nullptr, kLargeSize);
    check(clEnqueueWriteBuffer(bench.queue(), buffer.get(), CL_TRUE, 0, kLargeSize, bytes.data(), 0, nullptr, nullptr));
    bench.finish();
    return buffer;
  };
  createAndWrite();
  for ([[maybe_unused]] auto iteration : state) {
    Buffer buffer = createAndWrite();
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
}

void quarterTurn(benchmark::State& state) {
  constexpr size_t kLying[] = {kWidth, kHeight, 1, 1};
  constexpr size_t kUpright[] = {kHeight, kWidth, 1, 1};
  const Workbench bench;
  const Buffer from = bench.warmBuffer(kPlaneSize), to = bench.warmBuffer(kPlaneSize);
  cl_copy_buffer_rotate_desc_qbx desc{.cmd_desc_type = CL_COPY_CMD_DESC_ROTATE_QBX,
                                      .dma_type = CL_DMA_EDMA,
                                      .mode = ROTATE_90_CLOCKWISE,
                                      .pixel_size = 1,
                                      .num_dim = 2,
                                      .src_buf = {from.get(), kZeros, kLying, kZeros},
                                      .dst_buf = {to.get(), kZeros, kUpright, kZeros}};
  bench.measure(state,
                [&](cl_event* event) { check(clEnqueueCopyBufferRotateQBX(bench.queue(), &desc, 0, nullptr, event)); });
}

void nv12ToRgba(benchmark::State& state) {
  constexpr size_t kLuma[] = {kWidth, kHeight, 1, 1};
  constexpr size_t kChroma[] = {kWidth, kHeight / 2, 1, 1};
  constexpr size_t kRgba[] = {kWidth * kRgbaPixelSize, kHeight, 1, 1};
  const Workbench bench;
  const Buffer luma = bench.warmBuffer(kPlaneSize), chroma = bench.warmBuffer(kPlaneSize / 2);
  const Buffer rgba = bench.warmBuffer(kRgbaSize);
  cl_copy_buffer_colorcvt_desc_qbx desc{
      .cmd_desc_type = CL_COPY_CMD_DESC_COLORCVT_QBX,
      .dma_type = CL_DMA_EDMA,
      .srcColorFmt = CL_COLORFMT_YUV420,
      .dstColorFmt = CL_COLORFMT_RGBA,
      .srcPixelFmt = CL_PIXELFMT_SEMI_YUV420_NV12,
      .dstPixelFmt = CL_PIXELFMT_ITLV_RGBA,
      .num_dim = 2,
      .src_buf = {{luma.get(), kZeros, kLuma, kZeros}, {chroma.get(), kZeros, kChroma, kZeros}},
      .dst_buf = {{rgba.get(), kZeros, kRgba, kZeros}}};
  bench.measure(
      state, [&](cl_event* event) { check(clEnqueueCopyBufferColorCVTQBX(bench.queue(), &desc, 0, nullptr, event)); });
}

BENCHMARK_CAPTURE(bareCopy, large, kLargeSize)->UseRealTime();
BENCHMARK_CAPTURE(bareCopy, plane, kPlaneSize)->UseRealTime();
BENCHMARK_CAPTURE(bareCopy, rgba, kRgbaSize)->UseRealTime();
BENCHMARK(bareFill)->UseRealTime();
BENCHMARK_CAPTURE(transfer, read, clEnqueueReadBuffer)->UseRealTime();
BENCHMARK_CAPTURE(transfer, write, clEnqueueWriteBuffer)->UseRealTime();
BENCHMARK(largeCopy)->UseRealTime();
BENCHMARK_CAPTURE(fill, edma, uint32_t{0x01020304})->UseRealTime();
BENCHMARK_CAPTURE(fill, cpu, uint8_t{2})->UseRealTime();
BENCHMARK(firstWrite)->UseRealTime();
BENCHMARK(quarterTurn)->UseRealTime();
BENCHMARK(nv12ToRgba)->UseRealTime();

}  // namespace
