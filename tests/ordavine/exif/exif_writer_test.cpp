/*
 * Pins down what build_exif_ifd writes, from exact bytes up to values read back. The first tests
 * compare whole blocks or pick fields at computed offsets; later ones feed blocks to
 * parse_tiff_header and so exercise writer and reader together. Rejected numbers call
 * build_exif_ifd directly, since the build helper records an error as a test failure.
 */
#include <gtest/gtest.h>

#include "exif/test_blocks.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes build(const TagMap& tags, bool big_endian) {
  auto block = build_exif_ifd(tags, big_endian);
  // Non-fatal: after a failed build the test runs on with empty bytes.
  EXPECT_TRUE(block.has_value()) << block.error().text();
  return block ? *block : Bytes{};
}

TEST(ExifWriterTest, ExactSmallBlocks) {
  // IFD0 holds just the EXIF pointer: 8 header bytes plus 2 + 12 + 4 put the EXIF IFD at 26, and
  // 18 more put the comment at 44. Its count of 11 is the 8-byte character code, two characters
  // and a closing zero.
  EXPECT_EQ(build({{"UserComment", "{}"}}, true),
            (Bytes{'M', 'M', 0, 42, 0, 0, 0, 8,
                   0, 1, 0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0,
                   0, 1, 0x92, 0x86, 0, 7, 0, 0, 0, 11, 0, 0, 0, 44, 0, 0, 0, 0,
                   'A', 'S', 'C', 'I', 'I', 0, 0, 0, '{', '}', 0}));
  // One SHORT fits in the entry's 4-byte value field, so the block ends at 26 with no value area.
  EXPECT_EQ(build({{"Orientation", "6"}}, false),
            (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
  // Resolutions are RATIONAL, so "350" becomes 350/1 in the value area.
  EXPECT_EQ(build({{"XResolution", "350"}}, true),
            (Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0,
                   0, 0, 0x01, 0x5E, 0, 0, 0, 1}));
  const Bytes empty{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(build({}, true), empty);
  // These names yield neither an entry nor an error.
  EXPECT_EQ(build({{"Title", "T"}, {"Headline", "H"}, {"Description", "D"}}, true), empty);
}

// TIFF wants every value on a word boundary.
TEST(ExifWriterTest, LongValuesFollowEachOtherAtEvenOffsets) {
  const Bytes block = build({{"Make", "Cano"}, {"Model", "EOS R"}}, true);
  // IFD0 of two entries, so the value area starts at 14 + 24 = 38.
  ASSERT_EQ(block.size(), 38u + 5 + 1 + 6);
  EXPECT_EQ(read_u32(block, 10 + 8, true), 38u);       // Make: 5 bytes
  EXPECT_EQ(read_u32(block, 10 + 12 + 8, true), 44u);  // Model after one zero byte
  EXPECT_EQ(block[43], 0);
}

TEST(ExifWriterTest, DirectoriesByTagRange) {
  const Bytes with_exif = build({{"Copyright", "me"}, {"ExposureTime", "1/125"}}, false);
  const auto read = parse_tiff_header(with_exif);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->tags.at("Copyright"), "me");
  EXPECT_EQ(read->tags.at("ExposureTime"), "1/125");
  EXPECT_EQ(read_u16(with_exif, 8, false), 2);  // Copyright and the EXIF pointer
  const Bytes without_exif = build({{"Copyright", "me"}}, false);
  EXPECT_EQ(read_u16(without_exif, 8, false), 1);
}

TEST(ExifWriterTest, NumbersAndTheirErrors) {
  const std::pair<const char*, const char*> good[] = {{"+4000", "4000"}, {"4294967295", "4294967295"}, {"007", "7"}};
  for (const auto& [text, read] : good) {
    EXPECT_EQ(parse_tiff_header(build({{"ImageWidth", text}}, true))->tags.at("ImageWidth"), read) << text;
  }
  // The limit depends on the tag: 4294967296 is one past 32 bits for ImageWidth, while Orientation
  // is a SHORT and stops at 65535. The message quotes the text unchanged, even when it is empty.
  const std::pair<const char*, const char*> bad[] = {
      {"ImageWidth", "-1"}, {"ImageWidth", " 4000"}, {"ImageWidth", "4000px"}, {"ImageWidth", ""},
      {"ImageWidth", "+"},  {"ImageWidth", "4294967296"}, {"Orientation", "70000"}, {"ISO", "x"},
  };
  for (const auto& [name, text] : bad) {
    const auto result = build_exif_ifd({{name, text}}, true);
    ASSERT_FALSE(result.has_value()) << name << " " << text;
    EXPECT_EQ(result.error().text(), std::string("[ERR201] Invalid EXIF data: Invalid number: ") + text);
  }
}

TEST(ExifWriterTest, RationalTexts) {
  // Unlike whole numbers, unusable rational text is no error but reads back as 0/1. A second slash
  // and what follows are dropped, and 5/0 comes back as the bare numerator.
  const std::pair<const char*, const char*> cases[] = {
      {"28/10", "28/10"}, {"1/2/3", "1/2"}, {"f/2.8", "0/1"}, {"2.8", "0/1"}, {"", "0/1"}, {"5/0", "5"}, {"350", "350/1"},
  };
  for (const auto& [text, read] : cases) {
    EXPECT_EQ(parse_tiff_header(build({{"FNumber", text}}, false))->tags.at("FNumber"), read) << text;
  }
}

TEST(ExifWriterTest, TextsRoundTripThroughTheReader) {
  const TagMap tags = {{"Make", "Canon"},       {"Orientation", "6"},    {"ExifVersion", "0230"},
                       {"UserComment", "{\"k\":\"値\"}"}, {"ImageWidth", "4000"}, {"DateTimeOriginal", "2024:01:02 03:04:05"},
                       {"ISO", "200"},          {"ExposureTime", "1/125"}};
  for (const bool be : {false, true}) {
    const auto read = parse_tiff_header(build(tags, be));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->big_endian, be);
    EXPECT_EQ(read->tags.at("Make"), "Canon");
    EXPECT_EQ(read->tags.at("Orientation"), "6");
    // The reader gives this value as the hex of its four ASCII bytes.
    EXPECT_EQ(read->tags.at("ExifVersion"), "30323330");
    EXPECT_EQ(read->tags.at("UserComment"), "{\"k\":\"値\"}");
    EXPECT_EQ(read->tags.at("ImageWidth"), "4000");
    EXPECT_EQ(read->tags.at("DateTimeOriginal"), "2024:01:02 03:04:05");
    EXPECT_EQ(read->tags.at("ISOSpeedRatings"), "200");
    EXPECT_EQ(read->tags.at("ExposureTime"), "1/125");
  }
}

}  // namespace
}  // namespace ordavine
