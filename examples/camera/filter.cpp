#include "filter.h"

#include <algorithm>

#include "picture.h"
#include "zvec_host/kernel.h"
#include "zvec_host/toolchain.h"

void sharpenPixel(std::span<const uint8_t> rows, size_t x, size_t y, int strength, uint8_t* out) {
  constexpr int kNeighbours = 9;
  const size_t xs[] = {x - (x > 0), x, x + (x + 1 < kWidth)};
  const size_t ys[] = {y - (y > 0), y, y + ((y + 1) * kRowSize < rows.size())};
  int sums[kPixelSize] = {};
  for (const size_t row : ys) {
    for (const size_t column : xs) {
      const uint8_t* pixel = &rows[row * kRowSize + column * kPixelSize];
      for (size_t channel = 0; channel < kPixelSize; ++channel) sums[channel] += pixel[channel];
    }
  }
  for (size_t channel = 0; channel < kPixelSize; ++channel) {
    const int own = rows[y * kRowSize + x * kPixelSize + channel];
    out[channel] = std::clamp(own + strength * (kNeighbours * own - sums[channel]) / kNeighbours, 0, UINT8_MAX);
  }
}

Kernel makeSharpenKernel(cl_context context, TileMemory memory) {
  using namespace zvec_host;
  const auto tile = memory == TileMemory::kL1 ? fastGlobal : global;
  const KernelDescription sharpen{.name = "sharpen",
                                  .parameters = {tile("in"), tile("out"), value<int32_t>("rowsAbove"),
                                                 value<int32_t>("rowsIn"), value<int32_t>("strength")}};

  registerKernel(sharpen.name, [at = tableOffsets(sharpen)](KernelCall& call) {
    const auto in = call.buffer<uint8_t>(at[kIn], call.arg<int32_t>(at[kRowsIn]) * kRowSize);
    const auto out = call.buffer<uint8_t>(at[kOut], call.geometry.end(1) * kRowSize);
    const int32_t rowsAbove = call.arg<int32_t>(at[kRowsAbove]), strength = call.arg<int32_t>(at[kStrength]);
    call.forEachItem([&](const WorkId& id) {
      sharpenPixel(in, id[0], id[1] + rowsAbove, strength, &out[id[1] * kRowSize + id[0] * kPixelSize]);
    });
  });

  const Bytes binary = writeProgramBinary({.kernels = {sharpen}});
  const size_t size = binary.size();
  const uint8_t* bytes = binary.data();
  const auto program = create<Program>(clCreateProgramWithBinary, context, 0, nullptr, &size, &bytes, nullptr);
  return create<Kernel>(clCreateKernel, program.get(), sharpen.name.c_str());
}
