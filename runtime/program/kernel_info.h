// What is known of a compiled kernel. Every kernel object made from it shares one description.
//
// All sizes and offsets are those of the binary, which came from outside: nothing here has checked that they agree
// with one another, so whoever lays out a table with them checks its bounds.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "program/argument.h"
#include "program/type_flags.h"

class rtBufferBase;
class rtContext;

// What both toolchains say of a kernel.
struct KernelImage {
  std::vector<rt_uchar> code;  // as it goes to the device
  std::vector<rt_uchar> constPool;
  std::vector<rt_uchar> elf;
  rt_uint registerArgumentSize = 0;
  rt_uint argBufSize = 0;
  rt_uint localMemorySize = 0;
  rt_uint privateMemorySize = 0;  // per lane
  rt_uint rvStackSize = 0;
  rt_uint osgMaxCount = 0;
};

// Nothing changes after construction but the instruction buffer, which is set once. Thread-safe.
class KernelInfoBase {
 public:
  enum class Kind : rt_uint { kKernelLanguage = 1, kCompilerBinary = 2 };

  virtual ~KernelInfoBase() = default;

  Kind kind() const { return mKind; }
  // For the class that kind() has shown.
  template <typename T>
  const T& as() const {
    return static_cast<const T&>(*this);
  }

  const std::shared_ptr<rtContext>& context() const { return mContext; }

  const std::vector<rt_uchar>& getInstructionMemory() const { return mImage.code; }
  const std::vector<rt_uchar>& getELF() const { return mImage.elf; }
  const std::vector<rt_uchar>& getConstPool() const { return mImage.constPool; }
  // 0 for an empty pool.
  const rtHash& getConstPoolHash() const { return mConstPoolHash; }
  rt_uint getRegisterArgumentSize() const { return mImage.registerArgumentSize; }
  rt_uint getArgBufSize() const { return mImage.argBufSize; }
  rt_uint getLocalMemorySize() const { return mImage.localMemorySize; }
  rt_uint getPrivateMemorySize() const { return mImage.privateMemorySize; }
  rt_uint getRVStackSize() const { return mImage.rvStackSize; }
  rt_uint getOsgMaxCount() const { return mImage.osgMaxCount; }

  // The bytes that the constant pool takes on the device; 0 for an empty pool.
  virtual rt_uint getTotalPoolSize() const = 0;
  // Whether the kernel drives the EDMA itself.
  virtual bool useEDMA() const = 0;
  // Whether the toolchain says if the kernel uses GTCL, and what it says.
  virtual bool detectGTCL() const = 0;
  virtual bool useGTCL() const = 0;

  // Replaces the list by new, unset arguments. After a failure the list is of no use.
  virtual rt_int genArgumentList(ArgumentList& arguments) const = 0;

  // Puts the code in device memory unless it is there. When that throws, a later call tries again. Takes the
  // context's lock.
  void copyInstuctionMemoryToDevice(const std::string& kernelName);
  // Null before that.
  const std::shared_ptr<rtBufferBase>& getInstructionBuffer() const;

  // Each tells an outside tool, on standard output, where the uploaded code lies.
  void hintPrintAsm(rt_uint kernelId) const;
  void hintPrintELF(rt_uint kernelId) const;
  void hintPrintCodeStr(rt_uint kernelId) const;

 protected:
  KernelInfoBase(Kind kind, std::shared_ptr<rtContext> context, KernelImage image);

 private:
  void printHint(const char* signature, rt_uint kernelId, const char* form) const;

  const Kind mKind;
  const std::shared_ptr<rtContext> mContext;  // outlives the buffer, whose memory is its session's
  const KernelImage mImage;
  const rtHash mConstPoolHash;

  mutable std::mutex mMutex;
  std::shared_ptr<rtBufferBase> mInstructionBuffer;  // guarded by mMutex
};

// A kernel of a packed program binary. Its argument table is
//
//   | stack arguments | structures, then padding | register arguments |
//   0                                            argument start       getArgBufSize()
//
// Arguments fill the registers first and go on at 0. Before a launch, what lies in front of the padding is copied to
// the top of every lane's private memory.
class KernelInfoCL final : public KernelInfoBase {
 public:
  // On the device, a constant pool follows a header of this size.
  static constexpr rt_uint kConstPoolHeaderSize = 256;
  // The instruction version of a kernel without code.
  static constexpr rt_uint kNoInstructionVersion = 4;

  struct ArgumentInfo {
    std::string name;
    std::string typeName;
    ArgTypeFlagCL flags;
    rt_uint64 size = 0;
    rt_int privateOffset = 0;
  };

  // What only this toolchain says.
  struct Declaration {
    std::string name;
    KernelFlags flags;
    rt_uint instructionVersion = kNoInstructionVersion;
    std::array<rt_int, 3> compileWorkGroupSize{};  // 0 where any size will do
    rt_uint structAreaSize = 0;                    // with the padding
    rt_uint stackArgumentSize = 0;
    rt_uint structAreaPadding = 0;
    std::vector<ArgumentInfo> arguments;
  };

  KernelInfoCL(std::shared_ptr<rtContext> context, KernelImage image, Declaration declaration)
      : KernelInfoBase(Kind::kKernelLanguage, std::move(context), std::move(image)),
        mDeclaration(std::move(declaration)) {}

  const Declaration& declaration() const { return mDeclaration; }
  const std::string& name() const { return mDeclaration.name; }
  KernelFlags flags() const { return mDeclaration.flags; }
  bool useSoftwareLogger() const {
    return flags().has(KernelFlag::kUsesLogger) && !flags().has(KernelFlag::kHardwareLogger);
  }
  bool useLongAddr() const;

  rt_uint getTotalPoolSize() const override;
  bool useEDMA() const override { return flags().has(KernelFlag::kUsesEdma); }
  bool detectGTCL() const override { return true; }
  bool useGTCL() const override { return flags().has(KernelFlag::kUsesGtcl); }
  rt_int genArgumentList(ArgumentList& arguments) const override;

 private:
  rt_int makeValue(const ArgumentInfo& info, std::shared_ptr<Argument>& argument) const;

  const Declaration mDeclaration;
};

// A kernel from a compiler binary. Its argument table is a count of words, then the arguments in whole words; its
// local memory follows the table.
class KernelInfoCI final : public KernelInfoBase {
 public:
  struct ArgumentInfo {
    ArgTypeFlagCI flags;
    rt_int size = 0;

    // Whether it is exactly one of a pointer, a value and a semaphore, and its size can hold it.
    bool isValid() const;
  };

  // What only this toolchain says.
  struct Declaration {
    bool usesEdma = false;
    std::vector<rt_uchar> localSection;
    std::vector<ArgumentInfo> arguments;  // all valid
  };

  KernelInfoCI(std::shared_ptr<rtContext> context, KernelImage image, Declaration declaration)
      : KernelInfoBase(Kind::kCompilerBinary, std::move(context), std::move(image)),
        mDeclaration(std::move(declaration)) {}

  // The bytes with which the local memory starts.
  const std::vector<rt_uchar>& getLocalSection() const { return mDeclaration.localSection; }

  rt_uint getTotalPoolSize() const override { return static_cast<rt_uint>(getConstPool().size()); }
  bool useEDMA() const override { return mDeclaration.usesEdma; }
  bool detectGTCL() const override { return false; }
  bool useGTCL() const override { return false; }
  rt_int genArgumentList(ArgumentList& arguments) const override;

 private:
  const Declaration mDeclaration;
};
