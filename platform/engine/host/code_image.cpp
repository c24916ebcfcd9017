#include "zvec_host/code_image.h"

#include <algorithm>
#include <cstring>

#include "zvec_util/hash.h"

namespace zvec_host {
namespace {

constexpr uint32_t kImageMagic = 0x4b43565a;  // "ZVCK"

struct ImageHeader {
  uint32_t magic;
  uint32_t length;
  uint32_t nameLength;
};

using Checksum = uint64_t;

Checksum checksumOf(const void* bytes, size_t size) {
  return zvec_util::v3::genHash::genHash(static_cast<const char*>(bytes), size);
}

}  // namespace

std::vector<uint8_t> makeCodeImage(std::string_view functionName, size_t size) {
  size = std::max(size, sizeof(ImageHeader) + functionName.size() + sizeof(Checksum));
  // The filler depends on the name, so that it shows when a piece of one image is overwritten with another's.
  std::vector<uint8_t> image(size, static_cast<uint8_t>(checksumOf(functionName.data(), functionName.size())));

  const ImageHeader header{kImageMagic, static_cast<uint32_t>(size), static_cast<uint32_t>(functionName.size())};
  std::memcpy(image.data(), &header, sizeof header);
  std::copy(functionName.begin(), functionName.end(), image.begin() + sizeof header);
  const Checksum checksum = checksumOf(image.data(), size - sizeof(Checksum));
  std::memcpy(&image[size - sizeof checksum], &checksum, sizeof checksum);
  return image;
}

std::string_view readCodeImage(zvec_common::ByteSpan memory) {
  const auto header = zvec_common::ByteReader(memory).read<ImageHeader>();
  if (header.magic != kImageMagic) throw zvec_common::MalformedBytes("the instruction memory holds no code");

  zvec_common::ByteReader reader(memory);
  const zvec_common::ByteSpan body = reader.take(zvec_common::Checked(header.length) - sizeof(Checksum));
  if (reader.read<Checksum>() != checksumOf(body.data(), body.size())) {
    throw zvec_common::MalformedBytes("the code in the instruction memory is damaged");
  }
  zvec_common::ByteReader fields(body);
  fields.seek(sizeof header);
  return fields.takeText(header.nameLength);
}

}  // namespace zvec_host
