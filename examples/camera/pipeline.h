// The camera pipeline, twice: NV12 to RGBA, a quarter turn, and sharpening tile by tile.
#pragma once

#include <array>

#include "filter.h"
#include "opencl.h"

// What the stages pass on to each other.
struct Stages {
  Stages(cl_context context, TileMemory memory);

  Kernel sharpen;
  Buffer rgba;
  Buffer upright;
  // Two of each, so that one tile can be loaded or stored while another is being sharpened.
  std::array<Buffer, 2> tilesIn;
  std::array<Buffer, 2> tilesOut;
};

// Records the pipeline with its tiles in L1 memory. The batch's arguments "frame" and "picture" choose its buffers, and
// each of those that end in ":strength" belongs to one tile.
Batch recordPipeline(cl_context context, cl_device_id device);

// Sets the arguments of that batch, or of one that was loaded from its binary.
class PipelineArguments {
 public:
  explicit PipelineArguments(cl_batch_qbx batch);

  void set(cl_mem frame, cl_mem picture, cl_int strength) const;

 private:
  cl_batch_qbx mBatch;
  cl_uint mFrame = 0;
  cl_uint mPicture = 0;
  std::vector<cl_uint> mStrengths;
};

// The same work as one plain enqueue after the other. These cannot use L1 buffers, so the tiles are in DRAM.
void enqueuePipeline(cl_command_queue queue, const Stages& stages, cl_mem frame, cl_mem picture, cl_int strength);
