#pragma once
// The text chunks of a PNG ("tEXt", "zTXt", "iTXt") and what their entries
// mean for a tag set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordavine/tags.hpp"
#include "png/png_chunks.hpp"
#include "png/zlib_inflate.hpp"

namespace ordavine {

struct PngTextEntry {
  std::string keyword;
  std::string text;
};

// The keyword and text of a text chunk, or nothing when the chunk is passed
// over (no keyword terminator; a "zTXt" whose stream does not inflate). An
// "iTXt" with a damaged header or stream gives its keyword with an empty text.
// Only the texts of keywords the package uses are decoded (and inflated,
// within the budget) as UTF-8, the XMP packet's left as its bytes; any other
// keyword comes with an empty text.
std::optional<PngTextEntry> read_png_text(const PngChunk& chunk, InflateBudget& budget);

// Applies one text entry: an XMP packet, or a comma-separated keyword list
// while the tag set has none.
void read_png_itxt(std::string_view keyword, std::string_view text, TagSet& tags);

bool is_xmp_keyword(std::string_view keyword);
// Keywords under which an "iTXt" chunk is replaced by the new XMP chunk.
bool is_replaced_itxt_keyword(std::string_view keyword);
// Keywords of the raw profiles that may hold an EXIF block.
bool is_exif_profile_keyword(std::string_view keyword);
// Keywords whose texts read_png_text decodes.
bool is_read_keyword(std::string_view keyword);
// Keywords of the texts updated_text_chunks may bring up to date.
bool is_updated_keyword(std::string_view keyword);

// The chunks that take the written title and description, by index of
// `chunks` (nothing where a chunk stays; a chunk under a keyword of
// is_updated_keyword must be held): every text chunk under the keyword
// "Title" or "Description" that has no language tag; where a keyword has only
// language-tagged "iTXt" chunks, the first of them, which loses its tag (the
// other translations stay). The text is compressed when it was; a "tEXt" or
// "zTXt" becomes an "iTXt" when the text is not Latin-1. The IPTC record in a
// raw profile ("iptc", or "8bim" around it) takes the title, description and
// keywords as a JPEG's Photoshop segment does, and fails where that would.
Result<std::vector<std::optional<PngChunk>>> updated_text_chunks(const std::vector<PngChunk>& chunks,
                                                                 const TextCopies& copies);

// An EXIF block or an XMP packet kept in a text chunk the old way, as the
// hexadecimal "Raw profile type exif", "xmp" or "APP1".
struct RawProfile {
  enum class Kind { Exif, Xmp };
  Kind kind;
  std::vector<std::uint8_t> bytes;  // the TIFF block, or the packet
};

// The profile of a text entry, or nothing when the keyword names none or the
// text does not decode to an EXIF block or an XMP packet.
std::optional<RawProfile> read_raw_profile(const PngTextEntry& entry);

}  // namespace ordavine
