/*
 * Checks how parse_xmp turns packet text into a tag map and a keyword list. Two tables feed it
 * small fragments, many of them incomplete or malformed, and fix which form of a property wins and
 * what counts as no value. The last test sends a packet from build_xmp_packet through the same
 * helper, tying the reader to the builder's output. Values are expected with their XML entities
 * still escaped throughout.
 */
#include <gtest/gtest.h>

#include "ordavine/xmp.hpp"

namespace ordavine {
namespace {

// The span only views the caller's bytes, so the packet must outlive the call. A literal passed
// here ends at its first null byte.
XmpTags read(std::string_view packet) {
  return parse_xmp(std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()));
}

using Keywords = std::vector<std::string>;

TEST(XmpReaderTest, ElementAndAttributeForms) {
  struct Case {
    const char* packet;
    const char* key;
    // No value means the key must be missing from the map, which is not the same as being present
    // with an empty string.
    std::optional<std::string> value;
  };
  // Item text is trimmed (" word " gives "word") while an attribute keeps its spaces (" a "
  // stays). An element beats an attribute, the first of two elements wins, and a blank value gives
  // no tag. Creator is read from a Seq but not from a Bag. The byte 0xFF, never valid in UTF-8,
  // comes back as U+FFFD.
  const Case cases[] = {
      {R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default"> word </rdf:li></rdf:Alt></dc:title>)", "Title", "word"},
      {"<dc:title>plain</dc:title>", "Title", "plain"},
      {R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">   </rdf:li></rdf:Alt></dc:title>)", "Title", std::nullopt},
      {R"(<dc:title><rdf:Alt><rdf:li xml:lang="en">en</rdf:li><rdf:li xml:lang="x-default">def</rdf:li></rdf:Alt></dc:title>)",
       "Title", "en"},
      {R"(<rdf:Description photoshop:Headline=" a "/>)", "Headline", " a "},
      {R"(<rdf:Description dc:title="attr"><dc:title>element</dc:title></rdf:Description>)", "Title", "element"},
      {R"(<rdf:Description dc:title=""/>)", "Title", std::nullopt},
      {"<xmp:UserComment>{&quot;a&quot;:1}</xmp:UserComment>", "UserComment", "{&quot;a&quot;:1}"},
      {"<dc:title>first</dc:title><dc:title>second</dc:title>", "Title", "first"},
      {"<photoshop:Caption>cap</photoshop:Caption>", "Caption-Abstract", "cap"},
      {"<exif:ISOSpeedRating>100</exif:ISOSpeedRating>", "ISOSpeedRating", "100"},
      {"<dc:creator><rdf:Seq><rdf:li> Ann </rdf:li></rdf:Seq></dc:creator>", "Creator", "Ann"},
      {"<dc:creator><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></dc:creator>", "Creator", std::nullopt},
      // No complete item in the Alt: the whole content counts, markup and all.
      {"<dc:rights><rdf:Alt><rdf:li>x</rdf:Alt></dc:rights>", "Rights", "<rdf:Alt><rdf:li>x</rdf:Alt>"},
      // A closing Alt before the opening one does not reach outside the element.
      {"<dc:rights></rdf:Alt>x<rdf:Alt></dc:rights>", "Rights", "</rdf:Alt>x<rdf:Alt>"},
      // The item search stays inside the Alt.
      {"<dc:title><rdf:Alt></rdf:Alt><rdf:li>x</rdf:li></dc:title>", "Title", "<rdf:Alt></rdf:Alt><rdf:li>x</rdf:li>"},
      {"<dc:title>\xFF</dc:title>", "Title", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    const XmpTags tags = read(c.packet);
    if (c.value) {
      // Must stop the test here, since at() throws on a missing key.
      ASSERT_TRUE(tags.tags.contains(c.key)) << c.packet;
      EXPECT_EQ(tags.tags.at(c.key), *c.value) << c.packet;
    } else {
      EXPECT_FALSE(tags.tags.contains(c.key)) << c.packet;
    }
  }
}

TEST(XmpReaderTest, Keywords) {
  // Blank items are dropped but duplicates stay: "x, ,y,,z" splits at its commas into five pieces
  // and keeps three. The attribute counts when the bag yields no keyword, the later of two bags
  // wins, and a bag that is never closed gives nothing, not even its complete first item.
  const std::pair<const char*, Keywords> cases[] = {
      {"<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li> </rdf:li><rdf:li>b &amp; c</rdf:li></rdf:Bag></dc:subject>",
       {"a", "b &amp; c"}},
      {R"(<rdf:Description dc:subject="x, ,y,,z"/>)", {"x", "y", "z"}},
      {R"(<rdf:Description dc:subject="x,y"><dc:subject><rdf:Bag><rdf:li> </rdf:li></rdf:Bag></dc:subject></rdf:Description>)",
       {"x", "y"}},
      {"<dc:subject><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag><rdf:Bag><rdf:li>new</rdf:li></rdf:Bag></dc:subject>", {"new"}},
      {"<dc:subject><rdf:Bag></rdf:Bag></dc:subject>", {}},
      {"<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>cut</dc:subject>", {}},
      // An item search never leaves its bag.
      {"<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:Bag></dc:subject><rdf:li>outside</rdf:li>", {"a"}},
      {"<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>a</rdf:li></rdf:Bag></dc:subject>", {"a", "a"}},
      {"not xmp at all", {}},
  };
  for (const auto& [packet, keywords] : cases) EXPECT_EQ(read(packet).keyword_list, keywords) << packet;
  EXPECT_TRUE(read("not xmp at all").tags.empty());
}

// The round trip is not the identity: the builder escapes and the reader does not unescape, so
// "<sky>" returns as "&lt;sky&gt;".
TEST(XmpReaderTest, ReadsBackWhatTheBuilderWrites) {
  TagSet set;
  set.keyword_list = {"sea", "<sky>"};
  set.xmp = {{"Title", "T & \"q\""}, {"Description", "D"}, {"UserComment", "{\"a\":1}"}, {"Headline", "H"},
             {"Creator", "Ann"}, {"Rights", "R"}, {"Caption-Abstract", "C"}, {"CreateDate", "2024-01-02"}};
  const XmpTags tags = read(*build_xmp_packet(set));
  EXPECT_EQ(tags.keyword_list, (Keywords{"sea", "&lt;sky&gt;"}));
  // Compares the whole map, so an extra tag fails as well as a missing one. CreatorTool is not in
  // the set; the builder adds it. The keywords must appear only in keyword_list, with no entry
  // here.
  EXPECT_EQ(tags.tags, (TagMap{{"Title", "T &amp; &quot;q&quot;"}, {"Description", "D"},
                               {"UserComment", "{&quot;a&quot;:1}"}, {"Headline", "H"}, {"Creator", "Ann"},
                               {"Rights", "R"}, {"Caption-Abstract", "C"}, {"CreateDate", "2024-01-02"},
                               {"CreatorTool", "ordavine"}}));
}

}  // namespace
}  // namespace ordavine
