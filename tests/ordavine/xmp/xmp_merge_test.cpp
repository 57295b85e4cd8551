/*
 * Merges old packets, in the forms other programs leave them, with packets from build_xmp_packet()
 * and checks the resulting text. merge_xmp_packet() takes the old packet, one built from the
 * merged tags and one built from the given tags. Given properties replace old ones, properties
 * that just the merged tags hold fill gaps, and other old properties are kept. The results are
 * searched with occurrences(), parsed strictly by xml::parse() and read back by parse_xmp().
 */
#include "xmp/xmp_merge.hpp"

#include <gtest/gtest.h>

#include "ordavine/xmp.hpp"
#include "xmp/xml_tree.hpp"

namespace ordavine {
namespace {

// The span views the characters without copying them, so the text has to outlive it. A temporary
// passed to merge() lasts until the whole expression ends, which covers the merge.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa". An element counts twice for a part such as "title>", once for its start tag and once for
// its end tag.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// As a camera or another program leaves it: pretty-printed, one description
// per namespace, single quotes, short-form properties, other prefixes.
constexpr char kOldText[] = R"(<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Other 1.0'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description rdf:about='uuid:1' xmlns:purl='http://purl.org/dc/elements/1.1/'>
  <purl:title><rdf:Alt><rdf:li xml:lang='x-default'>old</rdf:li><rdf:li xml:lang='de'>alt</rdf:li></rdf:Alt></purl:title>
  <purl:subject><rdf:Bag><rdf:li>kept keyword</rdf:li></rdf:Bag></purl:subject>
 </rdf:Description>
 <rdf:Description rdf:about='uuid:1' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='Camera' xmp:Rating='4'/>
 <rdf:Description rdf:about='uuid:1' xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'
   xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmpNote:HasExtendedXMP='0123456789ABCDEF0123456789ABCDEF'>
  <xmpRights:Marked>True</xmpRights:Marked>
  <xmpRights:WebStatement>https://example.invalid/a?b=1&amp;c=2</xmpRights:WebStatement>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>)"
    "\0\0";
// The size comes from the array because a view made from the pointer alone would end at the first
// zero byte. Taking one off sizeof drops the literal's terminator and leaves the two zero bytes of
// padding in the packet.
constexpr std::string_view kOld(kOldText, sizeof kOldText - 1);

TagSet titled(std::string_view title) {
  TagSet tags;
  tags.xmp["Title"] = std::string(title);
  return tags;
}

// No old packet stays nullopt, while an empty one becomes an empty span, so the two reach the
// merge as different inputs. value() throws when a build or the merge fails, so cases that expect
// an error use try_merge().
MergedPacket merge(std::optional<std::string_view> old, const TagSet& merged, const TagSet& given) {
  std::optional<std::span<const std::uint8_t>> old_bytes;
  if (old) old_bytes = bytes_of(*old);
  return merge_xmp_packet(old_bytes, build_xmp_packet(merged).value(), build_xmp_packet(given).value()).value();
}

// Uses the same tags as merged and given, and returns the result unopened so that a test can look
// at its error.
Result<MergedPacket> try_merge(std::string_view old, const TagSet& tags) {
  return merge_xmp_packet(bytes_of(old), build_xmp_packet(tags).value(), build_xmp_packet(tags).value());
}

TEST(XmpMerge, ReplacesTheWrittenPropertiesAndKeepsTheRest) {
  TagSet merged = titled("new & fresh");
  merged.keyword_list = {"kept keyword"};  // read back from the old packet, not given
  // Title is given, so it replaces the old one; the keyword is in the merged tags alone, so the
  // list already in the packet has to stay.
  const auto result = merge(kOld, merged, titled("new & fresh"));
  const std::string& text = result.text;
  ASSERT_TRUE(xml::parse(text)) << text;
  EXPECT_EQ(occurrences(text, "title>"), 2u) << text;  // one element, start and end
  EXPECT_EQ(occurrences(text, ">old<"), 0u);
  // The German alternative "alt" goes with the old title: a written property replaces the whole
  // element, its other languages included.
  EXPECT_EQ(occurrences(text, "alt"), 0u);
  EXPECT_EQ(occurrences(text, "CreatorTool"), 2u) << text;
  EXPECT_EQ(occurrences(text, "Camera"), 0u);
  // The old dc prefix "purl" gives way to the new description's "dc".
  for (std::string_view kept : {"xmp:Rating=\"4\"", "<dc:subject><rdf:Bag><rdf:li>kept keyword</rdf:li>",
                                "<xmpRights:Marked>True</xmpRights:Marked>", "b=1&amp;c=2",
                                "xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""}) {
    EXPECT_EQ(occurrences(text, kept), 1u) << kept << "\n" << text;
  }
  EXPECT_EQ(occurrences(text, "subject>"), 2u) << "the old keyword list stays the only one";
  EXPECT_EQ(occurrences(text, "purl:"), 0u) << text;
  // Three old descriptions and the new one make four. In RDF this attribute names what the
  // properties describe, so a different value would split them between two subjects.
  EXPECT_EQ(occurrences(text, "rdf:about=\"uuid:1\""), 4u) << "the new description agrees with the old";
  // The id is the value of the old packet's xmpNote:HasExtendedXMP attribute, handed back beside
  // the text.
  EXPECT_EQ(result.extension_id, "0123456789ABCDEF0123456789ABCDEF");

  const XmpTags read = parse_xmp(bytes_of(text));
  // parse_xmp() gives the text still escaped, so the & of the title reads back as &amp;.
  EXPECT_EQ(read.tags.at("Title"), "new &amp; fresh");
}

TEST(XmpMerge, WithoutAnOldPacketOrOneHoldingNoPropertiesTheFreshOneStands) {
  const std::string fresh = build_xmp_packet(titled("t")).value();
  // Absent, empty, padding alone, a bare wrapper, and a wrapper around something other than RDF:
  // none has a property to keep, so the result equals the fresh packet byte for byte.
  const std::optional<std::string_view> olds[] = {
      std::nullopt,
      "",
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n   \n<?xpacket end='w'?>",
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>",
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><other/></x:xmpmeta>",
  };
  for (const auto& old : olds) {
    const auto result = merge(old, titled("t"), titled("t"));
    EXPECT_EQ(result.text, fresh) << old.value_or("(none)");
    EXPECT_FALSE(result.extension_id);
  }
}

// A packet is never dropped: one that cannot be read even leniently fails the save.
TEST(XmpMerge, AnOldPacketThatCannotBeReadIsAnError) {
  // Lenient reading has its limits: plain text, elements left open, a declared entity and a bare <
  // in text are refused. A stray & is not among them; a later test shows it being repaired.
  const std::string_view olds[] = {
      "not xml at all",
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>",
      // An entity declared in a document type could expand without bound.
      "<!DOCTYPE x [<!ENTITY a 'aaaaaaaa'>]><x:xmpmeta xmlns:x='adobe:ns:meta/'>&a;</x:xmpmeta>",
      R"(<a xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)",
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><a>1 < 2</a></x:xmpmeta>",
  };
  for (const auto old : olds) {
    const auto result = try_merge(old, titled("t"));
    ASSERT_FALSE(result) << old;
    EXPECT_EQ(result.error().kind(), MetadataError::Kind::InvalidXmp);
    EXPECT_TRUE(result.error().text().starts_with("[ERR202] Invalid XMP data: the picture's packet cannot be read: "))
        << result.error().text();
  }
}

// Without the x:xmpmeta wrapper, as some writers leave it.
TEST(XmpMerge, ABareRdfPacketKeepsItsProperties) {
  const std::string bare =
      R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmp:Rating="3">)"
      R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">old</rdf:li></rdf:Alt></dc:title>)"
      R"(</rdf:Description></rdf:RDF><?xpacket end="w"?>)";
  const auto result = merge(bare, titled("new"), titled("new"));
  ASSERT_TRUE(xml::parse(result.text)) << result.text;
  EXPECT_EQ(occurrences(result.text, "xmp:Rating=\"3\""), 1u) << result.text;
  EXPECT_EQ(occurrences(result.text, ">old<"), 0u) << result.text;
  EXPECT_EQ(parse_xmp(bytes_of(result.text)).tags.at("Title"), "new");
}

// As Lightroom leaves a packet, with `damage` in a property the save keeps.
std::string lightroom_like(std::string_view damage) {
  // The damage goes in unescaped, inside a structure of a namespace the builder does not write.
  // With harmless damage such as "x" the packet is well-formed, and other tests use it that way.
  return std::string(
             R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
             R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/")"
             R"( xmlns:lr="http://ns.adobe.com/lightroom/1.0/" xmlns:exif="http://ns.adobe.com/exif/1.0/")"
             R"( xmlns:own="http://example.invalid/own/" xmp:Rating="4" crs:Exposure2012="+0.50">)"
             R"(<lr:hierarchicalSubject><rdf:Bag><rdf:li>a|b</rdf:li></rdf:Bag></lr:hierarchicalSubject>)"
             R"(<own:Place rdf:parseType="Resource"><own:Name>)") +
         std::string(damage) +
         R"(</own:Name></own:Place>)"
         R"(<exif:UserComment><rdf:Alt><rdf:li xml:lang="x-default">old record</rdf:li></rdf:Alt></exif:UserComment>)"
         R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
}

// What a strict parser refuses is read as its writer meant it, and merged as usual.
TEST(XmpMerge, APacketAStrictParserRefusesIsReadLeniently) {
  struct Case {
    std::string_view damage;
    std::string_view read_as;  // as the merged packet writes it
  };
  // Bytes that are not UTF-8 are read as Windows-1252: E9 is é and 80 the euro sign. An & that
  // starts no usable reference becomes &amp;, while HTML names such as &nbsp; and numbers such as
  // &#233; become their characters. What XML 1.0 forbids is dropped, raw or as a reference such as
  // &#1;, but 7F stays. Literals are split after \x01 and \x7F because a following b or c would
  // count as another hex digit.
  const Case cases[] = {
      {"caf\xE9 \x80", "caf\u00E9 \u20AC"},
      {"fish & chips &; &#; &#xZZ;", "fish &amp; chips &amp;; &amp;#; &amp;#xZZ;"},
      {"a&nbsp;b&eacute;&hellip; &amp; &#233;", "a\u00A0b\u00E9\u2026 &amp; \u00E9"},
      {"a\x01" "b\x1B\x7F&#1;&#xFFFE;c", "ab\x7F" "c"},
      {"\xEF\xBF\xBE", ""},  // U+FFFE
  };
  for (const Case& c : cases) {
    const std::string old = lightroom_like(c.damage);
    // Proves that the case needs lenient reading; if the strict parser took it, the checks below
    // would say nothing about repair.
    ASSERT_FALSE(xml::parse(old)) << c.damage;
    const auto result = merge(old, titled("new"), titled("new"));
    ASSERT_TRUE(xml::parse(result.text)) << result.text;
    for (std::string_view kept : {"xmp:Rating=\"4\"", "crs:Exposure2012=\"+0.50\"",
                                  "<lr:hierarchicalSubject><rdf:Bag><rdf:li>a|b</rdf:li></rdf:Bag></lr:hierarchicalSubject>",
                                  "<exif:UserComment><rdf:Alt><rdf:li xml:lang=\"x-default\">old record</rdf:li>"}) {
      EXPECT_EQ(occurrences(result.text, kept), 1u) << kept << "\n" << result.text;
    }
    const std::string place = "<own:Place rdf:parseType=\"Resource\"><own:Name>" + std::string(c.read_as) + "</own:Name>";
    EXPECT_EQ(occurrences(result.text, place), 1u) << place << "\n" << result.text;
    EXPECT_EQ(parse_xmp(bytes_of(result.text)).tags.at("Title"), "new");
  }
}

// exif:UserComment holds the same record as xmp:UserComment: it follows where it exists.
TEST(XmpMerge, AnOldExifUserCommentFollowsTheWrittenOne) {
  TagSet given;
  given.xmp["UserComment"] = "{\"new\":\"record & more\"}";
  const auto updated = merge(lightroom_like("x"), given, given).text;
  EXPECT_EQ(occurrences(updated, "old record"), 0u) << updated;
  EXPECT_EQ(occurrences(updated, "<exif:UserComment><rdf:Alt><rdf:li xml:lang=\"x-default\">"
                                 "{&quot;new&quot;:&quot;record &amp; more&quot;}</rdf:li></rdf:Alt></exif:UserComment>"),
            1u)
      << updated;
  ASSERT_TRUE(xml::parse(updated)) << updated;

  // Saving no user comment leaves it; a packet without one gets none.
  EXPECT_EQ(occurrences(merge(lightroom_like("x"), titled("t"), titled("t")).text, "old record"), 1u);
  EXPECT_EQ(occurrences(merge(kOld, given, given).text, "exif:UserComment"), 0u);
}

// The builder's own packet, merged over itself, is what the builder makes.
TEST(XmpMerge, ItsOwnPacketComesBackAsTheBuilderWritesIt) {
  // Quotes, angle brackets and an apostrophe test the escaping: the merge has to write them just
  // as the builder does, or the packets differ.
  TagSet tags = titled("a \"quoted\" <title>");
  tags.keyword_list = {"x", "y'z"};
  tags.xmp["UserComment"] = "{\"k\":\"v\"}";
  const std::string packet = build_xmp_packet(tags).value();
  EXPECT_EQ(merge(packet, tags, tags).text, packet);
  // Saving nothing new rewrites only the creator tool, and saving again changes nothing more.
  const std::string once = merge(packet, tags, TagSet{}).text;
  // With no tags given, the third packet still holds the creator tool, which is therefore
  // replaced, while the properties already in the packet stay.
  EXPECT_EQ(merge(once, tags, TagSet{}).text, once);
  EXPECT_EQ(occurrences(once, "<xmp:CreatorTool>"), 1u);
}

TEST(XmpMerge, PropertiesOnlyTheMergedTagsHoldAreAddedWhereMissing) {
  constexpr std::string_view old =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="" xmlns:lr="http://ns.adobe.com/lightroom/1.0/">)"
      R"(<lr:hierarchicalSubject><rdf:Bag><rdf:li>a|b</rdf:li></rdf:Bag></lr:hierarchicalSubject>)"
      R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
  TagSet merged = titled("from elsewhere");
  // Nothing is given and the old packet has no title, so the title of the merged tags fills the
  // gap.
  const auto result = merge(old, merged, TagSet{});
  EXPECT_EQ(occurrences(result.text, "<lr:hierarchicalSubject><rdf:Bag><rdf:li>a|b</rdf:li>"), 1u) << result.text;
  EXPECT_EQ(parse_xmp(bytes_of(result.text)).tags.at("Title"), "from elsewhere");
}

// The reader takes the first occurrence of a name, so a written value must come
// before any kept structure that nests a property of the same name.
TEST(XmpMerge, WrittenValuesComeBeforeKeptStructures) {
  constexpr std::string_view old =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
      R"(<xmpMM:DerivedFrom rdf:parseType="Resource"><dc:title>nested</dc:title></xmpMM:DerivedFrom>)"
      R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
  // The nested dc:title belongs to xmpMM:DerivedFrom, so it neither counts as the old title nor is
  // replaced. If the written title came after it, parse_xmp() would give "nested".
  const auto result = merge(old, titled("written"), titled("written"));
  EXPECT_EQ(occurrences(result.text, "<dc:title>nested</dc:title>"), 1u) << result.text;
  EXPECT_EQ(parse_xmp(bytes_of(result.text)).tags.at("Title"), "written");
}

// The XMP toolkit (exiv2 and the programs built on it) refuses a whole packet
// in which one namespace has two prefixes, as when an old description says
// "xap:" (as Photoshop once did) where the new one says "xmp:".
TEST(XmpMerge, EachNamespaceKeepsOnePrefix) {
  // xap is declared on the wrapper and again on the second description, and names under both have
  // to change: xap:CreateDate relies on the first declaration, xap:Rating on the second.
  constexpr std::string_view old =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" xmlns:xap="http://ns.adobe.com/xap/1.0/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="uuid:1" xap:CreatorTool="Adobe Photoshop CS"><xap:CreateDate>2004-05-06</xap:CreateDate></rdf:Description>)"
      R"(<rdf:Description rdf:about="uuid:1" xmlns:purl="http://purl.org/dc/elements/1.1/" xmlns:xap="http://ns.adobe.com/xap/1.0/">)"
      R"(<purl:rights><rdf:Alt><rdf:li xml:lang="x-default">mine</rdf:li></rdf:Alt></purl:rights><xap:Rating>4</xap:Rating>)"
      R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
  const std::string text = merge(old, titled("new"), titled("new")).text;
  ASSERT_TRUE(xml::parse(text)) << text;
  // The colons keep these searches clear of the namespace addresses, which contain "xap/" and
  // "purl.org" and must stay as they are.
  for (std::string_view gone : {"xap:", "xmlns:xap", "purl:", "xmlns:purl"}) {
    EXPECT_EQ(occurrences(text, gone), 0u) << gone << "\n" << text;
  }
  const XmpTags read = parse_xmp(bytes_of(text));
  EXPECT_EQ(read.tags.at("Title"), "new");
  EXPECT_EQ(read.tags.at("CreateDate"), "2004-05-06");
  EXPECT_EQ(read.tags.at("Rights"), "mine");
  EXPECT_EQ(read.tags.at("CreatorTool"), "ordavine");

  // A prefix that stands for two namespaces leaves every name as it was.
  constexpr std::string_view clash =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="" xmlns:dc="http://example.invalid/other/"><dc:thing>kept</dc:thing></rdf:Description>)"
      R"(</rdf:RDF></x:xmpmeta>)";
  // The old packet binds dc to another namespace than the new description does. Renaming either
  // would need a different prefix, so both meanings stand side by side, and the text must still
  // parse.
  const std::string kept = merge(clash, titled("new"), titled("new")).text;
  ASSERT_TRUE(xml::parse(kept)) << kept;
  EXPECT_EQ(occurrences(kept, "<dc:thing>kept</dc:thing>"), 1u) << kept;
}

// However a packet spells the RDF namespace, the merged one spells it "rdf:",
// declared once, so that the new descriptions are in it; saving again then
// changes nothing.
TEST(XmpMerge, TheRdfNamespaceIsWrittenAsRdf) {
  constexpr std::string_view kRdfUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
  // rdf is the start tag of the RDF element without its brackets, prefix goes before the other RDF
  // names, colon included, and about holds the description's further attributes.
  struct Case {
    std::string_view name;
    std::string wrapper_attributes, rdf, prefix, about;
  };
  const std::string uri(kRdfUri);
  // The default namespace case has no about, because a default namespace does not apply to
  // attributes. In the third case rdf already means urn:not-rdf and rdf1 means urn:one, so the
  // displaced prefix becomes rdf2. In the fourth, rdf changes its meaning at the description,
  // where r takes over for RDF.
  const Case cases[] = {
      {"other prefix", "", "r:RDF xmlns:r=\"" + uri + "\"", "r:", " r:about=\"\""},
      {"default namespace", "", "RDF xmlns=\"" + uri + "\"", "", ""},
      {"rdf bound elsewhere", " xmlns:rdf=\"urn:not-rdf\"", "R:RDF xmlns:R=\"" + uri + "\" xmlns:rdf1=\"urn:one\"", "R:",
       " R:about=\"\" rdf:kept=\"yes\" rdf1:also=\"yes\""},
      {"redeclared inside", "", "rdf:RDF xmlns:rdf=\"" + uri + "\"", "r:",
       " xmlns:r=\"" + uri + "\" xmlns:rdf=\"urn:not-rdf\" r:about=\"\" rdf:kept=\"yes\""},
  };
  for (const Case& c : cases) {
    const std::string p = c.prefix;
    // The end tag needs just the element's name, so c.rdf is cut at its first space: "r:RDF
    // xmlns:r=..." closes as r:RDF.
    const std::string old = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"" + c.wrapper_attributes + "><" + c.rdf + "><" + p +
                            "Description" + c.about +
                            " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
                            " xmp:Rating=\"4\"><dc:title><" + p + "Alt><" + p + "li xml:lang=\"x-default\">old</" + p +
                            "li></" + p + "Alt></dc:title><dc:creator><" + p + "Seq><" + p + "li>Me</" + p + "li></" + p +
                            "Seq></dc:creator></" + p + "Description></" + c.rdf.substr(0, c.rdf.find(' ')) +
                            "></x:xmpmeta>";
    const std::string once = merge(old, titled("new"), titled("new")).text;
    ASSERT_TRUE(xml::parse(once)) << c.name << "\n" << once;
    EXPECT_EQ(occurrences(once, "xmlns:rdf=\"" + uri + "\""), 1u) << c.name << "\n" << once;
    // Searching for the address alone also catches a second declaration under another prefix, such
    // as r.
    EXPECT_EQ(occurrences(once, uri), 1u) << c.name << "\n" << once;
    EXPECT_EQ(occurrences(once, "title>"), 2u) << c.name << "\n" << once;
    // dc:creator is a kept property, yet the RDF elements inside it have to change to the rdf
    // prefix too.
    EXPECT_EQ(occurrences(once, "<dc:creator><rdf:Seq><rdf:li>Me</rdf:li></rdf:Seq></dc:creator>"), 1u)
        << c.name << "\n" << once;
    EXPECT_EQ(occurrences(once, "xmp:Rating=\"4\""), 1u) << c.name << "\n" << once;
    // Two cases put kept="yes" in urn:not-rdf, and it must survive under a prefix other than rdf.
    // The exact name, rdf2, is expected just where rdf1 is taken.
    if (c.about.find("kept") != std::string::npos) {
      // What "rdf" stood for keeps its prefix's new name, clear of the packet's own.
      EXPECT_EQ(occurrences(once, " xmlns:rdf2=\"urn:not-rdf\""), c.name == "rdf bound elsewhere" ? 1u : 0u) << once;
      EXPECT_EQ(occurrences(once, "rdf2:kept=\"yes\""), c.name == "rdf bound elsewhere" ? 1u : 0u) << once;
      EXPECT_EQ(occurrences(once, ":kept=\"yes\""), 1u) << once;
      EXPECT_EQ(occurrences(once, "rdf:kept"), 0u) << once;
    }
    EXPECT_EQ(merge(once, titled("new"), titled("new")).text, once) << c.name;
  }
}

}  // namespace
}  // namespace ordavine
