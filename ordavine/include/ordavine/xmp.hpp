#pragma once
// XMP packets: read by plain substring search (deliberately not an XML parse),
// written from fixed pieces of text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ordavine/errors.hpp"
#include "ordavine/tags.hpp"

namespace ordavine {

struct XmpTags {
  TagMap tags;
  std::vector<std::string> keyword_list;
};

// Never fails: missing markers only leave keys or keywords out. Values keep
// their XML escapes.
XmpTags parse_xmp(std::span<const std::uint8_t> packet);

// One-line packet from the keyword list, the iptc map and the xmp map of a
// merged tag set (the exif map takes no part), each value cut down to the
// characters XML allows. InvalidXmp when a value it would write is not UTF-8.
Result<std::string> build_xmp_packet(const TagSet& tags);

// Whether XML 1.0 allows the character in a document at all: tab, line feed,
// carriage return, and U+0020 to U+10FFFF but the surrogates, U+FFFE and U+FFFF.
bool is_xml_character(char32_t c);

// The text without the characters XML 1.0 forbids, which no escape can carry
// into a packet: the one cleaning every text written into XMP goes through.
// Bytes that are not UTF-8 are left as they are.
std::string xml_characters_only(std::string_view text);

// Replaces " & ' < > by their predefined entities; copies everything else.
std::string escape_xml(std::string_view text);

// Turns the five predefined entities and numeric character references
// ("&#39;", "&#x27;") back into their characters, in one pass; a reference
// to no character (a surrogate, beyond U+10FFFF) stays as written.
std::string unescape_xml(std::string_view text);

}  // namespace ordavine
