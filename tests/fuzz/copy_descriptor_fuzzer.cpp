// An input is a CopyRequest. A run that succeeds may change the bytes of its destination views; nothing else may change
// any byte.
#include <cstring>

#include "fuzz/copy_samples.h"
#include "fuzz/harness.h"
#include "zvec_common/checked.h"

namespace zvec_test {
namespace {

using zvec_common::Checked;

// kLowPart and kHighPart are overlapping sub-buffers of kDestination.
constexpr size_t kPartSize = 1024;
constexpr size_t kLowOrigin = 256;
constexpr size_t kHighOrigin = 768;

size_t dimensionsOf(const CopyRequest& request) {
  switch (request.command) {
    case CL_COMMAND_COPY_BUFFER:
    case CL_COMMAND_FILL_BUFFER: return 1;
    case CL_COMMAND_COPY_BUFFER_RECT: return 3;
    case CL_COMMAND_COPY_BUFFER_4D_QBX:
    case CL_COMMAND_FILL_BUFFER_4D_QBX: return 4;
    default: return request.dimensions <= 4 ? size_t{request.dimensions} : 3;
  }
}

bool viewHolds(const ViewRequest& view, size_t dimensions, size_t offset) {
  std::array<size_t, 4> step{1};
  Checked start = 0;
  for (size_t d = 0; d < dimensions; ++d) {
    if (d > 0)
      step[d] = std::max<size_t>(view.pitch[d - 1], (Checked(step[d - 1]) * size_t{view.region[d - 1]}).value());
    if (view.region[d] == 0) return false;
    start += Checked(step[d]) * size_t{view.origin[d]};
  }
  if (!start.fitsIn(offset)) return false;
  offset -= start.value();
  for (size_t d = dimensions; d-- > 0; offset %= step[d]) {
    if (offset / step[d] >= view.region[d]) return false;
  }
  return offset == 0;
}

bool mayWrite(const CopyRequest& request, SampleBuffer buffer, size_t offset) {
  return std::any_of(request.dst.begin(), request.dst.end(), [&](const ViewRequest& view) {
    const size_t named = view.buffer % (kBogus + 1);
    if (named == buffer) return viewHolds(view, dimensionsOf(request), offset);
    if (buffer != kDestination || (named != kLowPart && named != kHighPart)) return false;
    const size_t inPart = offset - (named == kLowPart ? kLowOrigin : kHighOrigin);
    return inPart < kPartSize && viewHolds(view, dimensionsOf(request), inPart);
  });
}

Bytes bytesOf(const CopyRequest& request) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&request);
  return {bytes, bytes + sizeof request};
}

}  // namespace

std::vector<Bytes> Harness::seeds() {
  std::vector<Bytes> seeds;
  for (CopyRequest sample : copySamples()) {
    seeds.push_back(bytesOf(sample));
    if (sample.command > CL_COMMAND_FILL_BUFFER_4D_QBX || sample.engine != CL_DMA_EDMA) continue;
    // Copies and fills also on the CPU, between two parts of one buffer, and within one buffer.
    sample.dst[0].origin[0] = 140;
    for (const auto& [src, dst] : {std::pair{kSource, kHostBacked}, {kLowPart, kLowPart}, {kHighPart, kLowPart}}) {
      sample.src[0].buffer = src;
      sample.dst[0].buffer = dst;
      seeds.push_back(bytesOf(sample));
    }
  }
  CopyRequest userDefined{.command = CL_COMMAND_COPY_BUFFER_USERDEF_QBX, .details{7, 4, 3}};
  userDefined.src.fill({kSource, {8, 4, 1, 1}});
  userDefined.dst.fill({kDestination, {8, 4, 1, 1}});
  seeds.push_back(bytesOf(userDefined));
  return seeds;
}

bool Harness::attempt(Bytes input) {
  CopyRequest request;
  input.resize(sizeof request);
  std::memcpy(&request, input.data(), sizeof request);

  static const Bytes kInitial = Random(1).bytes(kSampleBufferSize);
  Bytes hostBytes = kInitial;
  const Buffer source = bufferWith(kInitial, kBatchArgument), destination = bufferWith(kInitial, kBatchArgument);
  const Buffer l1 = buffer(kSampleBufferSize, kInL1), tcm = buffer(kSampleBufferSize, kInTcm);
  const Buffer hostBacked =
      makeBuffer(mContext, hostBytes.size(), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, hostBytes.data());
  const Buffer low = makeSubBuffer(destination, kLowOrigin, kPartSize);
  const Buffer high = makeSubBuffer(destination, kHighOrigin, kPartSize);
  const Buffer l1Part = makeSubBuffer(l1, kLowOrigin, kPartSize), tcmPart = makeSubBuffer(tcm, kLowOrigin, kPartSize);
  const Buffer binaryTcm = buffer(kSampleBufferSize, CL_MEM_READ_WRITE | CL_MEM_BATCH_BINARY_USE_TCM_QBX);
  const Buffer highAddress = bufferWith(kInitial, CL_MEM_READ_WRITE | CL_MEM_HIGH_ADDR_QBX);
  const cl_mem buffers[] = {source,  destination, l1,          tcm,     hostBacked,     low, high, l1Part,
                            tcmPart, binaryTcm,   highAddress, nullptr, bogus<cl_mem>()};

  const Batch batch = makeBatch(mContext);
  clSetBatchPropertyQBX(batch, CL_BATCH_SUBCMD_TYPE_QBX, request.subcommandType);
  const bool finalized = record(batch, request, buffers) == CL_SUCCESS && clFinalizeBatchQBX(batch) == CL_SUCCESS;
  const bool ran = finalized && runBatch(mQueue, batch) == CL_SUCCESS;

  for (const SampleBuffer each : {kSource, kDestination, kHostBacked, kHighAddress}) {
    const Bytes after = read(buffers[each]);
    if (after == kInitial) continue;
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] == kInitial[i] || (ran && mayWrite(request, each, i))) continue;
      ADD_FAILURE() << "byte " << i << " of buffer " << +each << " was changed";
    }
  }
  if (finalized) replay(batch, std::min<size_t>(request.replacementSize, kWindowSize));
  // The host engine refuses every user-defined copy, so the finalised batch is as far as one can get.
  return request.command == CL_COMMAND_COPY_BUFFER_USERDEF_QBX ? finalized : ran;
}

}  // namespace zvec_test
