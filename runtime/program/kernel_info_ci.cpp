// From the parameter declarations of a compiler binary to argument objects.
#include "core/logging.h"
#include "program/kernel_info.h"

// The three kinds are added as 0 or 1, so a sum of 1 means exactly one is set. Only a value has a
// least width: a 4-byte scalar declared with size 2 is refused, while a pointer passes with any
// positive size. The sign is tested before the cast, which would turn a negative size into a huge
// one.
bool KernelInfoCI::ArgumentInfo::isValid() const {
  constexpr auto kSignature = "rt_bool KernelInfoCI::ArgumentInfo::isValid() const";
  const bool isValue = flags.has(ArgBitCI::kByValue);
  const bool isOneKind = isValue + flags.has(ArgBitCI::kPointer) + flags.has(ArgBitCI::kSemaphore) == 1;
  const rt_size width = isValue ? ArgumentValueCI::scalarWidth(flags) : 0;
  if (isOneKind && size > 0 && static_cast<rt_size>(size) >= width) return true;
  RT_ERROR("%s: argument is not valid \n", kSignature);
  return false;
}

rt_int KernelInfoCI::genArgumentList(ArgumentList& arguments) const {
  arguments.clear();
  arguments.reserve(mDeclaration.arguments.size());
  for (const ArgumentInfo& info : mDeclaration.arguments) {
    // The list's length before the push is the argument's index, which gives arg0, arg1 and so on.
    Argument::Label label{.name = "arg" + std::to_string(arguments.size())};
    if (info.flags.has(ArgBitCI::kPointer)) {
      arguments.push_back(std::make_shared<ArgumentPointer>(std::move(label)));
    } else if (info.flags.has(ArgBitCI::kSemaphore)) {
      arguments.push_back(std::make_shared<ArgumentSemaphore>(std::move(label)));
    } else {
      arguments.push_back(std::make_shared<ArgumentValueCI>(std::move(label), info.size, info.flags));
    }
  }
  return CL_SUCCESS;
}
