/*
 * Checks how a save brings the density in a JFIF payload in line with the EXIF resolution:
 * print_resolution makes whole numbers of the tags or gives nothing, and updated_jfif_app0 makes a
 * new payload of them, or gives nothing where the old one stays.
 */
#include "jpeg/jfif_density.hpp"

#include <gtest/gtest.h>

#include "tags/test_bytes.hpp"

namespace ordavine::test {
namespace {

// "JFIF", zero, version 1.01, units, densities, no thumbnail.
Bytes jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  return concat({text_bytes({"JFIF\0\1\1", 7}),
                 {units, static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y >> 8),
                  static_cast<std::uint8_t>(y), 0, 0}});
}

TEST(JfifDensity, FollowsTheResolutionWhereItStatesOne) {
  // Units 1 means per inch and 2 per centimetre, so unit and numbers change together: 28 per
  // centimetre becomes 350 per inch. The last payload below ends after its units byte, before the
  // densities.
  const PrintResolution per_inch{350, 350, false}, per_centimetre{138, 140, true};
  const struct {
    Bytes old;
    PrintResolution resolution;
    std::optional<Bytes> expected;
  } cases[] = {
      {jfif(1, 72, 72), per_inch, jfif(1, 350, 350)},
      {jfif(2, 28, 28), per_inch, jfif(1, 350, 350)},
      {jfif(1, 72, 72), per_centimetre, jfif(2, 138, 140)},
      {jfif(0, 1, 1), per_inch, std::nullopt},      // an aspect ratio alone
      {jfif(3, 72, 72), per_inch, std::nullopt},    // no unit JFIF defines
      {jfif(1, 350, 350), per_inch, std::nullopt},  // already the same
      {text_bytes({"JFIF\0\1\1\1", 8}), per_inch, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(updated_jfif_app0(c.old, c.resolution), c.expected) << &c - cases;
}

TEST(PrintResolution, FromTheMergedExifWhenTheSaveWritesIt) {
  const auto resolution = [](TagMap given, TagMap merged) {
    TagSet given_set, merged_set;
    given_set.exif = std::move(given);
    merged_set.exif = std::move(merged);
    return print_resolution(TagUpdate{merged_set, given_set});
  };
  // The given tags decide whether there is a resolution at all, the merged ones supply its
  // numbers: below, 350 is given but 275/2 = 137.5 is merged, and 138 comes out.
  const TagMap written = {{"XResolution", "350"}, {"YResolution", "350"}};
  const auto inch = resolution(written, {{"XResolution", "350"}, {"YResolution", "700/2"}});
  ASSERT_TRUE(inch);
  EXPECT_EQ(std::tuple(inch->x, inch->y, inch->per_centimetre), std::tuple(350, 350, false));
  const auto centimetre = resolution(written, {{"XResolution", "275/2"}, {"YResolution", "138"}, {"ResolutionUnit", "3"}});
  ASSERT_TRUE(centimetre);
  EXPECT_EQ(std::tuple(centimetre->x, centimetre->y, centimetre->per_centimetre), std::tuple(138, 138, true));
  // Nothing comes of an empty given set, of unit 1 (no absolute unit), of a zero denominator, or
  // of 70000, which a 16-bit density cannot hold.
  EXPECT_FALSE(resolution({}, {{"XResolution", "72/1"}, {"YResolution", "72/1"}}));
  EXPECT_FALSE(resolution(written, {{"XResolution", "350"}, {"YResolution", "350"}, {"ResolutionUnit", "1"}}));
  EXPECT_FALSE(resolution(written, {{"XResolution", "350/0"}, {"YResolution", "350"}}));
  EXPECT_FALSE(resolution(written, {{"XResolution", "70000"}, {"YResolution", "350"}}));
}

}  // namespace
}  // namespace ordavine::test
