// The camera's side of the example: what it sees, what should come out, and saving the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The sensor lies on its side and gives NV12: a plane of luma, then a plane of interleaved chroma at half the height.
inline constexpr size_t kSensorWidth = 640;
inline constexpr size_t kSensorHeight = 480;
inline constexpr size_t kLumaSize = kSensorWidth * kSensorHeight;
inline constexpr size_t kFrameSize = kLumaSize * 3 / 2;

// The picture is upright, in RGBA.
inline constexpr size_t kWidth = kSensorHeight;
inline constexpr size_t kHeight = kSensorWidth;
inline constexpr size_t kPixelSize = 4;
inline constexpr size_t kRowSize = kWidth * kPixelSize;
inline constexpr size_t kPictureSize = kRowSize * kHeight;

// A house under a sun that moves with `time`, which runs from 0 to 1.
Bytes captureFrame(double time);

// The picture of a frame, worked out on the CPU without the run-time.
Bytes developOnCpu(const Bytes& frame, int strength);

void savePng(const std::string& path, const Bytes& picture);
