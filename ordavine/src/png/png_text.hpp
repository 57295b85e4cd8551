#pragma once
// The text chunks of a PNG ("tEXt", "zTXt", "iTXt") and what their entries
// mean for a tag set.
#include <optional>
#include <string>
#include <string_view>

#include "ordavine/tags.hpp"
#include "png/png_chunks.hpp"

namespace ordavine {

struct PngTextEntry {
  std::string keyword;
  std::string text;
};

// The keyword and text of a text chunk, or nothing when the chunk is passed
// over (no keyword terminator; a "zTXt" whose stream does not inflate). An
// "iTXt" with a damaged header or stream gives its keyword with an empty text.
std::optional<PngTextEntry> read_png_text(const PngChunk& chunk);

// Applies one text entry: an XMP packet, or a comma-separated keyword list
// while the tag set has none.
void read_png_itxt(std::string_view keyword, std::string_view text, TagSet& tags);

bool is_xmp_keyword(std::string_view keyword);
// Keywords under which an "iTXt" chunk is replaced by the new XMP chunk.
bool is_replaced_itxt_keyword(std::string_view keyword);

}  // namespace ordavine
