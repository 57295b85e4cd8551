#include "jpeg/jpeg_container.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/tags_io.hpp"
#include "png/png_container.hpp"
#include "tags/picture_file.hpp"

namespace ordavine {

Result<TagSet> read_tags(std::string_view path) {
  auto picture = PictureFile::open(path);
  if (!picture) return std::unexpected(picture.error());
  if (auto header = picture->check_header(path); !header) return std::unexpected(header.error());
  auto format = detect_format(path);
  if (!format) return std::unexpected(format.error());
  FileSource file(picture->descriptor(), picture->size());
  return *format == ImageFormat::Jpeg ? read_jpeg(file) : read_png(file);
}

Result<TagSet> read_tags(std::span<const std::uint8_t> bytes, ImageFormat format) {
  MemorySource source(bytes);
  return format == ImageFormat::Jpeg ? read_jpeg(source) : read_png(source);
}

}  // namespace ordavine
