// Develops a few camera frames in three ways, checks that all give the right pixels, and times them.
//
// usage: camera [PICTURE.png]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "picture.h"
#include "pipeline.h"

namespace {

// There must be at least two frames, since captureFrames divides by kFrameCount - 1.0.
constexpr int kFrameCount = 12;

// Holds the same frame twice: nv12 stays on the host, where matchesCpu develops it again, and
// buffer has the bytes for the device.
struct Frame {
  Bytes nv12;
  Buffer buffer;
  int strength;
};

// Enqueues the work for one frame.
using Develop = std::function<void(cl_mem frame, cl_mem picture, cl_int strength)>;

std::vector<Frame> captureFrames(cl_context context, cl_command_queue queue) {
  std::vector<Frame> frames;
  for (int i = 0; i < kFrameCount; ++i) {
    // Time runs from 0 for the first frame to exactly 1 for the last, and the strengths cycle
    // through 0, 1 and 2. Frame 4, for example, gets time 4/11 and strength 1.
    frames.push_back({captureFrame(i / (kFrameCount - 1.0)), makeBuffer(context, nullptr, kFrameSize), i % 3});
    const Frame& frame = frames.back();
    check(clEnqueueWriteBuffer(queue, frame.buffer.get(), CL_TRUE, 0, kFrameSize, frame.nv12.data(), 0, nullptr,
                               nullptr));
  }
  return frames;
}

// Prints the median time of a frame, and returns the pictures.
std::vector<Bytes> developAll(const char* title, cl_context context, cl_command_queue queue,
                              const std::vector<Frame>& frames, const Develop& develop) {
  // One buffer takes the result of every frame, so each picture is read back before the next
  // develop call overwrites it.
  const Buffer picture = makeBuffer(context, nullptr, kPictureSize);
  std::vector<Bytes> pictures;
  std::vector<std::chrono::duration<double, std::milli>> times;
  for (const Frame& frame : frames) {
    const auto start = std::chrono::steady_clock::now();
    develop(frame.buffer.get(), picture.get(), frame.strength);
    // The develop functions only enqueue, so without this wait the clock would miss the device's
    // work. It also ends each run before the next one starts, which a batch from a binary
    // requires.
    check(clFinish(queue));
    times.emplace_back(std::chrono::steady_clock::now() - start);
    uint8_t* pixels = pictures.emplace_back(kPictureSize).data();
    check(clEnqueueReadBuffer(queue, picture.get(), CL_TRUE, 0, kPictureSize, pixels, 0, nullptr, nullptr));
  }
  std::sort(times.begin(), times.end());
  // With 12 sorted times this is element 6, the upper of the two middle ones.
  std::printf("  %-16s %6.2f ms per frame\n", title, times[times.size() / 2].count());
  return pictures;
}

Develop replaying(cl_command_queue queue, cl_batch_qbx batch) {
  // The argument names are looked up once, here, outside the timed part. The lambda holds the
  // plain batch handle, so the caller's Batch must outlive it.
  return [=, arguments = PipelineArguments(batch)](cl_mem frame, cl_mem picture, cl_int strength) {
    arguments.set(frame, picture, strength);
    check(clEnqueueBatchQBX(queue, batch, 0, nullptr, nullptr));
  };
}

// The engine's colour conversion may round one level away from the CPU's, and sharpening magnifies that.
bool matchesCpu(const Bytes& picture, const Frame& frame) {
  const Bytes expected = developOnCpu(frame.nv12, frame.strength);
  // If a pixel is off by 1 and its neighbourhood's mean by 1 the other way, sharpening adds 2 for
  // each unit of strength. The limit is thus 1, 3 or 5 levels for strengths 0, 1 and 2.
  const auto close = [&](int a, int b) { return std::abs(a - b) <= 1 + 2 * frame.strength; };
  return std::equal(picture.begin(), picture.end(), expected.begin(), close);
}

void run(const char* picturePath) {
  const auto context = create<Context>(clCreateContextFromType, nullptr, CL_DEVICE_TYPE_ACCELERATOR, nullptr, nullptr);
  cl_device_id device = nullptr;
  // There is room for one handle, so this relies on the context having a single device.
  check(clGetContextInfo(context.get(), CL_CONTEXT_DEVICES, sizeof device, &device, nullptr));
  const auto queue = create<Queue>(clCreateCommandQueue, context.get(), device, 0);
  const std::vector<Frame> frames = captureFrames(context.get(), queue.get());

  const Batch recorded = recordPipeline(context.get(), device);
  const std::vector<char> binary = batchInfo(recorded.get(), CL_BATCH_BINARY_QBX);
  const auto loaded = create<Batch>(clCreateBatchWithBinaryQBX, context.get(), binary.size(), binary.data(), "loaded");
  const Stages inDram(context.get(), TileMemory::kDram);

  cl_uint commands = 0;
  check(clGetBatchInfoQBX(recorded.get(), CL_BATCH_NUM_COMMANDS_QBX, sizeof commands, &commands, nullptr));
  std::printf("%d frames of %zu x %zu, %u commands each (%zu bytes as a batch binary):\n", kFrameCount, kSensorWidth,
              kSensorHeight, commands, binary.size());
  const auto time = [&](const char* title, const Develop& develop) {
    return developAll(title, context.get(), queue.get(), frames, develop);
  };
  const auto fromBatch = time("recorded batch", replaying(queue.get(), recorded.get()));
  const auto fromBinary = time("batch binary", replaying(queue.get(), loaded.get()));
  // Stages holds move-only owners and so cannot be copied into the std::function. std::cref passes
  // a reference instead, and inDram lives until run ends.
  const auto fromEnqueues = time("plain enqueues", std::bind_front(enqueuePipeline, queue.get(), std::cref(inDram)));

  if (fromBinary != fromBatch || fromEnqueues != fromBatch) throw std::runtime_error("the three ways disagree");
  if (!std::equal(fromBatch.begin(), fromBatch.end(), frames.begin(), matchesCpu)) {
    throw std::runtime_error("a picture differs from the CPU's");
  }
  savePng(picturePath, fromBatch.back());
  std::printf("All three give the same pixels, and they match the CPU's. The last picture is in %s\n", picturePath);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc > 1 ? argv[1] : "camera.png");
    return EXIT_SUCCESS;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "camera: %s\n", failure.what());
    return EXIT_FAILURE;
  }
}
