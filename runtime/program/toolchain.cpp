#include "program/toolchain.h"

#include <cstdio>

#include "core/api_object.h"
#include "core/file_layer.h"
#include "core/globals.h"
#include "zvec_ci/compiler.h"
#include "zvec_common/scope_exit.h"
#include "zvec_sys/config.h"

namespace {

constexpr ExeInfoFlag kSupportedExeFlags = 0x687;
constexpr rt_uint kOsgEntries = 15;
constexpr rt_uint kArgTableGranule = 128;
// With its count word and rounded up, the table still has a 32-bit size.
constexpr rt_size kMaxRegisterArgumentSize = UINT32_MAX - kArgTableGranule - Argument::kWordSize;

// Follows the code in instruction memory, where the device checks it.
struct [[gnu::packed]] CodeTrailer {
  char magic[4] = {'p', 'r', 'o', 't'};
  rt_uchar usesEdma = 0;
  rt_uchar reserved[31] = {};
  rt_uint64 checksum = 0;  // of the code and all of the above
};
static_assert(sizeof(CodeTrailer) == 44);

// `count` bits of a type descriptor from `from` on are the flags from `to` on.
struct BitRun {
  rt_uint from;
  rt_uint count;
  rt_uint to;
};
constexpr BitRun kDescriptorRuns[] = {{0, 12, 0},  {15, 1, 12}, {16, 1, 13}, {17, 1, 13}, {18, 1, 13},
                                      {19, 1, 13}, {20, 1, 13}, {21, 1, 13}, {22, 9, 20}, {32, 6, 29}};
constexpr rt_uint64 kSemaphoreDescriptor = rt_uint64{1} << 39;

ArgTypeFlagCI flagsOfDescriptor(rt_uint64 descriptor) {
  if ((descriptor & kSemaphoreDescriptor) != 0) return ArgTypeFlagCI::of({ArgBitCI::kSemaphore});
  ArgTypeFlagCI flags;
  for (const auto& [from, count, to] : kDescriptorRuns) {
    flags.bits |= ((descriptor >> from) & ((rt_uint64{1} << count) - 1)) << to;
  }
  return flags;
}

KernelInfoCI::ArgumentInfo getArgInfo(const FuncOutInfo& function, rt_uint index) {
  ArgOutInfo argument{};
  ciGetArgOutInfo(&argument, function.arguments, index);
  return {flagsOfDescriptor(argument.typeDescriptor), ciGetTySize(argument.typeDescriptor)};
}

rt_int getAndCheckExeInfoFlag(const rt_uchar* binary, rt_size size, ExeInfoFlag& flags) {
  constexpr auto kSignature =
      "rt_int (anonymous namespace)::getAndCheckExeInfoFlag(const rt_uchar *, rt_size, ExeInfoFlag &)";
  using Printable = unsigned long long;
  flags = _ciGetExeInfo(binary, size);
  if ((flags & ~kSupportedExeFlags) != 0) {
    return refuse(CL_INVALID_BINARY,
                  "%s: the kernel exeInfoFlag(0x%llx) is invalid for the platform supportedExeFlagBit(0x%llx) \n",
                  kSignature, Printable{flags}, Printable{kSupportedExeFlags});
  }
  RT_INFO("the kernel has exe flag(%llx) \n",
          Printable{(flags & kExeUsesEdma) != 0} | Printable{(flags & kExeUsesOsg) != 0} << 1);
  return CL_SUCCESS;
}

// Reads the parameters, reporting each that is not valid, and sizes the argument table for them.
rt_int setFuncOutInfo(const CompileOut* compileOut, KernelImage& image, KernelInfoCI::Declaration& declaration) {
  constexpr auto kSignature = "rt_int KernelInfoCI::setFuncOutInfo(FuncOutInfo *, rt_uint &)";
  CompileOutInfo compiled{};
  FuncOutInfo function{};
  ciGetCompileOutInfo(&compiled, compileOut);
  ciGetFuncOutInfo(&function, compiled.functions, 0);

  rt_int err = CL_SUCCESS;
  Checked registerSize;
  for (rt_uint i = 0; i < function.argCount; ++i) {
    const KernelInfoCI::ArgumentInfo argument = getArgInfo(function, i);
    const Checked grown = registerSize + Checked(argument.size).alignedUp(Argument::kWordSize);
    if (argument.isValid() && grown.fitsIn(kMaxRegisterArgumentSize)) {
      registerSize = grown;
      declaration.arguments.push_back(argument);
    } else {
      err = refuse(CL_LINK_PROGRAM_FAILURE, "%s: the kernel has invalid argument \n", kSignature);
    }
  }
  image.registerArgumentSize = static_cast<rt_uint>(registerSize.value());
  image.argBufSize = static_cast<rt_uint>(alignUp(Argument::kWordSize + registerSize.value(), kArgTableGranule));
  return err;
}

std::vector<rt_uchar> copyOf(ZVECELFRawData raw) { return {raw.data, raw.data + raw.size}; }

std::vector<rt_uchar> withTrailer(ZVECELFRawData code, bool usesEdma) {
  const CodeTrailer trailer{.usesEdma = usesEdma};
  std::vector<rt_uchar> memory = copyOf(code);
  memory.resize(code.size + sizeof trailer);
  rtMemCpy(memory.data(), code.size, &trailer, sizeof trailer);

  const rt_size covered = code.size + offsetof(CodeTrailer, checksum);
  const rtHash checksum = rtHash::of({memory.data(), covered});
  rtMemCpy(memory.data(), covered, &checksum.value, sizeof checksum.value);
  RT_INFO("[Instr] eDMA_en = %u; Cal. Checksum is 0x%lx\n", trailer.usesEdma, checksum.value);
  return memory;
}

rt_uint chooseStackSize(const LinkOutInfo& linked) {
  const bool overridden = zvecReadConfigU32(ConfigKey::kOverrideStackSize) == 1;
  const rt_uint configured = overridden ? zvecReadConfigU32(ConfigKey::kStackSize) : 0;
  return configured != 0 ? configured : linked.rvStackSize;
}

std::shared_ptr<KernelInfoCI> readKernel(const char* signature, const std::shared_ptr<rtContext>& context,
                                         const LinkOut* linkOut, ExeInfoFlag flags, rt_int& err) {
  LinkOutInfo linked{};
  ciGetLinkOutInfo(&linked, linkOut);
  const CompileOut* const compileOut = ciGetBinaryCompileOut(linkOut);
  if (compileOut == nullptr) return failCreation(err, refuse(CL_INVALID_BINARY, "%s: ci's lo == NULL\n", signature));

  KernelImage image;
  KernelInfoCI::Declaration declaration{.usesEdma = (flags & kExeUsesEdma) != 0};
  if (const rt_int code = setFuncOutInfo(compileOut, image, declaration)) return failCreation(err, code);

  image.code = withTrailer(ciGetLinkOutInstrBuf(linkOut), declaration.usesEdma);
  image.constPool = copyOf(ciGetLinkOutConstPool(linkOut));
  if (linked.localMemorySize != 0) declaration.localSection = copyOf(ciGetLinkOutLocal(linkOut));
  image.elf = copyOf({ciGetLinkOutELFBin(linkOut), ciGetLinkOutELFSize(linkOut)});
  image.localMemorySize = linked.localMemorySize;
  image.privateMemorySize = linked.privateMemorySize;
  image.rvStackSize = chooseStackSize(linked);
  image.osgMaxCount = (flags & kExeUsesOsg) != 0 ? kOsgEntries : 0;
  return std::make_shared<KernelInfoCI>(context, std::move(image), std::move(declaration));
}

void printShaderCodeAsmWithKnlID(rt_uint kernelId, const rt_char* name, const LinkOut* linkOut) {
  constexpr auto kSignature =
      "void (anonymous namespace)::printShaderCodeAsmWithKnlID(const rt_uint, const rt_char *, LinkOut *)";
  constexpr rt_size kMaxPath = 512;
  char path[kMaxPath];
  const std::string folder = zvecReadConfigString(ConfigKey::kDumpFolder);
  const int length = std::snprintf(path, sizeof path, "%s/ciSrc_knlId_%u.s", folder.c_str(), kernelId);
  if (length < 0 || static_cast<rt_size>(length) >= sizeof path) {
    RT_ERROR("%s: snprintf fail \n", kSignature);
    return;
  }
  std::unique_ptr<rtFILE> file = rtFOpenInit({path, "w+b"});
  if (!file) {
    RT_ERROR("%s: fopen failed! \n File Path : %s\n", kSignature, path);
    return;
  }
  LinkOutInfo linked{};
  ciGetLinkOutInfo(&linked, linkOut);
  rtFPrintf(*file, "Kernel name: %s\n", name);
  rtFPrintf(*file, "Instruction buffer size: %d\n", linked.instrBufSize);
  rtFClose(std::move(file));
}

}  // namespace

const RtCLToolchainDevice& RtCLToolchainDevice::instance() {
  return static_cast<const RtCLToolchainDevice&>(*pCLGbl->opDevices.at(ERtDeviceType::kClToolchain));
}

const RtCIToolchainDevice& RtCIToolchainDevice::instance() {
  return static_cast<const RtCIToolchainDevice&>(*pCLGbl->opDevices.at(ERtDeviceType::kCiToolchain));
}

std::shared_ptr<RtCIToolchainDevice> RtCIToolchainDevice::create() {
  RT_INFO("Add real CIToolchain\n");
  return std::make_shared<RtCIToolchainDevice>();
}

std::shared_ptr<KernelInfoCI> RtCIToolchainDevice::createKernelInfoWithBinary(const std::shared_ptr<rtContext>& context,
                                                                              const rt_uchar* binary, rt_size size,
                                                                              rt_uint kernelId, const rt_char* name,
                                                                              rt_int& err) const {
  constexpr auto kSignature =
      "virtual std::shared_ptr<KernelInfoCI> RtCIToolchainDeviceImpl::createKernelInfoWithBinary("
      "const std::shared_ptr<rtContext> &, const rt_uchar *, rt_size, const rt_uint, const rt_char *, rt_int &)";
  LinkOut* linkOut = nullptr;
  const zvec_common::ScopeExit freeing([&] {
    if (linkOut != nullptr) ciFreeLinkOut(&linkOut);
  });

  ExeInfoFlag flags = 0;
  err = getAndCheckExeInfoFlag(binary, size, flags);
  if (err == CL_SUCCESS && (_ciCreateKernelWithBinary(binary, size, &linkOut) != kCiSuccess || linkOut == nullptr)) {
    err = CL_INVALID_BINARY;
  }
  auto info = err == CL_SUCCESS ? readKernel(kSignature, context, linkOut, flags, err) : nullptr;
  if (!info) {
    RT_ERROR("%s: build error !!!", kSignature);
  } else if (zvecReadConfigU32(ConfigKey::kPrintKernelAssembly) != 0) {
    printShaderCodeAsmWithKnlID(kernelId, name, linkOut);
  }
  return info;
}
