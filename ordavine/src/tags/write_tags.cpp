#include "jpeg/jpeg_container.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/tags_io.hpp"
#include "ordavine/xmp.hpp"
#include "png/png_container.hpp"
#include "tags/picture_file.hpp"
#include "tags/picture_replace.hpp"

namespace ordavine {

namespace {

// The packet builder writes these three back as they were read; every other
// value it escapes.
bool written_unescaped(const std::string& xmp_name) {
  return xmp_name == "CreateDate" || xmp_name == "ModifyDate" || xmp_name == "Orientation";
}

// Values read from a packet keep their XML escapes; undone here so that an old
// value the caller does not replace is escaped once, not once more per write.
void unescape_read_values(TagSet& read) {
  for (auto& [name, value] : read.iptc) value = unescape_xml(value);
  for (auto& [name, value] : read.xmp) {
    if (!written_unescaped(name)) value = unescape_xml(value);
  }
  for (auto& keyword : read.keyword_list) keyword = unescape_xml(keyword);
}

void lay_over(TagMap& base, const TagMap& given) {
  for (const auto& [name, value] : given) base.insert_or_assign(name, value);
}

TagSet merge(TagSet read, const TagSet& given) {
  unescape_read_values(read);
  lay_over(read.exif, given.exif);
  lay_over(read.iptc, given.iptc);
  lay_over(read.xmp, given.xmp);
  if (!given.keyword_list.empty()) read.keyword_list = given.keyword_list;
  return read;
}

// Reads the JPEG only up to its scan; the image data goes from file to file unread.
Result<NewFile> rewritten_jpeg(const PictureFile& picture, const TagSet& given) {
  FileSource file(picture.descriptor(), picture.size());
  auto head = read_jpeg_head(file);
  if (!head) return std::unexpected(head.error());
  MemorySource source(*head);
  auto read = read_jpeg(source);
  if (!read) return std::unexpected(read.error());
  const TagSet merged = merge(std::move(*read), given);
  auto rebuilt = rebuild_jpeg_head(*head, TagUpdate{merged, given});
  if (!rebuilt) return std::unexpected(rebuilt.error());
  NewFile new_file;
  new_file.made() = std::move(rebuilt->head);
  new_file.copy(rebuilt->tail_from, picture.size() - rebuilt->tail_from);
  return new_file;
}

// Walks the PNG twice, reading only its metadata chunks; the image data goes
// from file to file.
Result<NewFile> rewritten_png(const PictureFile& picture, const TagSet& given) {
  FileSource file(picture.descriptor(), picture.size());
  auto read = read_png(file);
  if (!read) return std::unexpected(read.error());
  const TagSet merged = merge(std::move(*read), given);
  FileSource again(picture.descriptor(), picture.size());
  return rewrite_png(again, TagUpdate{merged, given});
}

}  // namespace

Result<void> write_tags(std::string_view path, const TagSet& tags) {
  // Held from the first read to the rename, so that no other write of this
  // picture slips in between.
  PictureWriteLock lock(path);

  auto picture = PictureFile::open(path);
  if (!picture) return std::unexpected(picture.error());
  if (auto header = picture->check_header(path); !header) return std::unexpected(header.error());
  auto format = detect_format(path);
  if (!format) return std::unexpected(format.error());
  // The tags and the new file both come from this one open file, and the
  // replacement is refused if it changed meanwhile.
  auto new_file = *format == ImageFormat::Jpeg ? rewritten_jpeg(*picture, tags) : rewritten_png(*picture, tags);
  if (!new_file) return std::unexpected(new_file.error());
  return replace_picture(path, picture->version(), picture->descriptor(), *new_file);
}

}  // namespace ordavine
