/*
 * Tests reading and writing the packed program binary in its full and its thin form. Binaries come
 * from the test writers or are laid out by hand, then get patched, cut or sealed again, loaded as
 * a program, and written back for comparison with the expected bytes. Apart from a few deliberate
 * cases, the size and the hash are made right after a change, so that loading gets past them to
 * the check that is meant. A header comes first, then one fixed record for each kernel, then a
 * data area that the records point into by offset.
 */
#include "binaries.h"
#include "declarations.h"

namespace zvec_test {
namespace {

using zvec_host::LogCapture;
using zvec_host::ProgramDescription;

// With one kernel the data area starts at 128 + 400 = 528, with two at 928.
constexpr size_t kFirstRecord = 128;
constexpr size_t kRecordSize = 400;

// Has something in every part of the format.
ProgramDescription richProgram() {
  // The second kernel and the empty entry in the middle of the intermediate code are there to show
  // that parts without content keep their place among the others.
  return {.kernels = {{.name = "first",
                       .parameters = {global("in"), structure<int[3]>("shape"), value<uint8_t>("rgb", 3),
                                      longAddress("out")},
                       .constants = {1, 2, 3, 4, 5},
                       .elf = {6, 7, 8},
                       .localMemorySize = 11,
                       .privateMemorySize = 24,
                       .stackSize = 13,
                       .usesOsg = true,
                       .otherFlags = bits({2, 4, 63}),
                       .workGroupSize = {2, 3, 4},
                       .registerBytes = 16},
                      {.name = "second", .parameters = {local("tile")}, .usesEdma = true, .otherFlags = bits({2})}},
          .options = "-O2 -g",
          .intermediateCode = {{9, 10}, {}, {11}}};
}

class PackedBinaryTest : public ContextTest {
 protected:
  cl_int codeFor(const Bytes& binary) {
    cl_int err = 1;
    const Program program = tryProgram(mContext, binary, err);
    EXPECT_EQ(program != nullptr, err == CL_SUCCESS);
    return err;
  }

  Program load(const Bytes& binary) {
    cl_int err = 1;
    Program program = tryProgram(mContext, binary, err);
    EXPECT_CL(err);
    return program;
  }

  // Either the binary is refused, or its program can be written out, read again and asked for its kernels.
  bool isRefusedOrSound(const Bytes& binary) {
    cl_int err = 1;
    const Program program = tryProgram(mContext, binary, err);
    // A refusal must be CL_INVALID_BINARY. Any other error counts as a failure of the test.
    if (err != CL_SUCCESS) return err == CL_INVALID_BINARY;
    std::array<cl_kernel, 2> kernels{};
    const Bytes written = binaryOf(program);
    // The result is ignored, as a kernel of a changed binary may well be refused. The call must
    // only survive it, and the loop releases whatever was made.
    clCreateKernelsInProgram(program, kernels.size(), kernels.data(), nullptr);
    for (const cl_kernel kernel : kernels) Kernel(kernel).reset();
    // The size limit keeps a small file from growing into a large one when records share a part.
    // After that, reading and writing once more must change nothing.
    return written.size() <= 2 * binary.size() && binaryOf(load(written)) == written;
  }

  const Bytes mRich = writeProgramBinary(richProgram());
};

TEST_F(PackedBinaryTest, IsWrittenBackByteForByteInBothForms) {
  const Program program = load(mRich);
  EXPECT_EQ(binaryOf(program), mRich);
  const Bytes thin = writeThinProgramBinary(richProgram());
  EXPECT_EQ(thinBinaryOf(program), thin);
  EXPECT_EQ(query<std::string>(clGetProgramInfo, load(thin), CL_PROGRAM_KERNEL_NAMES), "first;second");

  Bytes viaFunctions(query<size_t>(clGetProgramThinBinarySizesQBX, program));
  uint8_t* destination = viaFunctions.data();
  // The size passed is that of the array of pointers, here a single one, and not the number of
  // bytes it points to.
  ASSERT_CL(clGetProgramThinBinariesQBX(program, sizeof destination, &destination, nullptr));
  EXPECT_EQ(viaFunctions, thin);

  // No writer of ours sets the structure area's padding.
  const Bytes padded = patched(mRich, kFirstRecord + 0x8c, 4);
  // The padding must be kept as it was read, since working it out afresh would give a different
  // binary.
  EXPECT_EQ(binaryOf(load(padded)), padded);
}

TEST_F(PackedBinaryTest, TheSmallestProgramsLieAtKnownOffsets) {
  const auto byHand = [](std::string_view options) {
    // The options come first in the data area and push the name back: it lies at 528 without them
    // and at 530 after "-g".
    const auto name = static_cast<uint32_t>(528 + options.size());
    // One byte of name and 8 of code end at 537, or at 539 with "-g". Both are rounded up to 540.
    Bytes binary(540);
    poke(binary, 0x00, 0x04000011);
    poke(binary, 0x10, static_cast<uint32_t>(options.size()));
    poke(binary, 0x14, options.empty() ? 0 : 528);
    poke(binary, 0x2c, 1);
    poke(binary, kFirstRecord + 0x00, 0x04000011);
    poke(binary, kFirstRecord + 0x0c, 1);
    poke(binary, kFirstRecord + 0x10, name);
    poke(binary, kFirstRecord + 0x34, 8);
    poke(binary, kFirstRecord + 0x38, name + 1);
    // Every empty part but the ELF image has the offset where it would begin.
    for (const size_t emptyPart : {0x18, 0x1c, 0x20, 0x24, 0x28, 0x2c, 0x30, 0x58}) {
      // One byte of name and 8 of code lie before this point, hence the 9.
      poke(binary, kFirstRecord + emptyPart, name + 9);
    }
    const std::string data = std::string(options) + "k" + "12345678";
    std::copy(data.begin(), data.end(), binary.begin() + 528);
    return sealed(binary);
  };
  // Without options, the full form is the thin one.
  const Bytes thin = byHand("");
  for (const char* options : {"", "-g"}) {
    const Program program = load(byHand(options));
    EXPECT_EQ(query<std::string>(clGetProgramBuildInfo, program, mDevice, CL_PROGRAM_BUILD_OPTIONS), options);
    EXPECT_EQ(binaryOf(program), byHand(options));
    EXPECT_EQ(thinBinaryOf(program), thin);
  }
  // An empty part has no place, so its offset is not looked at.
  EXPECT_EQ(binaryOf(load(patched(thin, kFirstRecord + 0x58, UINT32_MAX))), thin);

  // The smallest of all is a header alone, whose one empty entry of intermediate code has its words in the header:
  // its size at 0x30, its format at 0x34 and its kind in the entry count.
  Bytes header(kFirstRecord);
  poke(header, 0x00, 0x04000011);
  poke(header, 0x18, 1);
  poke(header, 0x1c, 0x30);
  poke(header, 0x24, 0x34);
  poke(header, 0x28, 0x18);
  poke(header, 0x34, 14);
  // The words shared with the header are not kept: what comes back is the usual layout of such a
  // program.
  EXPECT_EQ(binaryOf(load(sealed(header))), writeProgramBinary(ProgramDescription{.intermediateCode = {{}}}));
}

TEST_F(PackedBinaryTest, TheHeaderMustHaveAKnownVersionItsSizeAndItsHash) {
  // The accepted versions are not a plain range: 0x04000611 and 0x04000911 pass, while the two
  // between them do not.
  const std::pair<uint32_t, cl_int> versions[] = {
      {0x04000111, CL_SUCCESS},        {0x04000611, CL_SUCCESS},        {0x04000911, CL_SUCCESS},
      {0x04000711, CL_INVALID_BINARY}, {0x04000811, CL_INVALID_BINARY}, {0x04000012, CL_INVALID_BINARY},
      {0x04010011, CL_INVALID_BINARY},
  };
  for (const auto& [version, code] : versions) EXPECT_EQ(codeFor(patched(mRich, 0, version)), code) << version;

  const LogCapture log;
  Bytes changed = mRich;
  // This breaks the hash and leaves the size right, so the message must be about the checksum. The
  // byte appended below makes the size wrong too, and then the size is what gets reported.
  changed.back() ^= 1;
  EXPECT_EQ(codeFor(changed), CL_INVALID_BINARY);
  EXPECT_TRUE(log.contains("The binary checkSum("));
  changed.push_back(0);
  EXPECT_EQ(codeFor(changed), CL_INVALID_BINARY);
  EXPECT_TRUE(log.contains("The binary size("));
}

TEST_F(PackedBinaryTest, KernelsAndIntermediateCodeOfAnotherAgeAreLeftOut) {
  ProgramDescription withoutFirst = richProgram();
  withoutFirst.kernels.erase(withoutFirst.kernels.begin());
  // One outdated record costs just its own kernel; the second kernel and the intermediate code are
  // written out as if the first had not been there.
  EXPECT_EQ(binaryOf(load(patched(mRich, kFirstRecord, 0x04000711))), writeProgramBinary(withoutFirst));
  EXPECT_EQ(binaryOf(load(patched(mRich, kFirstRecord + 0x04, 4))), writeProgramBinary(withoutFirst));

  ProgramDescription withoutIr = richProgram();
  withoutIr.intermediateCode.clear();
  // Each variant spoils one thing: the place of the format or kind list, or the third or first
  // entry in it. One bad entry is enough to drop all the intermediate code, including the entries
  // that were fine.
  for (const Bytes& old : {patched(mRich, 0x24, 0), patched(mRich, 0x28, 0), patched(mRich, peek(mRich, 0x24) + 8, 13),
                           patched(mRich, peek(mRich, 0x28) + 8, 2), patched(mRich, peek(mRich, 0x24), 13),
                           patched(mRich, peek(mRich, 0x28), 2)}) {
    EXPECT_EQ(binaryOf(load(old)), writeProgramBinary(withoutIr));
  }

  const Bytes lonely = zvec_host::writeProgramBinary({{{.name = "k"}}});
  // Leaving out the one kernel leaves nothing to load, so the binary as a whole is refused.
  EXPECT_EQ(codeFor(patched(lonely, kFirstRecord, 0)), CL_INVALID_BINARY);
  const Bytes withoutCode = zvec_host::writeProgramBinary({{{.name = "k", .code = Bytes()}}});
  // The version of a record without code is not looked at, and writing puts the usual one back.
  EXPECT_EQ(binaryOf(load(patched(withoutCode, kFirstRecord, 0xbad))), withoutCode);
}

TEST_F(PackedBinaryTest, ACutBinaryIsRefusedEvenWithItsSizeAndHashMadeRight) {
  const LogCapture quiet;
  // The end of the last word that is used. What follows is padding, so a cut there still loads
  // once its size and hash are right.
  const size_t lastUsed = peek(mRich, kFirstRecord + kRecordSize + 0x30) + sizeof(uint32_t);
  for (size_t length = 0; length < mRich.size(); ++length) {
    const Bytes cut(mRich.begin(), mRich.begin() + length);
    EXPECT_EQ(codeFor(cut), CL_INVALID_BINARY) << length;
    // Below 16 bytes there is no room for the fields that sealed has to fill in.
    if (length < 16) continue;
    EXPECT_EQ(codeFor(sealed(cut)), length < lastUsed ? CL_INVALID_BINARY : CL_SUCCESS) << length;
  }
}

TEST_F(PackedBinaryTest, AnyChangedFieldGivesARefusalOrASoundProgram) {
  const LogCapture quiet;
  const auto size = static_cast<uint32_t>(mRich.size());
  // The fields of the data area are not aligned.
  const auto step = [](size_t offset) { return offset < kFirstRecord + 2 * kRecordSize ? 4 : 1; };
  // Starts behind the fields that sealing rewrites, and stops where 8 bytes no longer fit.
  for (size_t offset = 16; offset + sizeof(uint64_t) <= size; offset += step(offset)) {
    for (const uint32_t word : {0u, 1u, size - 1, size, 0x20000000u, 0x80000000u, UINT32_MAX}) {
      ASSERT_TRUE(isRefusedOrSound(patched(mRich, offset, word))) << word << " at " << offset;
    }
    Bytes wrapping = mRich;
    // Sets two neighbouring fields to their largest value at once, so that an offset and a size
    // added in 32 bits would wrap around.
    poke<uint64_t>(wrapping, offset, UINT64_MAX);
    ASSERT_TRUE(isRefusedOrSound(sealed(wrapping))) << offset;
  }
}

TEST_F(PackedBinaryTest, RecordsCannotMultiplyOnePart) {
  ProgramDescription program{.kernels = std::vector(100, KernelDescription{.name = "k"})};
  program.kernels[0].codeSize = 100000;
  Bytes binary = writeProgramBinary(program);
  for (size_t record = kFirstRecord; record < kFirstRecord + 100 * kRecordSize; record += kRecordSize) {
    poke(binary, record + 0x34, 100000);
    // All 100 records name the same 100000 bytes. Each one is within the file on its own, but
    // together they describe 10000000 bytes in a file of little more than 140000, so the check has
    // to look at the sum.
    poke(binary, record + 0x38, peek(binary, kFirstRecord + 0x38));
  }
  EXPECT_EQ(codeFor(sealed(binary)), CL_INVALID_BINARY);
}

}  // namespace
}  // namespace zvec_test
