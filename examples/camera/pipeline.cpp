/*
 * Turns an NV12 frame into an upright, sharpened RGBA picture, either as a recorded batch or as
 * plain enqueues. In both, the frame is converted into rgba, turned into upright, then copied tile
 * by tile into tilesIn, sharpened into tilesOut and stored in the picture. The batch spells out
 * each dependency with events, while the plain version leaves the order to its queue.
 * PipelineArguments needs a finalised batch, and each run uses the values that were set last.
 */
#include "pipeline.h"

#include <sstream>

#include "picture.h"

namespace {

constexpr size_t kTileRows = 16;
constexpr size_t kTileCount = kHeight / kTileRows;
constexpr size_t kTileSize = kTileRows * kRowSize;
constexpr size_t kWorkItems[] = {kWidth, kTileRows};
// OpenCL 1.2 wants each global size to be a multiple of the group's: 480 / 16 and 16 / 4 leave no
// rest.
constexpr size_t kWorkGroup[] = {16, 4};

// Views of whole images. Widths are in bytes, and a pitch of 0 leaves no gaps.
constexpr size_t kZeros[4] = {};
// Row 480 at 640 bytes a row is byte 307200, where the luma plane ends.
constexpr size_t kChromaOrigin[] = {0, kSensorHeight, 0, 0};
constexpr size_t kLumaRegion[] = {kSensorWidth, kSensorHeight, 1, 1};
constexpr size_t kChromaRegion[] = {kSensorWidth, kSensorHeight / 2, 1, 1};
constexpr size_t kRgbaRegion[] = {kSensorWidth * kPixelSize, kSensorHeight, 1, 1};
constexpr size_t kUprightRegion[] = {kRowSize, kHeight, 1, 1};

// The descriptor holds pointers to the region arrays. These have static storage, so it can be
// returned and used later. It does not own the buffers.
cl_copy_buffer_colorcvt_desc_qbx conversionOf(cl_mem frame, const Stages& stages) {
  return {.cmd_desc_type = CL_COPY_CMD_DESC_COLORCVT_QBX,
          .dma_type = CL_DMA_EDMA,
          .srcColorFmt = CL_COLORFMT_YUV420,
          .dstColorFmt = CL_COLORFMT_RGBA,
          .srcPixelFmt = CL_PIXELFMT_SEMI_YUV420_NV12,
          .dstPixelFmt = CL_PIXELFMT_ITLV_RGBA,
          .alpha_value = UINT8_MAX,
          .num_dim = 2,
          .src_buf = {{frame, kZeros, kLumaRegion, kZeros}, {frame, kChromaOrigin, kChromaRegion, kZeros}},
          .dst_buf = {{stages.rgba.get(), kZeros, kRgbaRegion, kZeros}}};
}

cl_copy_buffer_rotate_desc_qbx rotationOf(const Stages& stages) {
  return {.cmd_desc_type = CL_COPY_CMD_DESC_ROTATE_QBX,
          .dma_type = CL_DMA_EDMA,
          .mode = ROTATE_90_CLOCKWISE,
          .pixel_size = kPixelSize,
          .num_dim = 2,
          .src_buf = {stages.rgba.get(), kZeros, kRgbaRegion, kZeros},
          .dst_buf = {stages.upright.get(), kZeros, kUprightRegion, kZeros}};
}

// One tile's buffers and rows. It is loaded with the rows next to it, where the picture has them.
struct Tile {
  // Tile 0 loads 17 rows from offset 0, and tile 39 loads 17 that end with the picture. Tile 1 has
  // both neighbours: it stores at 30720 but loads 18 rows, 34560 bytes, from 28800.
  Tile(const Stages& stages, size_t index)
      : in(stages.tilesIn[index % 2].get()),
        out(stages.tilesOut[index % 2].get()),
        rowsAbove(index > 0),
        rowsIn(rowsAbove + kTileRows + (index + 1 < kTileCount)),
        storeOffset(index * kTileSize),
        loadOffset(storeOffset - rowsAbove * kRowSize),
        loadSize(rowsIn * kRowSize) {}

  void setKernelArgs(cl_kernel sharpen, cl_int strength) const {
    check(clSetKernelArg(sharpen, kIn, sizeof in, &in));
    check(clSetKernelArg(sharpen, kOut, sizeof out, &out));
    check(clSetKernelArg(sharpen, kRowsAbove, sizeof rowsAbove, &rowsAbove));
    check(clSetKernelArg(sharpen, kRowsIn, sizeof rowsIn, &rowsIn));
    check(clSetKernelArg(sharpen, kStrength, sizeof strength, &strength));
  }

  // The constructor works out later members from earlier ones, and members are initialised in the
  // order of their declaration, so that order must stay.
  cl_mem in, out;
  cl_int rowsAbove, rowsIn;
  size_t storeOffset, loadOffset, loadSize;
};

// Records commands, and keeps their events until the recording is over.
class Recorder {
 public:
  explicit Recorder(cl_batch_qbx batch) : mBatch(batch) {}

  // Calls a recording function with `args`, and a wait list of those events in `after` that are not null.
  template <typename Function, typename... Args>
  cl_batch_event_qbx add(std::vector<cl_batch_event_qbx> after, Function function, Args... args) {
    // The first two tiles have no predecessor, and their null entries must not reach the wait
    // list.
    std::erase(after, nullptr);
    cl_batch_event_qbx event = nullptr;
    check(function(mBatch, args..., after.size(), after.empty() ? nullptr : after.data(), &event, nullptr));
    // The Recorder owns the event. The returned handle stays valid for as long as the Recorder
    // lives, even when the vector grows.
    return mEvents.emplace_back(event).get();
  }

 private:
  cl_batch_qbx mBatch;
  std::vector<BatchEvent> mEvents;
};

}  // namespace

Stages::Stages(cl_context context, TileMemory memory)
    : sharpen(makeSharpenKernel(context, memory)),
      rgba(makeBuffer(context, nullptr, kPictureSize, CL_MEM_BATCH_MALLOC_ONLY_QBX)),
      upright(makeBuffer(context, nullptr, kPictureSize, CL_MEM_BATCH_MALLOC_ONLY_QBX)) {
  const cl_mem_flags place = memory == TileMemory::kL1 ? CL_MEM_ALLOC_ON_ZVEC_L1_QBX : 0;
  // An input tile has room for a row on each side: 18 rows, or 34560 bytes.
  for (Buffer& tile : tilesIn) tile = makeBuffer(context, nullptr, kTileSize + 2 * kRowSize, place);
  for (Buffer& tile : tilesOut) tile = makeBuffer(context, nullptr, kTileSize, place);
}

// The batch keeps its buffers and its kernel alive, so everything else may go at the end.
Batch recordPipeline(cl_context context, cl_device_id device) {
  const Stages stages(context, TileMemory::kL1);
  const Buffer frame = makeBuffer(context, "frame", kFrameSize, CL_MEM_BATCH_INPUT_OUTPUT_QBX);
  const Buffer picture = makeBuffer(context, "picture", kPictureSize, CL_MEM_BATCH_INPUT_OUTPUT_QBX);
  const cl_batch_desc_qbx desc{CL_BATCH_OUT_OF_ORDER_EXEC_QBX};
  Batch batch = create<Batch>(clCreateBatchQBX, context, device, "camera", &desc);
  Recorder recorder(batch.get());

  const auto conversion = conversionOf(frame.get(), stages);
  const auto rotation = rotationOf(stages);
  const auto converted =
      recorder.add({}, clBatchCopyBufferAdvanceQBX, CL_COMMAND_COPY_BUFFER_COLORCVT_QBX, &conversion);
  const auto turned =
      recorder.add({converted}, clBatchCopyBufferAdvanceQBX, CL_COMMAND_COPY_BUFFER_ROTATE_QBX, &rotation);

  // A tile also waits for the last one that used its buffers.
  std::array<cl_batch_event_qbx, 2> sharpened{}, stored{};
  for (size_t index = 0; index < kTileCount; ++index) {
    const Tile tile(stages, index);
    const size_t turn = index % 2;
    // A launch records the arguments of this moment, so one kernel object serves all tiles.
    // PipelineArguments::set later replaces the strength of 0.
    tile.setKernelArgs(stages.sharpen.get(), 0);
    // Tile 2 reuses the buffers of tile 0, so its load waits until tile 0 is sharpened, and its
    // launch until tile 0 is stored. Tile 1 has the other pair and waits for neither.
    const auto loaded = recorder.add({turned, sharpened[turn]}, clBatchCopyBufferQBX, stages.upright.get(), tile.in,
                                     tile.loadOffset, 0, tile.loadSize);
    sharpened[turn] = recorder.add({loaded, stored[turn]}, clBatchNDRangeKernelQBX, stages.sharpen.get(), 2, nullptr,
                                   kWorkItems, kWorkGroup);
    stored[turn] =
        recorder.add({sharpened[turn]}, clBatchCopyBufferQBX, tile.out, picture.get(), 0, tile.storeOffset, kTileSize);
  }
  check(clFinalizeBatchQBX(batch.get()));
  return batch;
}

// The names come in the order of the ids.
PipelineArguments::PipelineArguments(cl_batch_qbx batch) : mBatch(batch) {
  std::istringstream names(batchInfo(batch, CL_BATCH_ARG_NAMES_QBX).data());
  std::string name;
  // The position in the list is the id: "frame;picture;a:strength;b:strength" would give the
  // strengths ids 2 and 3. Arguments with other names are passed over and keep their recorded
  // values.
  for (cl_uint id = 0; std::getline(names, name, ';'); ++id) {
    if (name == "frame") mFrame = id;
    if (name == "picture") mPicture = id;
    if (name.ends_with(":strength")) mStrengths.push_back(id);
  }
}

void PipelineArguments::set(cl_mem frame, cl_mem picture, cl_int strength) const {
  check(clSetBatchArgQBX(mBatch, mFrame, sizeof frame, &frame));
  check(clSetBatchArgQBX(mBatch, mPicture, sizeof picture, &picture));
  // Each tile's launch has a strength of its own, and one left out would keep its old value.
  for (const cl_uint id : mStrengths) check(clSetBatchArgQBX(mBatch, id, sizeof strength, &strength));
}

void enqueuePipeline(cl_command_queue queue, const Stages& stages, cl_mem frame, cl_mem picture, cl_int strength) {
  auto conversion = conversionOf(frame, stages);
  auto rotation = rotationOf(stages);
  // No command here has a wait list, so the queue must be in-order. Otherwise a tile could be
  // loaded before the turn is done, or overwritten while in use.
  check(clEnqueueCopyBufferColorCVTQBX(queue, &conversion, 0, nullptr, nullptr));
  check(clEnqueueCopyBufferRotateQBX(queue, &rotation, 0, nullptr, nullptr));

  for (size_t index = 0; index < kTileCount; ++index) {
    const Tile tile(stages, index);
    tile.setKernelArgs(stages.sharpen.get(), strength);
    check(clEnqueueCopyBuffer(queue, stages.upright.get(), tile.in, tile.loadOffset, 0, tile.loadSize, 0, nullptr,
                              nullptr));
    check(clEnqueueNDRangeKernel(queue, stages.sharpen.get(), 2, nullptr, kWorkItems, kWorkGroup, 0, nullptr, nullptr));
    check(clEnqueueCopyBuffer(queue, tile.out, picture, 0, tile.storeOffset, kTileSize, 0, nullptr, nullptr));
  }
}
