// An input is a compiler binary without the hash at its end.
#include "fuzz/harness.h"
#include "zvec_util/hash.h"

namespace zvec_test {

using Hash = std::array<uint8_t, sizeof(uint64_t)>;

std::vector<Bytes> Harness::seeds() {
  using namespace zvec_host;
  const KernelDescription kernels[] = {
      {.name = kProbe, .parameters = {global("out"), value<int32_t>("n")}},
      {.name = kProbe,
       .parameters = {value<int8_t>("a"), value<uint16_t>("b"), value<int64_t>("c"), value<float>("d"), semaphore("e")},
       .constants = Bytes(24, 1),
       .elf = Bytes(8, 2),
       .localMemorySize = 64,
       .privateMemorySize = 16,
       .stackSize = 128,
       .usesEdma = true,
       .usesOsg = true,
       .localData = Bytes(12, 3)},
  };
  std::vector<Bytes> seeds;
  for (const KernelDescription& kernel : kernels) {
    Bytes& binary = seeds.emplace_back(writeCompilerBinary(kernel));
    binary.resize(binary.size() - sizeof(Hash));
  }
  return seeds;
}

bool Harness::attempt(Bytes input) {
  const auto hash =
      std::bit_cast<Hash>(zvec_util::v3::genHash::genHash(reinterpret_cast<const char*>(input.data()), input.size()));
  input.insert(input.end(), hash.begin(), hash.end());
  input.shrink_to_fit();  // so that a read past the end is seen

  cl_int err = CL_SUCCESS;
  const Kernel kernel(ciCreateKernelWithBinaryQBX(mContext, mDevice, kProbe, input.data(), input.size(), &err));
  if (kernel != nullptr) return launch(kernel);
  EXPECT_THAT(err, testing::AnyOf(CL_INVALID_BINARY, CL_LINK_PROGRAM_FAILURE));
  return false;
}

}  // namespace zvec_test
