// What a launch finds in the copies of a kernel's arguments.
#include <map>

#include "declarations.h"
#include "memory/buffer_base.h"
#include "program/kernel.h"
#include "support/buffers.h"

namespace zvec_test {
namespace {

using Kind = Argument::ArgumentType;
using testing::ElementsAre;

Bytes bytesOf(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class ArgumentTest : public ContextTest {
 protected:
  Kernel kernelWith(const Parameter& parameter, Toolchain toolchain = Toolchain::kKernelLanguage) {
    return makeKernel(mContext, {.name = "k", .parameters = {parameter}}, toolchain);
  }

  static ArgumentList copiesOf(cl_kernel kernel) {
    ArgumentList copies;
    EXPECT_CL(rtKernel::get(kernel)->getArgList(copies));
    return copies;
  }
};

TEST_F(ArgumentTest, KernelLanguageValuesAreSpreadOverLanes) {
  const struct {
    Parameter parameter;
    rt_uint laneCount, userElementSize, elementSize;
    Bytes lanes;
  } cases[] = {
      {value<int8_t>("char4", 4), 4, 1, 2, {1, 0, 2, 0, 3, 0, 4, 0}},
      {value<int8_t>("char3", 3), 3, 1, 2, {1, 0, 2, 0, 3, 0}},
      {value<int16_t>("short"), 1, 2, 2, {1, 2}},
      {value<float>("float2", 2), 2, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {value<int64_t>("long"), 2, 4, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {declared({22, 3, 32}), 2, 2, 2, {1, 2, 3, 4}},  // char4 in pairs
      {declared({20, 4, 32}), 1, 4, 4, {1, 2, 3, 4}},  // short2 as a pair
      {declared({8, 20}), 2, 2, 2, {1, 2, 3, 4}},      // half2
      {declared({5, 4}, 8), 1, 4, 4, {1, 2, 3, 4}},    // int comes before short
  };
  const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& row : cases) {
    SCOPED_TRACE(describe(row.parameter));
    const Kernel kernel = kernelWith(row.parameter);
    ASSERT_CL(clSetKernelArg(kernel, 0, row.parameter.size, input.data()));
    const ArgumentList copies = copiesOf(kernel);
    ASSERT_EQ(copies[0]->kind(), Kind::kValueCL);
    const auto& argument = copies[0]->as<ArgumentValue>();
    EXPECT_EQ(argument.laneCount(), row.laneCount);
    EXPECT_EQ(argument.getUserElementSize(), row.userElementSize);
    EXPECT_EQ(argument.elementSize(), row.elementSize);
    EXPECT_EQ(argument.alignment(), row.elementSize);
    EXPECT_EQ(bytesOf(argument.getValue()), row.lanes);
    EXPECT_EQ(argument.lane(row.laneCount - 1).back(), row.laneCount * row.userElementSize);
  }
}

TEST_F(ArgumentTest, CompilerBinaryValuesAreWidenedToWords) {
  const struct {
    Parameter parameter;
    Bytes input, lane;
  } cases[] = {
      {value<int8_t>("char"), {0x80}, {0x80, 0xff, 0xff, 0xff}},
      {value<int8_t>("char"), {0x7f}, {0x7f, 0, 0, 0}},
      {value<uint8_t>("uchar"), {0xff}, {0xff, 0, 0, 0}},
      {declared({11, 2}, 1), {0xff}, {0xff, 0, 0, 0}},                    // bool
      {declared({11, 2, 3}, 1), {0xff}, {0xff, 0xff, 0xff, 0xff}},        // char comes before bool
      {declared({11, 4, 3}, 2), {0x80, 0x01}, {0x80, 0xff, 0xff, 0xff}},  // and before short
      {value<int16_t>("short"), {0x01, 0x80}, {0x01, 0x80, 0xff, 0xff}},
      {value<int16_t>("short"), {0x80, 0x01}, {0x80, 0x01, 0, 0}},
      {value<uint16_t>("ushort"), {0x01, 0x80}, {0x01, 0x80, 0, 0}},
      {value<float>("float"), {1, 2, 3, 0x84}, {1, 2, 3, 0x84}},
      {value<int64_t>("long"), {1, 2, 3, 4, 5, 6, 7, 0x88}, {1, 2, 3, 4, 5, 6, 7, 0x88}},
      {declared({11, 5}, 6), {1, 2, 3, 0x84, 5, 6}, {1, 2, 3, 0x84, 0, 0, 0, 0}},
      {declared({11, 6, 7}, 8), {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 0, 0, 0, 0}},  // float comes before long
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(describe(row.parameter));
    const Kernel kernel = kernelWith(row.parameter, Toolchain::kCompilerBinary);
    ASSERT_CL(clSetKernelArg(kernel, 0, row.input.size(), row.input.data()));
    const ArgumentList copies = copiesOf(kernel);
    EXPECT_EQ(copies[0]->name(), "arg0");
    EXPECT_EQ(copies[0]->alignment(), 0u);
    const auto& argument = copies[0]->as<ArgumentValueCI>();
    EXPECT_EQ(bytesOf(argument.lane(0)), row.lane);
    // A batch widens later values by this.
    const bool wasSignExtended = row.lane.back() == 0xff;
    EXPECT_TRUE(argument.isSigned() || !wasSignExtended);
  }
}

TEST_F(ArgumentTest, DescriptorBitsMapToFlagsOneByOne) {
  const std::map<int, std::optional<int>> flagOfBit = {{1, 1},   {9, 9},   {12, {}}, {14, {}}, {15, 12},
                                                       {16, 13}, {21, 13}, {22, 20}, {27, 25}, {30, 28},
                                                       {31, {}}, {32, 29}, {37, 34}, {38, {}}};
  for (const auto& row : flagOfBit) {
    const Kernel kernel = kernelWith(declared({11, 5, row.first}), Toolchain::kCompilerBinary);
    setArgs(kernel, 0);
    EXPECT_EQ(copiesOf(kernel)[0]->as<ArgumentValueCI>().flags().bits, bits({11, 5, row.second.value_or(5)}))
        << "bit " << row.first;
  }
}

TEST_F(ArgumentTest, TheFirstMatchingFlagDecidesTheKind) {
  const std::pair<Parameter, Kind> cases[] = {
      {declared({25, 26, 27, 28}), Kind::kGlobalMemory}, {declared({26, 27, 28}), Kind::kFastGlobalMemory},
      {declared({26, 27}), Kind::kConstMemory},          {declared({26, 37}), Kind::kLocalMemory},
      {declared({9, 10, 11, 38}), Kind::kLongAddr},      {declared({9, 10, 11}), Kind::kStruct},
      {declared({37, 9, 38}), Kind::kSemaphore},
  };
  for (const auto& [parameter, kind] : cases) {
    ArgumentList arguments;
    ASSERT_CL(rtKernel::get(kernelWith(parameter))->info().genArgumentList(arguments));
    EXPECT_EQ(arguments[0]->kind(), kind) << describe(parameter);
  }
}

TEST_F(ArgumentTest, ALaunchNeedsAllButLocalMemorySet) {
  const Kernel kernel = makeKernel(mContext, {.name = "k", .parameters = {local("tile"), global("out")}});
  ArgumentList copies;
  EXPECT_EQ(clSetKernelArg(kernel, 1, 4, nullptr), CL_INVALID_ARG_SIZE);
  EXPECT_EQ(rtKernel::get(kernel)->getArgList(copies), CL_INVALID_KERNEL_ARGS);
  EXPECT_TRUE(copies.empty());

  ASSERT_CL(clSetKernelArg(kernel, 1, sizeof(cl_mem), nullptr));
  copies = copiesOf(kernel);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]->as<ArgumentLocalMemory>().localSize(), 0u);
  EXPECT_EQ(copies[1]->as<ArgumentBuffer>().buffer(), nullptr);
}

TEST_F(ArgumentTest, CopiesKeepTheirValuesAndRefusalsChangeNothing) {
  using Triple = std::array<uint8_t, 3>;
  const Kernel kernel = makeKernel(
      mContext,
      {.name = "k", .parameters = {global("out"), structure<Triple>("s"), value<int16_t>("n"), local("tile")}});
  Buffer buffer = makeBuffer(mContext, 48);
  setArgs(kernel, buffer, Triple{1, 2, 3}, int16_t{0x0504}, LocalMemory{64});
  buffer.reset();
  EXPECT_EQ(setArg(kernel, 0, makeBuffer(mContext, 8, CL_MEM_HIGH_ADDR_QBX)), CL_INVALID_ARG_VALUE);
  EXPECT_EQ(setArg(kernel, 1, 9), CL_INVALID_ARG_SIZE);
  EXPECT_EQ(setArg(kernel, 2, 9), CL_INVALID_ARG_SIZE);
  EXPECT_EQ(setArg(kernel, 3, LocalMemory{0x100000020}), CL_INVALID_ARG_SIZE);
  const ArgumentList first = copiesOf(kernel);

  // A null structure or value counts as zeros.
  setArgs(kernel, cl_mem{});
  ASSERT_CL(clSetKernelArg(kernel, 1, sizeof(Triple), nullptr));
  ASSERT_CL(clSetKernelArg(kernel, 2, sizeof(int16_t), nullptr));
  const ArgumentList second = copiesOf(kernel);

  EXPECT_EQ(first[0]->as<ArgumentBuffer>().buffer()->size(), 48u);
  EXPECT_THAT(bytesOf(first[1]->as<ArgumentStruct>().bytes()), ElementsAre(1, 2, 3));
  EXPECT_EQ(first[1]->as<ArgumentStruct>().privateOffset(), -4);
  EXPECT_THAT(bytesOf(first[2]->as<ArgumentValue>().getValue()), ElementsAre(4, 5));
  EXPECT_EQ(first[3]->as<ArgumentLocalMemory>().localSize(), 64u);
  EXPECT_EQ(second[0]->as<ArgumentBuffer>().buffer(), nullptr);
  EXPECT_THAT(bytesOf(second[1]->as<ArgumentStruct>().bytes()), ElementsAre(0, 0, 0));
  EXPECT_THAT(bytesOf(second[2]->as<ArgumentValue>().getValue()), ElementsAre(0, 0));
}

}  // namespace
}  // namespace zvec_test
