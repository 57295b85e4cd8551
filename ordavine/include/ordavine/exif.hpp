#pragma once
// EXIF blocks (TIFF structure): reading them into tag texts, building them
// from tag texts, and rewriting an existing block with some tags changed.
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"

namespace ordavine {

struct ExifTags {
  bool big_endian = false;
  TagMap tags;
};

// Reads IFD0 and the EXIF IFD of a block. Fails only with InvalidExif
// ("Data too short", "Invalid TIFF header"); damage further in shortens the map.
Result<ExifTags> parse_tiff_header(std::span<const std::uint8_t> block);

// Reads the IFD at `offset` into `tags`, following the EXIF pointer.
void parse_ifd(std::span<const std::uint8_t> block, std::uint32_t offset, bool big_endian, TagMap& tags);

// A new block from tag texts: header, IFD0, the EXIF IFD when needed, values.
// Fails with InvalidExif "Invalid number: <text>" for a bad LONG or SHORT text.
Result<std::vector<std::uint8_t>> build_exif_ifd(const TagMap& tags, bool big_endian);

// `old_block` with `tags` laid over it, in the given byte order. A tag whose
// text equals what parse_tiff_header reads from the old block keeps its
// original entry (type, count and bytes); only the others are encoded from
// their texts as build_exif_ifd does. Entries the reader never looks at (GPS and
// Interoperability IFDs, IFD1 and its thumbnail, unknown tags, the MakerNote)
// are carried over with their offsets fixed; the MakerNote's bytes keep their
// offset from the header, since a maker note's own offsets count from there,
// and so does everything those offsets reach, in the note or beyond it (for a
// note of an unknown layout, the whole rest of the old block), as far as it
// lies in the old block and outside its own directories and values. A maker
// note whose count runs past the block keeps the bytes it has there. What a
// note claims past what the block holds, when the end of the block cut it or
// cuts through what it reaches (its own bytes, values and directories its
// offsets name), stays zero up to the largest block a JPEG segment holds, so
// that a reader finds no value of it in what the save writes. A note of which
// the block holds nothing is dropped. A SubIFDs offset that names one of the
// block's own directories (IFD1, say) follows it to its new place.
// IFD0's older copies of the written texts that the block holds are brought up
// to date: ImageDescription and XPSubject to the description, XPTitle to the
// title, XPKeywords to the keywords joined by ";".
// Fails with the reader's error for an unreadable old block, with
// build_exif_ifd's error for a bad text, and with InvalidExif when the
// MakerNote or what it reaches cannot keep its place, or when the block holds
// more directories and entries than its size allows for ("Too many
// directories or entries to keep them all"):
// the work is bounded by the block's size, and what is not walked is not dropped.
Result<std::vector<std::uint8_t>> rewrite_exif_block(std::span<const std::uint8_t> old_block, const TagMap& tags,
                                                     bool big_endian, const TextCopies& copies = {});

}  // namespace ordavine
