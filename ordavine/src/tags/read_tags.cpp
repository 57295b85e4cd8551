/*
 * Reads tags from a path or from bytes in memory by running the JPEG or PNG reader over a
 * ByteSource. A path is opened, its header checked and its format detected first, and the first
 * step that fails ends the read.
 */
#include "jpeg/jpeg_container.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/tags_io.hpp"
#include "png/png_container.hpp"
#include "tags/picture_file.hpp"

namespace ordavine {

namespace {

Result<TagSet> read_picture(std::string_view path, PngReadScope png_scope) {
  auto picture = PictureFile::open(path);
  if (!picture) return std::unexpected(picture.error());
  if (auto header = picture->check_header(path); !header) return std::unexpected(header.error());
  auto format = detect_format(path);
  if (!format) return std::unexpected(format.error());
  // The source borrows the descriptor, so picture must outlive it.
  FileSource file(picture->descriptor(), picture->size());
  // A JPEG's EXIF and XMP segments are small; its reading takes the last of each.
  return *format == ImageFormat::Jpeg ? read_jpeg(file) : read_png(file, png_scope);
}

}  // namespace

Result<TagSet> read_tags(std::string_view path) { return read_picture(path, PngReadScope::AllTags); }

Result<TagMap> read_exif_tags(std::string_view path) {
  auto tags = read_picture(path, PngReadScope::ExifOnly);
  if (!tags) return std::unexpected(tags.error());
  // The scope narrows only a PNG read; whatever else the set holds is dropped here.
  return std::move(tags->exif);
}

// The caller states the format, so neither detection nor the header check runs.
Result<TagSet> read_tags(std::span<const std::uint8_t> bytes, ImageFormat format) {
  MemorySource source(bytes);
  return format == ImageFormat::Jpeg ? read_jpeg(source) : read_png(source);
}

}  // namespace ordavine
