/*
 * Encodes one UTF-8 packet as UTF-16 and UTF-32, in both byte orders, with and without a byte
 * order mark, and checks that its text comes back. encoded() splits the text into code points and
 * append_unit() lays each unit out as bytes. Two tests look at wide_packet_as_utf8() alone; the
 * last sends such bytes through parse_xmp() and merge_xmp_packet().
 */
#include "xmp/packet_encoding.hpp"

#include <gtest/gtest.h>

#include "ordavine/utf8.hpp"
#include "ordavine/xmp.hpp"
#include "xmp/xmp_merge.hpp"

namespace ordavine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds characters of one, two, three and four UTF-8 bytes; the last, U+1D11E, needs a surrogate
// pair in UTF-16.
constexpr std::string_view kCity = "港口 Zürich 𝄞";
// The U+FEFF inside begin is text and must survive the conversion, while a mark that encoded()
// puts in front must not show in the result.
constexpr std::string_view kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><photoshop:City>港口 Zürich 𝄞</photoshop:City>"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">old</rdf:li></rdf:Alt></dc:title>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>\n  ";

struct Encoding {
  const char* name;
  std::size_t unit;
  bool big_endian;
  bool mark;
};

constexpr Encoding kWide[] = {
    {"UTF-16BE", 2, true, false},          {"UTF-16LE", 2, false, false},
    {"UTF-32BE", 4, true, false},          {"UTF-32LE", 4, false, false},
    {"UTF-16BE with mark", 2, true, true}, {"UTF-16LE with mark", 2, false, true},
    {"UTF-32BE with mark", 4, true, true}, {"UTF-32LE with mark", 4, false, true},
};

void append_unit(Bytes& out, std::uint32_t unit, const Encoding& encoding) {
  for (std::size_t i = 0; i < encoding.unit; ++i) {
    // The mark 0xFEFF in two big-endian bytes takes shifts 8 and 0 and gives FE FF; little-endian
    // takes 0 and 8 and gives FF FE.
    const std::size_t shift = 8 * (encoding.big_endian ? encoding.unit - 1 - i : i);
    out.push_back(static_cast<std::uint8_t>(unit >> shift));
  }
}

Bytes encoded(std::string_view text, const Encoding& encoding) {
  Bytes out;
  if (encoding.mark) append_unit(out, 0xFEFF, encoding);
  for (const char32_t c : code_points(text)) {
    if (encoding.unit == 2 && c >= 0x10000) {
      // U+1D11E less 0x10000 is 0xD11E: its upper ten bits, 0x34, give D834, and its lower ten,
      // 0x11E, give DD1E.
      append_unit(out, 0xD800 + ((c - 0x10000) >> 10), encoding);
      append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), encoding);
    } else {
      append_unit(out, c, encoding);
    }
  }
  return out;
}

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(PacketEncoding, WidePacketsAreReadAsTheirText) {
  for (const Encoding& encoding : kWide) {
    SCOPED_TRACE(encoding.name);
    EXPECT_EQ(wide_packet_as_utf8(encoded(kPacket, encoding)), std::string(kPacket));
    // Zero bytes of padding after the packet, not a whole unit.
    Bytes padded = encoded(kPacket, encoding);
    padded.push_back(0);
    EXPECT_EQ(wide_packet_as_utf8(padded), std::string(kPacket));
  }
  EXPECT_EQ(wide_packet_as_utf8(bytes_of(kPacket)), std::nullopt);
  EXPECT_EQ(wide_packet_as_utf8(bytes_of("\xEF\xBB\xBF<x/>")), std::nullopt);
  EXPECT_EQ(wide_packet_as_utf8(Bytes{}), std::nullopt);
}

TEST(PacketEncoding, UnitsThatAreNoCharacterBecomeReplacements) {
  // These packets are little-endian without a mark: 3C 00 starts the two-byte ones, 3C 00 00 00
  // the four-byte one, whose second unit is 0x110000. A leftover 'b' becomes a replacement, unlike
  // the zero padding above.
  const Bytes cases[][2] = {
      // a lone high surrogate, a lone low one, a stray byte at the end
      {{'<', 0, 0x00, 0xD8, 'a', 0}, bytes_of("<\uFFFDa")},
      {{'<', 0, 0x00, 0xDC}, bytes_of("<\uFFFD")},
      {{'<', 0, 'a', 0, 'b'}, bytes_of("<a\uFFFD")},
      {{'<', 0, 0, 0, 0, 0, 0x11, 0}, bytes_of("<\uFFFD")},  // beyond U+10FFFF
  };
  for (const auto& [packet, text] : cases) {
    EXPECT_EQ(wide_packet_as_utf8(packet), std::string(text.begin(), text.end()));
  }
}

// Read, and edited by a save, with their texts whole; the saved packet is UTF-8.
TEST(PacketEncoding, EveryEncodingKeepsItsTexts) {
  TagSet given;
  given.xmp["Title"] = "new";
  const std::string fresh = build_xmp_packet(given).value();
  std::vector<Bytes> packets{bytes_of(kPacket)};
  for (const Encoding& encoding : kWide) {
    packets.push_back(encoded(kPacket, encoding));
    // A declaration that names the encoding the text is no longer in.
    const std::string declared =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-") + (encoding.unit == 2 ? "16" : "32") + "\"?>";
    packets.push_back(encoded(declared + std::string(kPacket), encoding));
  }
  for (const Bytes& packet : packets) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(packet.begin(), packet.begin() + 8)));
    EXPECT_EQ(parse_xmp(packet).tags.at("City"), kCity);
    EXPECT_EQ(parse_xmp(packet).tags.at("Title"), "old");
    // The fresh packet stands for both the merged and the given tags, so Title is replaced, while
    // City, which it lacks, has to come from the old packet.
    const auto merged = merge_xmp_packet(std::span<const std::uint8_t>(packet), fresh, fresh);
    ASSERT_TRUE(merged) << merged.error().message();
    const XmpTags saved = parse_xmp(bytes_of(merged->text));
    EXPECT_EQ(saved.tags.at("City"), kCity) << merged->text;
    EXPECT_EQ(saved.tags.at("Title"), "new") << merged->text;
  }
}

}  // namespace
}  // namespace ordavine
