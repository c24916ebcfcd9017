// The parameters of a kernel: what each expects, and the value that the application last gave it.
//
// A kernel's own arguments are guarded by the kernel's lock. A launch works on copies, which nothing changes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/types.h"
#include "program/type_flags.h"

class rtBufferBase;
class rtSemaphore;

enum class AccessQualifier : rt_uint { kNone, kReadOnly, kWriteOnly, kReadWrite };
enum class TypeQualifier : rt_uint { kNone, kConst, kRestrict, kVolatile };

class Argument {
 public:
  enum class ArgumentType : rt_uint {
    kGlobalMemory = 1,
    kFastGlobalMemory,
    kConstMemory,
    kPointer,
    kLocalMemory,
    kSemaphore,
    kStruct,
    kValueCL,
    kValueCI,
    kLongAddr,
  };

  // How the parameter reads in the kernel's source. A compiler binary gives only a name.
  struct Label {
    std::string name;
    std::string typeName;
    AccessQualifier access = AccessQualifier::kNone;
    TypeQualifier qualifier = TypeQualifier::kNone;
  };

  // A word of the argument table: it holds a 32-bit address or a semaphore id.
  static constexpr rt_size kWordSize = 4;

  virtual ~Argument() = default;

  // The copy shares the buffer or semaphore, and the lanes of a value, which nothing changes. It owns the bytes of a
  // structure.
  virtual std::shared_ptr<Argument> clone() const = 0;

  // Takes the last two parameters of clSetKernelArg. A refusal leaves the earlier value, and so does
  // CL_OUT_OF_RESOURCES, which is thrown when a buffer whose address matters finds no device memory.
  rt_int setInfo(rt_size size, const void* value);

  ArgumentType kind() const { return mKind; }
  const Label& label() const { return mLabel; }
  const std::string& name() const { return mLabel.name; }
  bool isSet() const { return mIsSet; }

  // The size that the application must pass.
  rt_size userSize() const { return mSizes.user; }
  // The width of one element in the argument table, and the alignment there (0 for none).
  rt_size elementSize() const { return mSizes.element; }
  rt_size alignment() const { return mSizes.alignment; }

  // Whether this is an ArgumentBuffer.
  bool takesBuffer() const { return mKind <= ArgumentType::kPointer || mKind == ArgumentType::kLongAddr; }

  // For the class that kind() or takesBuffer() has shown.
  template <typename T>
  const T& as() const {
    return static_cast<const T&>(*this);
  }

 protected:
  struct Sizes {
    rt_size user;
    rt_size element = kWordSize;
    rt_size alignment = kWordSize;
  };

  Argument(ArgumentType kind, Label label, Sizes sizes) : mKind(kind), mLabel(std::move(label)), mSizes(sizes) {}
  Argument(const Argument&) = default;

  rt_int checkUserSize(rt_size size) const;

 private:
  virtual rt_int store(rt_size size, const void* value) = 0;

  const ArgumentType mKind;
  const Label mLabel;
  const Sizes mSizes;
  bool mIsSet = false;
};

using ArgumentList = std::vector<std::shared_ptr<Argument>>;

// The kinds that take a cl_mem. They differ in the buffers that they accept.
class ArgumentBuffer : public Argument {
 public:
  // Null when the application passed no buffer.
  const std::shared_ptr<rtBufferBase>& buffer() const { return mBuffer; }

 protected:
  ArgumentBuffer(ArgumentType kind, Label label, Sizes sizes = {sizeof(cl_mem)})
      : Argument(kind, std::move(label), sizes) {}

 private:
  rt_int store(rt_size size, const void* value) final;
  rt_int getBuffer(rt_size size, const void* value, std::shared_ptr<rtBufferBase>& buffer) const;
  virtual rt_int checkBuffer(rtBufferBase& buffer) const = 0;

  std::shared_ptr<rtBufferBase> mBuffer;
};

// DRAM or TCM with a 32-bit address.
class ArgumentGlobalMemory final : public ArgumentBuffer {
 public:
  explicit ArgumentGlobalMemory(Label label) : ArgumentBuffer(ArgumentType::kGlobalMemory, std::move(label)) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentGlobalMemory>(*this); }

 private:
  rt_int checkBuffer(rtBufferBase& buffer) const override;
};

// L1 memory.
class ArgumentFastGlobalMemory final : public ArgumentBuffer {
 public:
  explicit ArgumentFastGlobalMemory(Label label) : ArgumentBuffer(ArgumentType::kFastGlobalMemory, std::move(label)) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentFastGlobalMemory>(*this); }

 private:
  rt_int checkBuffer(rtBufferBase& buffer) const override;
};

// Any memory with a 32-bit address.
class ArgumentConstMemory final : public ArgumentBuffer {
 public:
  explicit ArgumentConstMemory(Label label) : ArgumentBuffer(ArgumentType::kConstMemory, std::move(label)) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentConstMemory>(*this); }

 private:
  rt_int checkBuffer(rtBufferBase& buffer) const override;
};

// Any memory with a 32-bit address, for a kernel from a compiler binary.
class ArgumentPointer final : public ArgumentBuffer {
 public:
  explicit ArgumentPointer(Label label) : ArgumentBuffer(ArgumentType::kPointer, std::move(label)) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentPointer>(*this); }

 private:
  rt_int checkBuffer(rtBufferBase& buffer) const override;
};

// DRAM anywhere, by its 64-bit address. Only the kernel language can declare one.
class ArgumentLongAddr final : public ArgumentBuffer {
 public:
  explicit ArgumentLongAddr(Label label) : ArgumentBuffer(ArgumentType::kLongAddr, std::move(label)) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentLongAddr>(*this); }

  // The elements of the table that the address fills, lowest first.
  rt_size elementCount() const { return sizeof(rt_uint64) / elementSize(); }

 private:
  rt_int checkBuffer(rtBufferBase& buffer) const override;
};

class ArgumentLocalMemory final : public Argument {
 public:
  explicit ArgumentLocalMemory(Label label) : Argument(ArgumentType::kLocalMemory, std::move(label), {0}) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentLocalMemory>(*this); }

  // In bytes; 0 until it is set.
  rt_uint localSize() const { return mLocalSize; }

 private:
  rt_int store(rt_size size, const void* value) override;

  rt_uint mLocalSize = 0;
};

class ArgumentSemaphore final : public Argument {
 public:
  explicit ArgumentSemaphore(Label label) : Argument(ArgumentType::kSemaphore, std::move(label), {sizeof(void*)}) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentSemaphore>(*this); }

  const std::shared_ptr<rtSemaphore>& semaphore() const { return mSemaphore; }

 private:
  rt_int store(rt_size size, const void* value) override;

  std::shared_ptr<rtSemaphore> mSemaphore;
};

// A structure passed by value. Its slot holds the private address of its bytes.
class ArgumentStruct final : public Argument {
 public:
  ArgumentStruct(Label label, rt_size size, rt_int privateOffset)
      : Argument(ArgumentType::kStruct, std::move(label), {size}), mPrivateOffset(privateOffset) {}
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentStruct>(*this); }

  // Where the bytes lie in the table, counted from the first argument slot. It is what the binary says, unchecked.
  rt_int privateOffset() const { return mPrivateOffset; }
  // userSize() bytes once it is set.
  std::span<const rt_uchar> bytes() const { return mBytes; }

 private:
  rt_int store(rt_size size, const void* value) override;

  const rt_int mPrivateOffset;
  std::vector<rt_uchar> mBytes;
};

// A scalar or vector passed by value, kept as lanes of elementSize() bytes.
class ArgumentValue : public Argument {
 public:
  rt_uint laneCount() const { return mLaneCount; }
  // The bytes at the start of each lane that hold its value. The rest of the lane is zero.
  rt_uint getUserElementSize() const { return mUserElementSize; }

  // Once it is set: all lanes one after the other, and the getUserElementSize() bytes of one.
  std::span<const rt_uchar> getValue() const {
    return {mLanes.get(), mLanes != nullptr ? mLaneCount * elementSize() : 0};
  }
  std::span<const rt_uchar> lane(rt_uint index) const {
    return getValue().subspan(index * elementSize(), mUserElementSize);
  }

 protected:
  ArgumentValue(ArgumentType kind, Label label, Sizes sizes, rt_uint laneCount, rt_uint userElementSize)
      : Argument(kind, std::move(label), sizes), mLaneCount(laneCount), mUserElementSize(userElementSize) {}

 private:
  rt_int store(rt_size size, const void* value) final;
  // Spreads userSize() bytes over lanes that are zero.
  virtual rt_int fillLanes(const void* value, std::span<rt_uchar> lanes) const = 0;

  const rt_uint mLaneCount;
  const rt_uint mUserElementSize;
  // Shared with the copies: a new value gets new lanes, so the bytes never change.
  std::shared_ptr<const rt_uchar[]> mLanes;
};

class ArgumentValueCL final : public ArgumentValue {
 public:
  // `size` is at least laneCount * userElementSize.
  ArgumentValueCL(Label label, rt_size size, rt_uint laneCount, rt_uint userElementSize);
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentValueCL>(*this); }

 private:
  rt_int fillLanes(const void* value, std::span<rt_uchar> lanes) const override;
};

// One lane of whole words. A value narrower than a word is widened.
class ArgumentValueCI final : public ArgumentValue {
 public:
  // The bytes of the scalar that the flags describe; 0 when they describe none.
  static rt_size scalarWidth(ArgTypeFlagCI flags);

  // `size` is positive, and at least scalarWidth(flags).
  ArgumentValueCI(Label label, rt_uint size, ArgTypeFlagCI flags);
  std::shared_ptr<Argument> clone() const override { return std::make_shared<ArgumentValueCI>(*this); }

  ArgTypeFlagCI flags() const { return mFlags; }
  // Whether the scalar is widened with its sign.
  bool isSigned() const;

 private:
  rt_int fillLanes(const void* value, std::span<rt_uchar> lanes) const override {
    return transformTo4bytesAndSetValue(value, lanes);
  }
  rt_int transformTo4bytesAndSetValue(const void* value, std::span<rt_uchar> lane) const;

  const ArgTypeFlagCI mFlags;
};
