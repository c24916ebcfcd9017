/*
 * Hands out the TCM from the bottom up by moving one offset forward, so a placement needs no
 * search and the free space is what lies above that offset. A sub-buffer is only recorded and
 * moves nothing, since it is a window of bytes its parent has already taken.
 */
#include "services/memory/src/simple_alloc.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

#include "services/optimizer/src/gopt_log.h"
#include "zvec_common/checked.h"

namespace gopt {
namespace {

constexpr auto kSource = "services/memory/src/simple_alloc";

}  // namespace

ErrorCode SimpleAlloc::allocBuffer(const std::string& name, uint64_t size, uint32_t& address) {
  const zvec_common::Checked padded = zvec_common::Checked(size).alignedUp(mAlign);
  // Each call adds no more than what was left, so mNextOffset never passes mSize and this
  // subtraction cannot wrap. With an alignment of 64, a size of 100 takes 128 bytes.
  if (!padded.fitsIn(mSize - mNextOffset)) {
    return GOPT_FAIL(GOPT_INVALID_VALUE, "allocBuffer", "invalid simpleAlloc(TCM) size, not enough space!");
  }
  mBuffers.emplace(name, SimpleBuffer{mNextOffset, padded.value()});
  address = mNextOffset;
  mNextOffset += static_cast<uint32_t>(padded.value());
  return GOPT_SUCCESS;
}

ErrorCode SimpleAlloc::addSubBuffer(const std::string& name, uint64_t size, const std::string& parentName,
                                    uint64_t offset, uint32_t& address) {
  const auto parent = mBuffers.find(parentName);
  if (parent == mBuffers.end()) return GOPT_INVALID_VALUE;
  address = parent->second.begin;
  // The entry keeps the window's own start for the listing: offset 32 in a parent at 128 is
  // recorded as 160, while the caller gets 128.
  mBuffers.emplace(name, SimpleBuffer{static_cast<uint32_t>(address + offset), size});
  return GOPT_SUCCESS;
}

void SimpleAlloc::simpleBufferDisplay() const {
  if (!wantsListing()) return;
  std::vector<std::tuple<uint64_t, uint64_t, std::string_view>> used;
  for (const auto& [name, buffer] : mBuffers) used.emplace_back(buffer.begin, buffer.size, name);
  // The map has no order of its own. Tuples compare by offset first, then by size.
  std::sort(used.begin(), used.end());

  GOPT_DEBUG("TCM memory display");
  GOPT_LIST(kUseMapHeading);
  for (const auto& [begin, size, name] : used) {
    GOPT_LIST("  BeginOffset=0x", Hex{begin}, ", EndOffset=0x", Hex{begin + size}, ", Size=", size,
              ", BufferName=", name);
  }
  GOPT_LIST(kListingRule);
  GOPT_LIST("  TCM SUMMARY");
  GOPT_LIST("  total used size=", mNextOffset);
  GOPT_LIST("  free size=", mSize - mNextOffset);
  GOPT_LIST(kListingRule);
}

}  // namespace gopt
