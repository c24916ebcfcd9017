#include "fuzz/harness.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/semaphores.h"

namespace zvec_test {
namespace {

constexpr size_t kGuardSize = 256;
constexpr uint8_t kGuardByte = 0xee;

// What value arguments are set to. Its sign bits make narrow values widen.
constexpr size_t kLargestValue = 4096;
const Bytes kValue(kLargestValue, 0x81);

void probe(KernelCall& call) {
  constexpr size_t kSlotsTried = 32;
  for (const std::span<uint8_t> memory : {call.localMemory, call.privateMemory}) {
    if (!memory.empty()) memory.front() = memory.back() = call.constants.empty() ? 1 : call.constants.back();
  }
  for (size_t slot = 0; slot < std::min(call.argumentTable.size() / sizeof(uint32_t), kSlotsTried); ++slot) {
    const auto address = call.arg<uint32_t>(slot * sizeof(uint32_t));
    if (address <= UINT16_MAX) continue;
    try {
      ++call.memory<uint8_t>(address, 1).front();
      ++call.memory<uint8_t>(address - 1, 1).front();
    } catch (const std::runtime_error&) {
      // It was a value, or an address that the engine rightly refuses.
    }
  }
}

class AbortOnFailure : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed()) std::abort();
  }
};

void writeSeeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::vector<Bytes> seeds = Harness().seeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    const zvec_host::LogCapture log;
    EXPECT_TRUE(Harness().attempt(seeds[i])) << "seed " << i << " does not run:\n" << log.text();
    std::ofstream(folder / ("seed-" + std::to_string(i)), std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[i].data()), seeds[i].size());
  }
}

// Where `size` bytes are to be changed. Long runs of zeros are mostly reserved fields and unused views.
uint8_t* placeToChange(std::span<uint8_t> input, size_t size, Random& random) {
  constexpr size_t kReach = 8;
  size_t offset = random.below(input.size());
  for (int tries = 0; tries < 8 && input[offset] == 0; ++tries) offset = random.below(input.size());
  offset += random.between(0, 2 * kReach);
  return &input[std::clamp(offset, kReach, kReach + input.size() - size) - kReach];
}

// Sets one 32-bit field to a value at which sizes and offsets go wrong: near its own, near another field's, or near a
// power of two.
void changeField(std::span<uint8_t> input, Random& random) {
  const auto anyField = [&] {
    uint8_t* place = placeToChange(input, sizeof(uint32_t), random);
    return random.oneIn(2) ? place : place - (place - input.data()) % sizeof(uint32_t);
  };
  uint8_t* field = anyField();
  auto value = static_cast<uint32_t>(uint64_t{1} << random.between(0, 32));
  if (!random.oneIn(3)) std::memcpy(&value, random.oneIn(2) ? field : anyField(), sizeof value);
  if (!random.oneIn(3)) value += random.between(0, 8) - 4;
  std::memcpy(field, &value, sizeof value);
}

size_t gInputsThatRan = 0;

}  // namespace

Harness::Harness() : mGuarded(bufferWith(Bytes(kGuardSize + kWindowSize + kGuardSize, kGuardByte))) {
  // A binary may ask for a launch of any size.
  constexpr int kWorkGroupsAllowed = 32;
  zvec_host::registerKernel(kProbe, [calls = std::make_shared<std::atomic<int>>()](KernelCall& call) {
    if (++*calls > kWorkGroupsAllowed) throw std::runtime_error("enough work-groups");
    if (call.groupId == zvec_host::WorkId{}) probe(call);
  });
  // This gives it its device memory before an input can use that up.
  read(mGuarded);
}

Harness::~Harness() {
  Bytes guards = read(mGuarded);
  guards.erase(guards.begin() + kGuardSize, guards.begin() + kGuardSize + mLargestWindow);
  EXPECT_EQ(guards, Bytes(guards.size(), kGuardByte)) << "a run wrote outside its arguments";
}

Buffer Harness::guardedWindow(size_t size) {
  mLargestWindow = std::max(mLargestWindow, size);
  return makeSubBuffer(mGuarded, kGuardSize, size);
}

// A compiler binary does not tell what its parameters are, so each is offered one thing after another.
void Harness::setKernelArguments(cl_kernel kernel) {
  constexpr size_t kValueSizes[] = {4, 0, 1, 2, 3, 6, 12, 16, 24, 32, 64, 128, kLargestValue};
  constexpr cl_uint kOutsideId = 40;
  const auto count = query<cl_uint>(clGetKernelInfo, kernel, CL_KERNEL_NUM_ARGS);
  for (cl_uint i = 0; i < count; ++i) {
    const auto takes = [&](const auto& value) { return setArg(kernel, i, value) == CL_SUCCESS; };
    const auto takesValue = [&](size_t size) { return clSetKernelArg(kernel, i, size, kValue.data()) == CL_SUCCESS; };
    if (takes(buffer(kWindowSize, kBatchArgument)) || takes(buffer(kWindowSize, kInL1))) continue;
    if (takes(makeSemaphore(mContext, kOutsideId + i))) continue;
    if (std::none_of(std::begin(kValueSizes), std::end(kValueSizes), takesValue) && !takes(LocalMemory{100})) return;
  }
}

bool Harness::launch(cl_kernel kernel, const std::array<size_t, 3>& localSize) {
  const std::array globalSize{2 * localSize[0], localSize[1], localSize[2]};
  setKernelArguments(kernel);
  clEnqueueNDRangeKernel(mQueue, kernel, 3, nullptr, globalSize.data(), localSize.data(), 0, nullptr, nullptr);
  clFinish(mQueue);

  // Twice, so that the second launch is planned around the first.
  const Batch batch = makeBatch(mContext);
  for (int i = 0; i < 2; ++i) {
    setKernelArguments(kernel);
    clBatchNDRangeKernelQBX(batch, kernel, 3, nullptr, globalSize.data(), localSize.data(), 0, nullptr, nullptr,
                            nullptr);
  }
  if (clFinalizeBatchQBX(batch) != CL_SUCCESS) return false;
  const bool ran = runBatch(mQueue, batch) == CL_SUCCESS;
  replay(batch);
  return ran;
}

void Harness::setBatchArguments(cl_batch_qbx batch, cl_mem buffer) {
  if (query<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_NUM_ARGS_QBX) == 0) return;
  queryArray<char>(clGetBatchInfoQBX, batch, CL_BATCH_ARG_NAMES_QBX);
  const auto ids = queryArray<cl_uint>(clGetBatchInfoQBX, batch, CL_BATCH_ARG_IDS_QBX);
  const auto kinds = queryArray<cl_batch_arg_kind_qbx>(clGetBatchInfoQBX, batch, CL_BATCH_ARG_KINDS_QBX);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (kinds.at(i) == CL_BATCH_ARG_BUFFER_QBX) {
      clSetBatchArgQBX(batch, ids[i], sizeof buffer, &buffer);
    } else {
      clSetBatchArgQBX(batch, ids[i], kValue.size(), kValue.data());
    }
  }
}

void Harness::replay(cl_batch_qbx batch, size_t bufferSize) {
  size_t binarySize = 0;
  const bool saved = clGetBatchInfoQBX(batch, CL_BATCH_BINARY_QBX, 0, nullptr, &binarySize) == CL_SUCCESS;
  const Batch loaded = saved ? loadBatch(mContext, binaryOf(batch)) : Batch();

  const Buffer window = bufferSize != 0 ? guardedWindow(bufferSize) : Buffer();
  for (const cl_batch_qbx each : {batch, loaded.get()}) {
    if (each == nullptr) continue;
    setBatchArguments(each, window);
    runBatch(mQueue, each);
  }
}

}  // namespace zvec_test

// Less memory in quarantine means far fewer page faults. It still outlasts what one input frees.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1";
}

// Besides libFuzzer's own options there is --seeds=FOLDER, which writes the seeds there first.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zvec_test;
  constexpr std::string_view kSeedsOption = "--seeds=";
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<AbortOnFailure>().release());
  // Each input has a context of its own, and clearing two large pools for it would take much of the time.
  for (const cl_ring_buf_type_qbx pool : {CL_RING_BUF_CONST_POOL_QBX, CL_RING_BUF_ARG_TABLE_QBX}) {
    EXPECT_CL(clSetRingBufferSizeQBX(theDevice(), pool, 2048));
  }
  for (const std::string_view argument : std::span(*argv, *argc)) {
    if (argument.starts_with(kSeedsOption)) writeSeeds(argument.substr(kSeedsOption.size()));
  }
  std::atexit([] { std::printf("stat::inputs_that_ran: %zu\n", gInputsThatRan); });
  return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Moving bytes spoils every offset and count behind them, and few such inputs get past the reader. So most changes are
// made in place.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  constexpr size_t kPieceSize = 4;
  zvec_test::Random random(seed);
  if (size < kPieceSize || random.oneIn(5)) return LLVMFuzzerMutate(data, size, maxSize);
  if (random.oneIn(2)) {
    zvec_test::changeField({data, size}, random);
  } else {
    LLVMFuzzerMutate(zvec_test::placeToChange({data, size}, kPieceSize, random), kPieceSize, kPieceSize);
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvec_test;
  const zvec_host::LogCapture quiet;
  gInputsThatRan += Harness().attempt({data, data + size});
  return 0;
}
