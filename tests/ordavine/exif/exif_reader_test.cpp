/*
 * Checks how parse_tiff_header turns the bytes of a TIFF block into a map from tag names to texts.
 * The blocks are mostly built by make_block from entries of tag, type, count and value bytes, and
 * some are then damaged by hand. Only a block that is too short or has no byte order mark is
 * expected to be refused; other damage costs single values or entries. All directories write into
 * one map, so the order of reading decides which value a repeated name keeps.
 */
#include <gtest/gtest.h>

#include "exif/test_blocks.hpp"
#include "ordavine/exif.hpp"

namespace ordavine {
namespace {

using test::bytes_of;
using test::longs;
using test::make_block;
using test::shorts;

// Returns an empty map after a failed parse, as EXPECT does not stop the test; a caller's at()
// then throws instead of reading a missing result.
TagMap read_map(const std::vector<std::uint8_t>& block) {
  auto result = parse_tiff_header(block);
  EXPECT_TRUE(result.has_value());
  return result ? result->tags : TagMap{};
}

// Builds a UserComment value: an eight-byte character code, filled up with zeros, then the text.
// The resize would also cut a longer prefix; the longest one used, UNICODE, has seven characters.
std::vector<std::uint8_t> user_comment(std::string_view prefix, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
  out.resize(8, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(ExifReaderTest, RefusesOnlyShortOrUnmarkedBlocks) {
  // Seven bytes are one short of a TIFF header, which has two for the order, two for the magic
  // number and four for the offset of IFD0. The explicit lengths are needed because the literals
  // contain zero bytes.
  EXPECT_EQ(parse_tiff_header(bytes_of(std::string_view("II*\0\x08\0\0", 7))).error().text(), "[ERR201] Invalid EXIF data: Data too short");
  EXPECT_EQ(parse_tiff_header(bytes_of(std::string_view("IM*\0\x08\0\0\0", 8))).error().text(),
            "[ERR201] Invalid EXIF data: Invalid TIFF header");
  // The offset 8 points right at the end of the block, where no directory follows; that is read as
  // no tags, not as an error.
  const auto empty = parse_tiff_header(bytes_of(std::string_view("II*\0\x08\0\0\0", 8)));
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->big_endian);
  EXPECT_TRUE(empty->tags.empty());

  auto block = make_block(true, {{0x0112, 3, 1, shorts(true, {6})}});
  // Byte 3 is the low byte of the big-endian 42.
  block[3] = 43;  // the magic number is not examined
  const auto read = parse_tiff_header(block);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->big_endian);
  EXPECT_EQ(read->tags.at("Orientation"), "6");
}

// GCC 12 at -O3 reports the vectors inside this table as maybe used
// uninitialised when the table is destroyed; every entry is built in full.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(ExifReaderTest, ValueTextsByType) {
  struct Case {
    test::TestEntry entry;
    const char* name;
    std::string text;
  };
  for (const bool be : {false, true}) {
    // Each row has tag, type, count and bytes, then the name and text expected. Three SHORTs are
    // listed, but three LONGs give only their number. A rational keeps "/1", while 72/0 reads
    // "72". ASCII loses its trailing zeros, yet a short value is taken from the whole four-byte
    // field, so the x after "OK\0" shows despite a count of 3. UNICODE comments are big-endian in
    // either block order: D83D DE00 is U+1F600, and the unpaired D800 becomes U+FFFD. An odd
    // number of bytes falls back to the size, 8 + 3 = 11.
    const std::vector<Case> cases = {
        {{0x0112, 3, 1, shorts(be, {6})}, "Orientation", "6"},
        {{0x0102, 3, 3, shorts(be, {8, 8, 8})}, "BitsPerSample", "8, 8, 8"},
        {{0x0128, 3, 0, {}}, "ResolutionUnit", "0 values"},
        {{0x0100, 4, 1, longs(be, {4000})}, "ImageWidth", "4000"},
        {{0x0101, 4, 3, longs(be, {1, 2, 3})}, "ImageHeight", "3 values"},
        {{0x011A, 5, 1, longs(be, {350, 1})}, "XResolution", "350/1"},
        {{0x011B, 5, 1, longs(be, {72, 0})}, "YResolution", "72"},
        {{0x829A, 5, 0, {}}, "ExposureTime", ""},
        {{0x010F, 2, 3, bytes_of(std::string_view("OK\0\0", 4))}, "Make", "OK"},
        {{0x0110, 2, 3, bytes_of(std::string_view("OK\0x", 4))}, "Model", std::string("OK\0x", 4)},
        {{0x0131, 2, 9, bytes_of(std::string_view("Cam\xFFra\0\0\0", 9))}, "Software", "Cam\xEF\xBF\xBDra"},
        {{0x9000, 7, 4, bytes_of("0230")}, "ExifVersion", "30323330"},
        {{0xA000, 7, 0, {}}, "FlashpixVersion", ""},
        {{0x927C, 7, 2048, std::vector<std::uint8_t>(2048, 1)}, "MakerNote", "2048 bytes"},
        {{0x9204, 10, 1, longs(be, {0xFFFFFFFF, 3})}, "ExposureBiasValue", ""},
        {{0x9203, 9, 1, longs(be, {5})}, "BrightnessValue", ""},
        {{0x9286, 7, 21, user_comment("ASCII", bytes_of(std::string_view("{\"a\":1}\0\0\0\0\0\0", 13)))}, "UserComment", "{\"a\":1}"},
        {{0x9286, 7, 10, user_comment("UNICODE", {0x00, 0x41})}, "UserComment", "A"},
        {{0x9286, 7, 12, user_comment("UNICODE", {0xD8, 0x00, 0x00, 0x41})}, "UserComment", "\xEF\xBF\xBD" "A"},
        {{0x9286, 7, 12, user_comment("UNICODE", {0xD8, 0x3D, 0xDE, 0x00})}, "UserComment", "\xF0\x9F\x98\x80"},
        {{0x9286, 7, 11, user_comment("UNICODE", {0x00, 0x41, 0x00})}, "UserComment", "11 bytes"},
        {{0x9286, 7, 8, user_comment("ASCII", {})}, "UserComment", "8 bytes"},
        {{0x9286, 7, 6, bytes_of(std::string_view("ASCII\0", 6))}, "UserComment", "6 bytes"},
        {{0x9286, 7, 10, user_comment("JIS", {0x41, 0x42})}, "UserComment", "10 bytes"},
        {{0x9286, 1, 4, {1, 2, 0xAB, 0xFF}}, "UserComment", "0102abff"},
    };
    for (const Case& c : cases) {
      // In this table the tags from 0x829A up belong in the EXIF directory and the lower ones in
      // IFD0.
      const bool exif_ifd = c.entry.tag >= 0x829A;
      const auto block = exif_ifd ? make_block(be, {}, {c.entry}) : make_block(be, {c.entry});
      const TagMap tags = read_map(block);
      // Checked first because an entry with an empty text must still be present, and at() would
      // throw on a missing one.
      ASSERT_TRUE(tags.contains(c.name)) << c.name;
      EXPECT_EQ(tags.at(c.name), c.text) << c.name << (be ? " MM" : " II");
    }
  }
}
#pragma GCC diagnostic pop

TEST(ExifReaderTest, SkipsUnacceptedTypesAndNamesUnknownTags) {
  // Unrecognised tags share the single name "Unknown", so each one replaces the one before:
  // "title" first, then 9999.
  const auto block = make_block(false, {
                                           {0x0112, 8, 1, shorts(false, {6})},  // SSHORT
                                           {0x0100, 11, 1, longs(false, {1})},  // FLOAT
                                           {0x010E, 2, 6, bytes_of(std::string_view("title\0", 6))},
                                           {0x8825, 4, 1, longs(false, {9999})},
                                       });
  const TagMap tags = read_map(block);
  EXPECT_FALSE(tags.contains("Orientation"));
  EXPECT_FALSE(tags.contains("ImageWidth"));
  EXPECT_EQ(tags.at("Unknown"), "9999");  // the GPS pointer was read last
  EXPECT_EQ(tags.size(), 1u);
}

TEST(ExifReaderTest, ExifIfdIsReadWhereItsPointerStands) {
  const auto ascii = [](std::string_view s) { return bytes_of(std::string(s) + '\0'); };
  // The same tag stands in both directories. Reading the EXIF directory after IFD0's Make entry
  // lets "Nikon" replace "Canon" in the shared map.
  const auto block = make_block(true, {{0x010F, 2, 6, ascii("Canon")}}, {{0x010F, 2, 6, ascii("Nikon")}});
  EXPECT_EQ(read_map(block).at("Make"), "Nikon");
}

TEST(ExifReaderTest, DamageShortensTheResult) {
  // Five entries announced, three present.
  auto block = make_block(false, {{0x0112, 3, 1, shorts(false, {1})},
                                  {0x0128, 3, 1, shorts(false, {2})},
                                  {0x0213, 2, 2, bytes_of(std::string_view("1\0", 2))}});
  // IFD0 starts at offset 8 with its entry count, whose low byte comes first in little-endian
  // order.
  block[8] = 5;
  block.resize(block.size() - 4);  // no next-IFD offset either
  const TagMap tags = read_map(block);
  EXPECT_EQ(tags.size(), 3u);

  // A value whose offset runs past the end reads as the empty text.
  auto cut = make_block(false, {{0x0131, 2, 8, bytes_of(std::string_view("abcdefg\0", 8))}});
  // Eight bytes do not fit into the entry's field, so the value stands at the end of the block,
  // and cutting one byte leaves it incomplete. The tag keeps its place in the map.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(read_map(cut).at("Software"), "");

  // A count near 2^32 does not overflow the size check.
  auto huge = make_block(true, {{0x0101, 4, 0x40000001, longs(true, {8})}});
  // In 32 bits 0x40000001 times 4 would wrap to 4, which looks like a value that fits inline, and
  // the entry would read as a number of values.
  EXPECT_EQ(read_map(huge).at("ImageHeight"), "");
}

TEST(ExifReaderTest, PointerLoopsAndDeepChainsEnd) {
  // IFD0 whose EXIF pointer leads back to IFD0 itself.
  const auto self = make_block(false, {{0x0112, 3, 1, shorts(false, {3})}, {0x8769, 4, 1, longs(false, {8})}});
  // Offset 8 is where IFD0 itself begins; the entry read before the loop must survive.
  EXPECT_EQ(read_map(self).at("Orientation"), "3");

  // A chain of 1000 IFDs, each pointing to the next one.
  std::vector<std::uint8_t> chain = bytes_of(std::string_view("MM\0*\0\0\0\x08", 8));
  // Each directory takes 18 bytes: a count of 2, one entry of 12 and a next-IFD offset of 4. The
  // first starts at 8 and points to 26, and the last points to the end of the block, where nothing
  // follows.
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const std::uint32_t next = static_cast<std::uint32_t>(chain.size()) + 18;
    append_u16(chain, 1, true);
    append_u16(chain, 0x8769, true);
    append_u16(chain, 4, true);
    append_u32(chain, 1, true);
    append_u32(chain, next, true);
    append_u32(chain, 0, true);
  }
  // Only success is required, so the test does not fix how many directories of the chain are
  // followed.
  EXPECT_TRUE(parse_tiff_header(chain).has_value());
}

}  // namespace
}  // namespace ordavine
