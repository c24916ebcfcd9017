// Where each format of the general colour record keeps its channels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/host/dma/wire.h"

namespace zvec_host::dma {

// Offsets and steps count samples.
struct ChannelLayout {
  uint8_t plane = 0;
  uint8_t offset = 0;
  uint8_t step = 1;
  uint8_t xShift = 0;  // 1 when two columns share a sample
  uint8_t yShift = 0;  // and when two rows do
};

struct ColorLayout {
  std::array<ChannelLayout, 3> channels;  // R, G, B or Y, U, V
  std::optional<ChannelLayout> alpha;
};

struct ColorConversion {
  ColorLayout from;
  ColorLayout to;
  bool toYuv;
  bool wideSamples;  // of 16 bits
};

// Throws a Violation when the type is unknown, or a side's planes do not hold the colours that it takes.
ColorConversion findConversion(const wire::ConvertColor& convert);

}  // namespace zvec_host::dma
