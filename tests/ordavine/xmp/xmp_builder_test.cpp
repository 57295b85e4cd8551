/*
 * Compares the packets of build_xmp_packet() with their exact text, and checks the helpers that
 * drop forbidden characters and that escape and unescape XML. kHead and kTail are the parts
 * expected around the properties of a tag set; body() checks both and returns what lies between.
 * The builder's result is either a packet or an error, and the tests cover both.
 */
#include <gtest/gtest.h>

#include "ordavine/xmp.hpp"

namespace ordavine {
namespace {

const std::string kHead =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"ordavine\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">";
const std::string kTail =
    "<xmp:CreatorTool>ordavine</xmp:CreatorTool></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// For sets the builder accepts: the result is dereferenced, and a refused set has no packet to
// cut.
std::string body(const TagSet& set) {
  const std::string packet = *build_xmp_packet(set);
  EXPECT_TRUE(packet.starts_with(kHead));
  EXPECT_TRUE(packet.ends_with(kTail));
  return packet.substr(kHead.size(), packet.size() - kHead.size() - kTail.size());
}

TEST(XmpBuilderTest, EmptySetGivesTheFixedPieces) { EXPECT_EQ(*build_xmp_packet({}), kHead + kTail); }

TEST(XmpBuilderTest, Forms) {
  struct Case {
    TagSet set;
    std::string body;
  };
  // A keyword_list entry is written even when empty, while Subject is split at commas, trimmed and
  // freed of empty parts: " a ,b,, c" gives a, b and c, and " , " an empty bag. The &amp; already
  // in CreateDate is not escaped again. A CreatorTool in the set does not replace the fixed one.
  // The string with control characters needs its length, 9, because it holds a zero byte.
  const Case cases[] = {
      {{.keyword_list = {"a<b", ""}},
       "<dc:subject><rdf:Bag><rdf:li>a&lt;b</rdf:li><rdf:li></rdf:li></rdf:Bag></dc:subject>"},
      {{.xmp = {{"Subject", " , "}}}, "<dc:subject><rdf:Bag></rdf:Bag></dc:subject>"},
      {{.xmp = {{"Subject", " a ,b,, c"}}},
       "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li><rdf:li>c</rdf:li></rdf:Bag></dc:subject>"},
      {{.xmp = {{"Title", "A & \"B\""}}},
       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A &amp; &quot;B&quot;</rdf:li></rdf:Alt></dc:title>"},
      {{.xmp = {{"CreateDate", "2024-01-02T03:04:05&amp;"}}}, "<xmp:CreateDate>2024-01-02T03:04:05&amp;</xmp:CreateDate>"},
      {{.xmp = {{"Orientation", "6"}}}, "<tiff:Orientation>6</tiff:Orientation>"},
      {{.exif = {{"Title", "T"}}, .iptc = {{"Headline", "H"}}}, ""},
      {{.xmp = {{"Headline", "H"}}}, "<photoshop:Headline>H</photoshop:Headline>"},
      {{.xmp = {{"Caption-Abstract", "C"}, {"Keywords", "k"}, {"UserComment", "{}"}, {"CreatorTool", "x"}}},
       "<photoshop:Caption>C</photoshop:Caption><xmp:Keywords>k</xmp:Keywords><xmp:UserComment>{}</xmp:UserComment>"},
      {{.iptc = {{"Byline", "B"}}}, "<dc:creator><rdf:Seq><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"},
      {{.xmp = {{"Title", ""}}}, "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li></rdf:Alt></dc:title>"},
      // Control characters other than tab, line feed and carriage return are dropped.
      {{.xmp = {{"Headline", std::string("a\x01\tb\n\r\x1F\0c", 9)}}}, "<photoshop:Headline>a\tb\n\rc</photoshop:Headline>"},
      // So are U+FFFE and U+FFFF, which XML forbids as well; U+FFFD and U+10FFFF stay.
      {{.keyword_list = {"a\uFFFD\U0010FFFF\xEF\xBF\xBE", "\xEF\xBF\xBF"}, .xmp = {{"CreateDate", "2024\xEF\xBF\xBE"}}},
       "<dc:subject><rdf:Bag><rdf:li>a\uFFFD\U0010FFFF</rdf:li><rdf:li></rdf:li></rdf:Bag></dc:subject>"
       "<xmp:CreateDate>2024</xmp:CreateDate>"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.set), c.body);
}

TEST(XmpBuilderTest, EachPropertyOnceAndTheFirstWins) {
  TagSet set;
  set.keyword_list = {"list"};
  set.iptc = {{"Title", "iptc"}, {"Rights", "r1"}, {"Copyright", "r2"}};
  set.xmp = {{"Title", "xmp"}, {"Subject", "subject"}};
  EXPECT_EQ(body(set),
            "<dc:subject><rdf:Bag><rdf:li>list</rdf:li></rdf:Bag></dc:subject>"
            "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">r2</rdf:li></rdf:Alt></dc:rights>"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">iptc</rdf:li></rdf:Alt></dc:title>");
}

// Bytes that are not UTF-8 would make the packet ill-formed; guessing what
// they meant would write what nobody said.
TEST(XmpBuilderTest, RefusesValuesThatAreNotUtf8) {
  // One bad value refuses the whole packet, even beside a good keyword. A final E9 is an
  // unfinished sequence, and C0 80 is an overlong form of zero, which UTF-8 forbids.
  const std::pair<TagSet, std::string_view> cases[] = {
      {{.keyword_list = {"ok", "caf\xE9"}}, "a keyword is not UTF-8 text"},
      {{.xmp = {{"Title", "caf\xE9"}}}, "the value of Title is not UTF-8 text"},
      {{.iptc = {{"Byline", "\xC0\x80"}}}, "the value of Byline is not UTF-8 text"},
  };
  for (const auto& [set, message] : cases) {
    const auto packet = build_xmp_packet(set);
    ASSERT_FALSE(packet) << message;
    EXPECT_EQ(packet.error().text(), "[ERR202] Invalid XMP data: " + std::string(message));
  }
  // A value the packet does not hold is no concern of the builder.
  EXPECT_TRUE(build_xmp_packet({.exif = {{"Title", "\xFF"}}, .xmp = {{"Unmapped", "\xFF"}}}));
}

TEST(XmpBuilderTest, XmlCharactersOnly) {
  // The length is given because the string starts with a zero byte. 7F stays, since XML 1.0 allows
  // it.
  EXPECT_EQ(xml_characters_only(std::string("\0a\x01\x08\t\n\r\x0B\x0C\x1F b\x7F", 13)), "a\t\n\r b\x7F");
  EXPECT_EQ(xml_characters_only("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xEE\x80\x80"), "\xEF\xBF\xBD\xEE\x80\x80");
  EXPECT_EQ(xml_characters_only("caf\xE9\x01"), "caf\xE9") << "bytes that are not UTF-8 stay";
}

TEST(XmpBuilderTest, EscapeAndUnescape) {
  EXPECT_EQ(escape_xml("<a href='x'>"), "&lt;a href=&apos;x&apos;&gt;");
  // Escaping leaves control characters alone; dropping them is the work of xml_characters_only().
  EXPECT_EQ(escape_xml("plain \x01 text"), "plain \x01 text");
  // Unescaping is a single pass, so &amp;lt; yields &lt; and not a bare <. A reference that gives
  // no character stays as written: a surrogate, zero, 1114112 (one past U+10FFFF), one without
  // digits or semicolon, or an unknown name.
  const std::pair<const char*, const char*> cases[] = {
      {"&quot;&amp;&apos;&lt;&gt;", "\"&'<>"},
      {"&amp;lt;", "&lt;"},
      {"Children&#39;s &#x27;&#X4E2D;", "Children's '\xE4\xB8\xAD"},
      {"&#xD800; &#0; &#1114112; &#; &#x; &#12 &bogus;", "&#xD800; &#0; &#1114112; &#; &#x; &#12 &bogus;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unescape_xml(in), out) << in;
}

}  // namespace
}  // namespace ordavine
