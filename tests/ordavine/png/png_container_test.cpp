#include "png/png_container.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ordavine/exif.hpp"
#include "ordavine/xmp.hpp"
#include "png/png_text.hpp"
#include "png/zlib_inflate.hpp"
#include "png/png_bytes.hpp"

namespace ordavine::test {
namespace {

Result<TagSet> read(const Bytes& file) {
  MemorySource source(file);
  return read_png(source);
}

Result<Bytes> rewrite(const Bytes& file, const TagSet& merged) { return rewrite_png(file, {merged, merged}); }

std::string packet(std::string_view title, std::vector<std::string> keywords = {}) {
  TagSet tags;
  tags.xmp["Title"] = std::string(title);
  tags.keyword_list = std::move(keywords);
  return build_xmp_packet(tags).value();
}

Bytes new_xmp_chunk(const TagSet& merged) { return itxt_chunk("XML:com.adobe.xmp", build_xmp_packet(merged).value()); }

Bytes exif_chunk(const TagMap& tags, bool big_endian) { return chunk("eXIf", build_exif_ifd(tags, big_endian).value()); }

std::size_t count_of(const Bytes& haystack, const Bytes& needle) {
  std::size_t count = 0;
  for (auto at = haystack.begin();
       (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++at) {
    ++count;
  }
  return count;
}

std::size_t position_of(const Bytes& haystack, const Bytes& needle) {
  return static_cast<std::size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                                  haystack.begin());
}

TEST(PngRead, RefusesAWrongSignature) {
  auto tags = read(concat({text_bytes("GIF89a.."), kIhdr, kIend}));
  ASSERT_FALSE(tags);
  EXPECT_EQ(tags.error().text(), "[ERR102] Invalid PNG format: Invalid PNG signature");
}

TEST(PngRead, EndsQuietlyAfterAWholeChunkButNotInsideOne) {
  auto tags = read(concat({kSignature, kIhdr, {0, 0}}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("ImageWidth"), "640");
  EXPECT_EQ(tags->exif.at("ImageHeight"), "480");

  Bytes cut = concat({kSignature, kIhdr, kIdat});
  cut.pop_back();
  tags = read(cut);
  ASSERT_FALSE(tags);
  EXPECT_EQ(tags.error().text(), "IO error: failed to fill whole buffer");
}

// A declared length the rest of the file cannot hold is refused before any allocation.
TEST(PngRead, RefusesADeclaredLengthBeyondTheFile) {
  Bytes file = concat({kSignature, kIhdr});
  put_u32(file, 0xFFFFFFF0u);
  file.insert(file.end(), {'t', 'E', 'X', 't', 'a', 0, 'b'});
  auto tags = read(file);
  ASSERT_FALSE(tags);
  EXPECT_EQ(tags.error().kind(), MetadataError::Kind::Io);
}

TEST(PngRead, ExifChunkReplacesTheHeaderSize) {
  auto tags = read(concat({kSignature, kIhdr, exif_chunk({{"Make", "Canon"}}, false), kIdat, kIend}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "Canon");
  EXPECT_FALSE(tags->exif.contains("ImageWidth"));
}

TEST(PngRead, KeywordTextsApplyOnlyWhileTheListIsEmpty) {
  auto tags = read(concat({kSignature, kIhdr, text_chunk("Keywords", " sea , sky,, sun "),
                           text_chunk("Keywords", "other"), kIdat, kIend}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->keyword_list, (std::vector<std::string>{"sea", "sky", "sun"}));

  tags = read(concat({kSignature, kIhdr, text_chunk("Keywords", "sea"),
                      itxt_chunk("XML:com.adobe.xmp", packet("t", {"from xmp"})), kIdat, kIend}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->keyword_list, (std::vector<std::string>{"from xmp"}));
}

TEST(PngRead, ReadsXmpFromEveryKindOfTextChunk) {
  const std::string xmp = packet("found", {"k"});
  for (const Bytes& text : {text_chunk("XML:com.adobe.xmp", xmp), ztxt_chunk("XML:com.adobe.xmp", zlib_compressed(xmp)),
                            itxt_chunk("XML:com.adobe.xmp", xmp), itxt_chunk("XML:com.adobe.xmp", xmp, true)}) {
    auto tags = read(concat({kSignature, kIhdr, text, kIdat, kIend}));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->xmp.at("Title"), "found");
    EXPECT_EQ(tags->iptc.at("Title"), "found");
    EXPECT_EQ(tags->keyword_list, (std::vector<std::string>{"k"}));
  }
}

TEST(PngRead, DamagedTextChunks) {
  // An XMP iTXt without the zero byte after its language tag applies an empty text.
  const Bytes malformed = chunk("iTXt", concat({text_bytes("XML:com.adobe.xmp"), {0, 0, 0}, text_bytes("en")}));
  auto tags = read(concat({kSignature, kIhdr, itxt_chunk("XML:com.adobe.xmp", packet("t", {"k"})), malformed, kIdat}));
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->xmp.empty());
  EXPECT_TRUE(tags->keyword_list.empty());

  // A zTXt stream that does not inflate is passed over.
  tags = read(concat({kSignature, kIhdr, ztxt_chunk("Keywords", text_bytes("not zlib")), kIdat}));
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->keyword_list.empty());
}

TEST(PngInflate, RefusesStreamsBeyondTheLimit) {
  const std::string big(4096, 'a');
  EXPECT_EQ(inflate_zlib(zlib_compressed(big)).value().size(), big.size());
  auto capped = inflate_zlib(zlib_compressed(big), 1000);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind(), MetadataError::Kind::Parse);
  auto cut = zlib_compressed(big);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(inflate_zlib(cut));
}

TEST(PngRewrite, InsertsXmpThenBigEndianExifBeforeTheFirstImageData) {
  const Bytes file = concat({kSignature, kIhdr, kIdat, kIdat, kIend});
  TagSet merged;
  merged.exif["Make"] = "Canon";
  auto out = rewrite(file, merged);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, concat({kSignature, kIhdr, new_xmp_chunk(merged), exif_chunk(merged.exif, true), kIdat, kIdat, kIend}));
}

// Apple's iDOT chunk locates the image data by its distance from the iDOT
// chunk, so its decoders read a picture whose chunks moved in between wrongly.
TEST(PngRewrite, InsertsBeforeAnIdotChunkThatLeadsToTheImageData) {
  Bytes offsets;  // two halves of 240 rows, the second's image data 40 + kIdat bytes from the iDOT chunk
  const auto second = static_cast<std::uint32_t>(40 + kIdat.size());
  for (std::uint32_t value : {2u, 0u, 240u, 40u, 240u, 240u, second}) put_u32(offsets, value);
  const Bytes idot = chunk("iDOT", offsets);
  TagSet merged;
  merged.exif["Make"] = "Canon";
  auto out = rewrite(concat({kSignature, kIhdr, idot, kIdat, kIdat, kIend}), merged);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, concat({kSignature, kIhdr, new_xmp_chunk(merged), exif_chunk(merged.exif, true), idot, kIdat, kIdat, kIend}));
}

TEST(PngRewrite, RecomputesWrongCrcsAndDropsWhatFollowsTheEnd) {
  const Bytes bad_crc = text_chunk("Comment", "hi");
  Bytes wrong = bad_crc;
  wrong.back() ^= 0xFF;
  auto out = rewrite(concat({kSignature, kIhdr, wrong, kIdat, kIend, text_chunk("After", "end")}), TagSet{});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, concat({kSignature, kIhdr, bad_crc, new_xmp_chunk(TagSet{}), kIdat, kIend}));
}

TEST(PngRewrite, ReplacesKeywordITxtButKeepsKeywordTExt) {
  const Bytes plain = text_chunk("Keywords", "a,b");
  auto out = rewrite(concat({kSignature, kIhdr, plain, itxt_chunk("Keywords", "c"), kIdat, kIend}), TagSet{});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, concat({kSignature, kIhdr, plain, new_xmp_chunk(TagSet{}), kIdat, kIend}));
}

// A maker note's offsets are in the block's own byte order.
TEST(PngRewrite, OldExifKeepsItsByteOrder) {
  TagSet merged;
  merged.exif["Make"] = "Canon";
  auto out = rewrite(concat({kSignature, kIhdr, exif_chunk({{"Model", "X"}}, false), kIdat, kIend}), merged);
  ASSERT_TRUE(out);
  auto tags = read(*out);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "Canon");
  EXPECT_EQ(tags->exif.at("Model"), "X");
  EXPECT_EQ(count_of(*out, text_bytes("eXIfII")), 1u);
}

// Some writers put JPEG's "Exif" identifier and two zero bytes before the
// block; readers pass over it, and a save must not lose the block behind it.
TEST(PngRewrite, AnExifChunkWithTheJpegIdentifierIsReadAndKept) {
  const Bytes block = build_exif_ifd({{"Model", "X"}, {"Make", "Old"}}, false).value();
  const Bytes file = concat({kSignature, kIhdr, chunk("eXIf", concat({text_bytes({"Exif\0\0", 6}), block})), kIdat, kIend});
  auto before = read(file);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->exif.at("Model"), "X");

  TagSet merged = *before;
  merged.exif["Make"] = "Canon";
  auto out = rewrite(file, merged);
  ASSERT_TRUE(out);
  auto tags = read(*out);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "Canon");
  EXPECT_EQ(tags->exif.at("Model"), "X");
  EXPECT_EQ(count_of(*out, text_bytes("eXIfII")), 1u) << "written as the standard asks";
}

// Later copies would hide the new values from a reader, so they go.
TEST(PngRewrite, DropsExifAndXmpChunksAfterTheNewOnes) {
  const Bytes file = concat({kSignature, kIhdr, kIdat, exif_chunk({{"Make", "late"}}, true),
                             itxt_chunk("XML:com.adobe.xmp", packet("late")), text_chunk("XML:com.adobe.xmp", packet("late")),
                             ztxt_chunk("XML:com.adobe.xmp", zlib_compressed(packet("late"))), kIend});
  MemorySource source(file);
  TagSet merged = read_png(source).value();
  merged.xmp["Title"] = "new";
  merged.iptc["Title"] = "new";
  merged.exif["Make"] = "new";
  auto out = rewrite(file, merged);
  ASSERT_TRUE(out);
  EXPECT_EQ(count_of(*out, text_bytes("late")), 0u);
  auto tags = read(*out);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->xmp.at("Title"), "new");
  EXPECT_EQ(tags->exif.at("Make"), "new");
}

// A program that adds a packet of its own instead of editing the one there
// leaves properties in both; the later one's value stands where both hold one.
TEST(PngRewrite, PropertiesOfEveryXmpChunkStay) {
  const auto with = [](std::string_view properties) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
           std::string(properties) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  };
  const Bytes file = concat({kSignature, kIhdr, itxt_chunk("XML:com.adobe.xmp", with("<xmp:Rating>5</xmp:Rating><xmp:Label>Old</xmp:Label>")),
                             kIdat, itxt_chunk("XML:com.adobe.xmp", with("<xmp:Label>Red</xmp:Label>")), kIend});
  TagSet merged;
  merged.xmp["Title"] = "new";
  auto out = rewrite(file, merged);
  ASSERT_TRUE(out);
  for (std::string_view kept : {"<xmp:Rating>5</xmp:Rating>", "<xmp:Label>Red</xmp:Label>"}) {
    EXPECT_EQ(count_of(*out, text_bytes(kept)), 1u) << kept;
  }
  EXPECT_EQ(count_of(*out, text_bytes("Old")), 0u);
  EXPECT_EQ(count_of(*out, text_bytes("XML:com.adobe.xmp")), 1u);
  EXPECT_EQ(read(*out)->xmp.at("Title"), "new");
}

// As ImageMagick keeps a profile in a text chunk: its name, its length and its
// bytes in hexadecimal lines.
std::string raw_profile(std::string_view name, const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\n" + std::string(name) + "\n" + std::string(8 - std::to_string(bytes.size()).size(), ' ') +
                     std::to_string(bytes.size()) + "\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    if (i % 36 == 35) text += '\n';
  }
  return text + "\n";
}

TEST(PngRead, TakesExifAndXmpFromRawProfilesOnlyWhereNoChunkHoldsThem) {
  const Bytes block = build_exif_ifd({{"Make", "profile"}}, true).value();
  const Bytes profile = text_chunk("Raw profile type exif", raw_profile("exif", concat({text_bytes({"Exif\0\0", 6}), block})));
  const Bytes xmp_profile = ztxt_chunk("Raw profile type xmp", zlib_compressed(raw_profile("xmp", text_bytes(packet("p")))));
  auto tags = read(concat({kSignature, kIhdr, profile, xmp_profile, kIdat, kIend}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "profile");
  EXPECT_EQ(tags->xmp.at("Title"), "p");

  tags = read(concat({kSignature, kIhdr, profile, xmp_profile, kIdat, exif_chunk({{"Make", "chunk"}}, true),
                      itxt_chunk("XML:com.adobe.xmp", packet("c")), kIend}));
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->exif.at("Make"), "chunk");
  EXPECT_EQ(tags->xmp.at("Title"), "c");
}

// Wherever the EXIF block lay, it is carried over into one "eXIf" chunk before
// the image data, and the old copies go.
TEST(PngRewrite, CarriesExifOverFromWhereverItLies) {
  const Bytes block = build_exif_ifd({{"Make", "Canon"}, {"Model", "old"}}, false).value();
  const Bytes exif_header{'E', 'x', 'i', 'f', 0, 0};
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"after the image data", concat({kSignature, kIhdr, kIdat, chunk("eXIf", block), kIend})},
      {"raw profile exif", concat({kSignature, kIhdr, text_chunk("Raw profile type exif", raw_profile("exif", concat({exif_header, block}))), kIdat, kIend})},
      {"raw profile APP1, compressed", concat({kSignature, kIhdr, kIdat,
                                               ztxt_chunk("Raw profile type APP1", zlib_compressed(raw_profile("APP1", concat({exif_header, block})))), kIend})},
  };
  for (const auto& c : cases) {
    MemorySource source(c.file);
    TagSet merged = read_png(source).value();
    TagSet given;
    given.exif["Model"] = merged.exif["Model"] = "new";
    auto out = rewrite_png(c.file, {merged, given});
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(count_of(*out, text_bytes("eXIf")), 1u) << c.name;
    EXPECT_EQ(count_of(*out, text_bytes("Raw profile")), 0u) << c.name;
    EXPECT_LT(position_of(*out, text_bytes("eXIfII")), position_of(*out, kIdat)) << c.name;
    auto tags = read(*out);
    ASSERT_TRUE(tags) << c.name;
    EXPECT_EQ(tags->exif.at("Make"), "Canon") << c.name;
    EXPECT_EQ(tags->exif.at("Model"), "new") << c.name;
  }
}

// A raw-profile text that starts like EXIF but holds no TIFF header is not an
// EXIF block, any more than such an "eXIf" chunk is: the save writes its
// block as for a picture without one and leaves the text as it was.
TEST(PngRewrite, ARawProfileWithoutATiffHeaderIsNoExifBlock) {
  const Bytes profile =
      text_chunk("Raw profile type exif", raw_profile("exif", text_bytes({"Exif\0\0not a TIFF header", 23})));
  const Bytes file = concat({kSignature, kIhdr, profile, kIdat, kIend});
  TagSet given;
  given.exif["UserComment"] = "new";
  auto out = rewrite_png(file, {given, given});
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(count_of(*out, profile), 1u);
  EXPECT_EQ(count_of(*out, text_bytes("eXIfMM")), 1u);
  EXPECT_EQ(read(*out).value().exif.at("UserComment"), "new");
}

TEST(PngRewrite, CarriesARawProfilePacketIntoTheOneXmpChunk) {
  const std::string old_packet =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
      R"(<rdf:Description rdf:about="" xmlns:xmpRights="http://ns.adobe.com/xap/1.0/rights/" xmpRights:Marked="True"/>)"
      R"(</rdf:RDF></x:xmpmeta>)";
  const Bytes file = concat({kSignature, kIhdr, ztxt_chunk("Raw profile type xmp", zlib_compressed(raw_profile("xmp", text_bytes(old_packet)))), kIdat, kIend});
  TagSet given;
  given.xmp["Title"] = "new";
  auto out = rewrite_png(file, {given, given});
  ASSERT_TRUE(out);
  EXPECT_EQ(count_of(*out, text_bytes("XML:com.adobe.xmp")), 1u);
  EXPECT_EQ(count_of(*out, text_bytes("Raw profile")), 0u);
  EXPECT_EQ(count_of(*out, text_bytes("xmpRights:Marked=\"True\"")), 1u);
  EXPECT_EQ(read(*out).value().xmp.at("Title"), "new");
}

// Texts nobody reads here are never inflated, however many there are; the
// ones that are read inflate to no more than the file's budget together.
TEST(PngRead, InflatesOnlyTheTextsItUsesWithinABudget) {
  Bytes many{kSignature.begin(), kSignature.end()};
  many = concat({many, kIhdr});
  const Bytes comment = ztxt_chunk("Comment", zlib_compressed(std::string(1 << 20, 'c')));
  for (int i = 0; i < 120; ++i) many = concat({many, comment});
  many = concat({many, kIdat, kIend});
  InflateBudget budget;
  MemorySource source(many);
  ASSERT_TRUE(read_png(source, budget));
  EXPECT_EQ(budget.inflated(), 0u);

  const std::string first = packet("first") + std::string(600 - packet("first").size(), ' ');
  const Bytes file = concat({kSignature, kIhdr, ztxt_chunk("XML:com.adobe.xmp", zlib_compressed(first)),
                             ztxt_chunk("XML:com.adobe.xmp", zlib_compressed(packet("second") + std::string(600, ' '))),
                             ztxt_chunk("XML:com.adobe.xmp", zlib_compressed(packet("third"))), kIdat, kIend});
  InflateBudget small(1000);
  MemorySource capped(file);
  auto tags = read_png(capped, small);
  ASSERT_TRUE(tags);
  EXPECT_LE(small.inflated(), 1000u);
  EXPECT_EQ(tags->xmp.at("Title"), "first");
}

// Title and Description texts follow the written values where they exist, in
// their own kind of chunk while the text fits Latin-1; none is created.
TEST(PngRewrite, TitleAndDescriptionTextsFollowTheWrittenOnes) {
  TagSet given;
  given.xmp["Title"] = "Caf\xC3\xA9";
  given.xmp["Description"] = "港口";
  const struct {
    Bytes old;
    Bytes expected;
  } cases[] = {
      {text_chunk("Title", "old"), text_chunk("Title", "Caf\xE9")},
      {ztxt_chunk("Title", zlib_compressed("old")), ztxt_chunk("Title", zlib_compressed("Caf\xE9"))},
      {text_chunk("Description", "old"), itxt_chunk("Description", "港口")},
      {ztxt_chunk("Description", zlib_compressed("old")), itxt_chunk("Description", "港口", true)},
      {text_chunk("Comment", "old"), text_chunk("Comment", "old")},
  };
  for (const auto& c : cases) {
    const Bytes file = concat({kSignature, kIhdr, c.old, kIdat, kIend});
    auto out = rewrite_png(file, {given, given});
    ASSERT_TRUE(out);
    EXPECT_EQ(count_of(*out, c.expected), 1u) << &c - cases;
    const std::size_t copies = count_of(*out, text_bytes({"Title\0", 6})) + count_of(*out, text_bytes({"Description\0", 12}));
    EXPECT_EQ(copies, c.old == c.expected ? 0u : 1u);
  }
}

// A language-tagged text is a translation: the written text goes to the
// untagged chunk, or, where there is none, to the first tagged one, which
// then carries no tag; the other translations stay.
TEST(PngRewrite, ALanguageTaggedTitleLosesItsTagOrStays) {
  const auto tagged = [](std::string_view language, std::string_view text) {
    return chunk("iTXt", concat({text_bytes({"Title\0\0\0", 8}), text_bytes(language), {0}, text_bytes("タイトル"), {0},
                                 text_bytes(text)}));
  };
  TagSet given;
  given.xmp["Title"] = "新";
  const struct {
    std::vector<Bytes> old;
    std::vector<Bytes> expected;
  } cases[] = {
      {{tagged("ja", "古い")}, {itxt_chunk("Title", "新")}},
      {{tagged("ja", "古い"), tagged("de", "alt")}, {itxt_chunk("Title", "新"), tagged("de", "alt")}},
      {{tagged("ja", "古い"), text_chunk("Title", "old")}, {tagged("ja", "古い"), itxt_chunk("Title", "新")}},
  };
  const auto joined = [](const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  for (const auto& c : cases) {
    const Bytes file = concat({kSignature, kIhdr, joined(c.old), kIdat, kIend});
    auto out = rewrite_png(file, {given, given});
    ASSERT_TRUE(out);
    EXPECT_EQ(count_of(*out, text_bytes({"Title\0", 6})), c.expected.size()) << &c - cases;
    EXPECT_EQ(count_of(*out, joined(c.expected)), 1u) << &c - cases;
  }
}

// An IPTC record kept as a raw profile takes the title as a JPEG's does:
// bytes after its last dataset stay, and a record that cannot be read whole
// refuses the save rather than keep its old title beside the new ones.
TEST(PngRewrite, AnIptcProfileTakesTheTitleOrRefusesTheSave) {
  const Bytes old_title = text_bytes({"\x1C\x02\x05\x00\x03old", 8});
  const Bytes new_title = text_bytes({"\x1C\x02\x05\x00\x03new", 8});
  const auto file = [](const Bytes& record) {
    return concat({kSignature, kIhdr, text_chunk("Raw profile type iptc", raw_profile("iptc", record)), kIdat, kIend});
  };
  TagSet given;
  given.xmp["Title"] = "new";
  const Bytes stray = text_bytes({"\x07stray\0", 7});
  auto out = rewrite(file(concat({old_title, stray})), given);
  ASSERT_TRUE(out);
  EXPECT_EQ(count_of(*out, text_bytes(raw_profile("iptc", concat({new_title, stray})))), 1u);

  for (const Bytes& unreadable : {concat({old_title, text_bytes("\x07\x1C\x02")}), Bytes(old_title.begin(), old_title.end() - 1)}) {
    out = rewrite(file(unreadable), given);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), MetadataError::Kind::InvalidIptc);
  }
}

TEST(PngRewrite, RefusesAFileWithoutImageDataOrEnd) {
  auto out = rewrite(concat({kSignature, kIhdr, text_chunk("Comment", "x")}), TagSet{});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), MetadataError::Kind::InvalidPng);
}

}  // namespace
}  // namespace ordavine::test
