#include <string>

#include "common/byte_order.hpp"
#include "exif/ifd_tree.hpp"
#include "exif/tag_table.hpp"
#include "exif/value_text.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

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

void parse_ifd(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, TagMap& tags) {
  const exif::IfdTree tree = exif::read_ifd_tree(block, offset, big_endian, exif::Reach::ExifOnly);
  if (!tree.ifds.empty()) enter_entries(tree, 0, big_endian, tags);
}

Result<ExifTags> parse_tiff_header(std::span<const std::uint8_t> block) {
  if (block.size() <= 7) return std::unexpected(MetadataError::InvalidExif("Data too short"));
  ExifTags result;
  if (block[0] == 'I' && block[1] == 'I') {
    result.big_endian = false;
  } else if (block[0] == 'M' && block[1] == 'M') {
    result.big_endian = true;
  } else {
    return std::unexpected(MetadataError::InvalidExif("Invalid TIFF header"));
  }
  parse_ifd(block, read_u32(block, 4, result.big_endian), result.big_endian, result.tags);
  return result;
}

}  // namespace ordavine
