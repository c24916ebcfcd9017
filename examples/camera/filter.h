// The example's kernel, which sharpens a tile of whole rows. On a device the offline toolchain would compile it; on a
// workstation it is a C++ function, and the host platform writes its binary.
#pragma once

#include <cstdint>
#include <span>

#include "opencl.h"

// kIn holds the tile's rows and those next to it: kRowsAbove of them come before the tile, and there are kRowsIn in
// all.
enum SharpenArg : cl_uint { kIn, kOut, kRowsAbove, kRowsIn, kStrength };

// Where the kernel's two buffers lie, which is part of its declaration.
enum class TileMemory { kL1, kDram };

// Launch it with one work-item for each pixel of the tile.
Kernel makeSharpenKernel(cl_context context, TileMemory memory);

// Moves a pixel away from the mean of its 3 × 3 neighbourhood, by `strength` times the difference.
void sharpenPixel(std::span<const uint8_t> rows, size_t x, size_t y, int strength, uint8_t* out);
