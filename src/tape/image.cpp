#include "tape/image.h"

#include <algorithm>

#include "common/bounded_read.h"

namespace tapirex::tape {

std::vector<std::uint8_t> TapeImage::Bytes() const { return BuildImage(Header, Body); }

common::Result<TapeImage> ParseImage(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (bytes.size() < kHeaderLength)
    return common::Error{name + ": not a tape image: " + std::to_string(bytes.size()) +
                         " bytes, shorter than the 128-byte header"};
  TapeImage image;
  std::copy_n(bytes.begin(), kHeaderLength, image.Header.begin());
  const std::size_t size = image.Fields().Size;
  const std::size_t present = bytes.size() - kHeaderLength;
  if (size > present)
    return common::Error{name + ": the header gives a body of " + std::to_string(size) + " bytes, but only " +
                         std::to_string(present) + " follow it"};
  image.Body.assign(bytes.begin() + kHeaderLength,
                    bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderLength + size));
  image.TrailingLength = present - size;
  return image;
}

common::Result<TapeImage> ReadImageFile(const std::string& path) {
  common::Result<std::vector<std::uint8_t>> bytes = common::ReadWholeFile(path, kMostImageFileBytes);
  if (!bytes) return bytes.Failure();
  return ParseImage(bytes.Value(), path);
}

std::vector<std::uint8_t> BuildImage(std::span<const std::uint8_t> header,
                                     std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> image(kHeaderLength + body.size(), 0);
  std::copy_n(header.begin(), std::min(kHeaderLength, header.size()), image.begin());
  std::copy(body.begin(), body.end(), image.begin() + kHeaderLength);
  return image;
}

}  // namespace tapirex::tape
