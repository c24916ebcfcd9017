/*
 * Collects buffer names from the views that take part, and packs a fill pattern into one word.
 */
#include "ops/universal_desc.h"

#include <algorithm>
#include <cstring>

#include "memory/buffer_base.h"

std::vector<std::string> rtDescViews::getBufferNameList() const {
  std::vector<std::string> names;
  for (rt_size i = 0; i < views.size(); ++i) {
    const std::shared_ptr<rtBufferBase>& buffer = views[i].buffer;
    if (takesPart(i) && buffer && !buffer->name().empty()) names.push_back(buffer->name());
  }
  return names;
}

rt_uint rtCopyDescUniversal::fillWord() const {
  rt_uint word = 0;
  // Bytes after the fourth are left out; a pattern of 1, 2 gives 0x0201.
  std::memcpy(&word, fillPattern.data(), std::min(fillPattern.size(), sizeof word));
  return word;
}
