/*
 * Turns a TIFF-structured EXIF block into a map from tag names to text. The header gives the byte
 * order and, at byte 4, the offset of the first directory; read_ifd_tree reads the directories
 * from there, and their entries are then flattened into one map.
 */
#include <string>

#include "common/byte_order.hpp"
#include "exif/ifd_tree.hpp"
#include "exif/tag_table.hpp"
#include "exif/value_text.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

// Entries of the EXIF directory go into the same map at the point where its pointer stands, and a
// later entry of the same name replaces an earlier one. The pointer itself is never listed, and
// `next` directories are not followed.
void enter_entries(const exif::IfdTree& tree, int index, bool big_endian, TagMap& tags) {
  for (const exif::RawEntry& entry : tree.ifds[index].entries) {
    if (entry.tag == exif::kExifPointer) {
      if (entry.child >= 0) enter_entries(tree, entry.child, big_endian, tags);
      continue;
    }
    if (auto text = exif::value_text(entry, big_endian)) tags[std::string(exif::tag_name(entry.tag))] = std::move(*text);
  }
}

}  // namespace

namespace exif {

Result<bool> header_byte_order(std::span<const std::uint8_t> block) {
  // The header takes eight bytes; callers read the directory offset at bytes 4 to 7 without a
  // further check.
  if (block.size() <= 7) return std::unexpected(MetadataError::InvalidExif("Data too short"));
  if (block[0] == 'I' && block[1] == 'I') return false;
  if (block[0] == 'M' && block[1] == 'M') return true;
  return std::unexpected(MetadataError::InvalidExif("Invalid TIFF header"));
}

TagMap tree_tags(const IfdTree& tree, bool big_endian) {
  TagMap tags;
  if (!tree.ifds.empty()) enter_entries(tree, 0, big_endian, tags);
  return tags;
}

}  // namespace exif

void parse_ifd(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, TagMap& tags) {
  const exif::IfdTree tree = exif::read_ifd_tree(block, offset, big_endian, exif::Reach::ExifOnly);
  if (!tree.ifds.empty()) enter_entries(tree, 0, big_endian, tags);
}

Result<ExifTags> parse_tiff_header(std::span<const std::uint8_t> block) {
  const auto big_endian = exif::header_byte_order(block);
  if (!big_endian) return std::unexpected(big_endian.error());
  ExifTags result{.big_endian = *big_endian, .tags = {}};
  parse_ifd(block, read_u32(block, 4, result.big_endian), result.big_endian, result.tags);
  return result;
}

}  // namespace ordavine
