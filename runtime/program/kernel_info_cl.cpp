// From the parameter declarations of a packed program binary to argument objects.
#include <algorithm>

#include "core/logging.h"
#include "program/kernel_info.h"

namespace {

using Bit = ArgBitCL;

// The first row whose bits are all set applies.
struct SizeRule {
  ArgTypeFlagCL bits;
  rt_uint size;
};

// A type with none of these bits finds no row, which getCopyItem takes as a length of 1.
constexpr SizeRule kVectorLengths[] = {
    {ArgTypeFlagCL::of({Bit::kVector2}), 2},   {ArgTypeFlagCL::of({Bit::kVector3}), 3},
    {ArgTypeFlagCL::of({Bit::kVector4}), 4},   {ArgTypeFlagCL::of({Bit::kVector8}), 8},
    {ArgTypeFlagCL::of({Bit::kVector16}), 16},
};

// The paired rows must stay above the plain ones. A paired char also has the plain char bit, so
// with the order reversed it would get 1 byte instead of 2. A long has a row only when split, as
// halves of 4 bytes each; an unsplit long gets 0 and is refused by getElementSize.
constexpr SizeRule kLaneSizes[] = {
    {ArgTypeFlagCL::of({Bit::kChar, Bit::kPaired}), 2 * sizeof(cl_char)},
    {ArgTypeFlagCL::of({Bit::kShort, Bit::kPaired}), 2 * sizeof(cl_short)},
    {ArgTypeFlagCL::of({Bit::kChar}), sizeof(cl_char)},
    {ArgTypeFlagCL::of({Bit::kInt}), sizeof(cl_int)},
    {ArgTypeFlagCL::of({Bit::kShort}), sizeof(cl_short)},
    {ArgTypeFlagCL::of({Bit::kFloat}), sizeof(cl_float)},
    {ArgTypeFlagCL::of({Bit::kHalf}), sizeof(cl_half)},
    {ArgTypeFlagCL::of({Bit::kLong, Bit::kSplit}), sizeof(cl_long) / 2},
};

// 0 when no row applies.
rt_uint lookUp(std::span<const SizeRule> rules, ArgTypeFlagCL flags) {
  for (const SizeRule& rule : rules) {
    // All bits of the row must be there, not just one of them; otherwise a plain char would match
    // the paired row.
    if ((flags.bits & rule.bits.bits) == rule.bits.bits) return rule.size;
  }
  return 0;
}

// Turns the vector length into the number of lanes to copy. Pairing puts two elements in a lane
// and splitting spreads one over two, so a length of 4 gives 2 lanes when paired and 8 when split.
// A paired scalar comes out as 1 / 2 = 0 lanes and is refused.
rt_int getCopyItem(ArgTypeFlagCL flags, rt_uint& laneCount) {
  constexpr auto kSignature = "rt_int KernelInfoCL::getCopyItem(ArgTypeFlagCL, rt_uint &) const";
  const rt_uint length = std::max(lookUp(kVectorLengths, flags), 1u);
  if (flags.has(Bit::kPaired)) {
    laneCount = length / 2;
  } else {
    laneCount = flags.has(Bit::kSplit) ? length * 2 : length;
  }
  if (laneCount != 0) return CL_SUCCESS;
  return refuse(CL_INVALID_KERNEL, "%s: invalid argument type(%llu) from toolchain ", kSignature, flags.printable());
}

// The size is that of a lane, not of an element: 4 for a paired short or for half of a split long.
// The refusal only picks its wording by the long bit; the code is the same.
rt_int getElementSize(ArgTypeFlagCL flags, rt_uint& size) {
  constexpr auto kSignature = "rt_int KernelInfoCL::getElementSize(ArgTypeFlagCL, rt_uint &) const";
  size = lookUp(kLaneSizes, flags);
  if (size != 0) return CL_SUCCESS;
  return refuse(CL_INVALID_KERNEL,
                flags.has(Bit::kLong) ? "%s: Not support argument type(0x%llx) about \"long\" type.\n"
                                      : "%s: Not support argument type(0x%llx) about \"memory, struct, HSE\" type.\n",
                kSignature, flags.printable());
}

// When several bits are set, the first test that matches decides, so read-only wins over the
// others.
AccessQualifier accessOf(ArgTypeFlagCL flags) {
  if (flags.has(Bit::kReadOnly)) return AccessQualifier::kReadOnly;
  if (flags.has(Bit::kWriteOnly)) return AccessQualifier::kWriteOnly;
  return flags.has(Bit::kReadWrite) ? AccessQualifier::kReadWrite : AccessQualifier::kNone;
}

// One qualifier is reported for each parameter: const hides restrict, and restrict hides volatile.
TypeQualifier qualifierOf(ArgTypeFlagCL flags) {
  if (flags.has(Bit::kConst)) return TypeQualifier::kConst;
  if (flags.has(Bit::kRestrict)) return TypeQualifier::kRestrict;
  return flags.has(Bit::kVolatile) ? TypeQualifier::kVolatile : TypeQualifier::kNone;
}

Argument::Label labelOf(const KernelInfoCL::ArgumentInfo& info) {
  return {info.name, info.typeName, accessOf(info.flags), qualifierOf(info.flags)};
}

bool isLongAddress(const KernelInfoCL::ArgumentInfo& info) {
  return info.flags.hasAll({Bit::kPointer, Bit::kLongAddress});
}

// Null unless the parameter is one that a table holds an address or an id for.
std::shared_ptr<Argument> makeReference(const KernelInfoCL::ArgumentInfo& info) {
  const ArgTypeFlagCL flags = info.flags;
  // The order matters when a parameter has several bits. A global pointer that is also marked as a
  // long address becomes global memory, because the long address is tested only after the memory
  // kinds and the semaphore.
  if (flags.has(Bit::kGlobal)) return std::make_shared<ArgumentGlobalMemory>(labelOf(info));
  if (flags.has(Bit::kFastGlobal)) return std::make_shared<ArgumentFastGlobalMemory>(labelOf(info));
  if (flags.has(Bit::kConstant)) return std::make_shared<ArgumentConstMemory>(labelOf(info));
  if (flags.has(Bit::kLocal)) return std::make_shared<ArgumentLocalMemory>(labelOf(info));
  if (flags.has(Bit::kSemaphore)) return std::make_shared<ArgumentSemaphore>(labelOf(info));
  if (isLongAddress(info)) return std::make_shared<ArgumentLongAddr>(labelOf(info));
  // A structure needs all three bits. Anything else goes back as null, and genArgumentList then
  // tries it as a plain value.
  if (!flags.hasAll({Bit::kPointer, Bit::kAggregate, Bit::kByValue})) return nullptr;
  return std::make_shared<ArgumentStruct>(labelOf(info), info.size, info.privateOffset);
}

}  // namespace

// A pool of 100 bytes takes 256 + 100 = 356 on the device, while an empty pool takes no header
// either.
rt_uint KernelInfoCL::getTotalPoolSize() const {
  return getConstPool().empty() ? 0 : static_cast<rt_uint>(kConstPoolHeaderSize + getConstPool().size());
}

// Goes by the declared flags and not by the argument class that makeReference picks, so a global
// pointer with the long address bit counts too.
bool KernelInfoCL::useLongAddr() const {
  return std::any_of(mDeclaration.arguments.begin(), mDeclaration.arguments.end(), isLongAddress);
}

rt_int KernelInfoCL::genArgumentList(ArgumentList& arguments) const {
  arguments.clear();
  arguments.reserve(mDeclaration.arguments.size());
  for (const ArgumentInfo& info : mDeclaration.arguments) {
    std::shared_ptr<Argument> argument = makeReference(info);
    // makeValue runs only when makeReference gave null, and fills in the argument through its
    // reference. The first error ends the loop and leaves the list with just the arguments before
    // it.
    if (const rt_int err = argument ? CL_SUCCESS : makeValue(info, argument)) return err;
    arguments.push_back(std::move(argument));
  }
  return CL_SUCCESS;
}

rt_int KernelInfoCL::makeValue(const ArgumentInfo& info, std::shared_ptr<Argument>& argument) const {
  constexpr auto kSignature =
      "virtual rt_int KernelInfoCL::genArgumentList(std::vector<std::shared_ptr<Argument>> &) const";
  // Flags of this kind arrive here only in combinations that makeReference turned down, such as a
  // pointer without a memory kind. They must not be copied as plain values.
  if (info.flags.hasAny({Bit::kPointer, Bit::kAggregate, Bit::kLongAddress})) {
    return refuse(CL_LINK_PROGRAM_FAILURE, "%s: [program] kernel(%s) has invalid argument(%s) type(0x%llx) \n",
                  kSignature, name().c_str(), info.name.c_str(), info.flags.printable());
  }
  rt_uint laneCount = 0;
  rt_uint laneSize = 0;
  if (const rt_int err = getCopyItem(info.flags, laneCount)) return err;
  if (const rt_int err = getElementSize(info.flags, laneSize)) return err;
  const auto size = static_cast<rt_uint>(info.size);
  // The lanes may fill less than the size but not more. A split long of length 4 has 8 lanes of 4
  // bytes and needs 32; a vector of 3 ints needs 12 and fits a size of 16.
  if (laneCount * laneSize > size) {
    return refuse(CL_INVALID_KERNEL, "%s: [program] kernel(%s) has argument(%s) with more lanes than its size(%u) \n",
                  kSignature, name().c_str(), info.name.c_str(), size);
  }
  argument = std::make_shared<ArgumentValueCL>(labelOf(info), size, laneCount, laneSize);
  return CL_SUCCESS;
}
