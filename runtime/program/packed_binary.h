// The one form in which programs enter and leave the library. These functions keep no state and take no lock.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "program/kernel_info.h"

// The output of the kernel-language compiler before linking. The library only carries it.
struct IntermediateRepresentationInfo {
  std::vector<rt_uchar> bytes;
  rt_uint format;
  rt_uint kind;
};

// The part of a program that a binary holds.
struct ProgramContents {
  std::string options;
  std::vector<IntermediateRepresentationInfo> intermediateCode;
  std::vector<std::shared_ptr<KernelInfoCL>> kernels;
};

// The thin form leaves out the options, the intermediate code and the ELF images.
enum class BinaryForm : bool { kFull, kThin };

// Whether the version, the size and the hash are right. That shows an accident, not an attack: anyone can make a hash.
bool verifyBinary(rt_size length, const rt_uchar* data);

// Reads a verified binary, without the kernels and intermediate code that this library is too old or too new for.
// CL_INVALID_BINARY when that leaves nothing or the binary is malformed; `contents` is then of no use.
rt_int unpackBinary(std::span<const rt_uchar> binary, const std::shared_ptr<rtContext>& context,
                    ProgramContents& contents);

// Throws CL_OUT_OF_RESOURCES for contents that the format's 32-bit offsets cannot reach.
rt_size getPackedBinarySize(const ProgramContents& contents, BinaryForm form);
// Writes that many bytes.
void packBinary(const ProgramContents& contents, BinaryForm form, rt_uchar* buffer);
