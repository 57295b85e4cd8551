/*
 * Checks trimming, case mapping and keyword splitting on literal UTF-8 bytes, comparing the
 * results byte by byte.
 */
#include <gtest/gtest.h>

#include "ordavine/text.hpp"

namespace ordavine {
namespace {

TEST(TrimWhiteSpaceTest, UsesTheUnicodeSet) {
  EXPECT_EQ(trim_white_space(" \t\n\v\f\r a b \xC2\xA0"), "a b");
  // U+3000 stands before the x, U+2028 and U+0085 after it; characters of two and three bytes have
  // to go whole.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xE2\x80\xA8\xC2\x85"), "x");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  // A lone 0xFF is not well-formed UTF-8: it stays, and the space after it still goes.
  EXPECT_EQ(trim_white_space("\xFF "), "\xFF");
}

TEST(TrimWhiteSpaceTest, KeepsInnerWhiteSpace) {
  EXPECT_EQ(trim_white_space("\u00A0 new york\u3000city \u3000"), "new york\u3000city");
  EXPECT_EQ(trim_white_space("\u3000"), "");
}

TEST(CaseMappingTest, MapsEachCharacterOneToOne) {
  const struct {
    std::string text, lower, upper;
  } cases[] = {
      {"JpG", "jpg", "JPG"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},          // Été
      {"\xCE\xA3\xCF\x83", "\xCF\x83\xCF\x83", "\xCE\xA3\xCE\xA3"},              // Σσ
      {"\xE7\x8C\xAB" "1", "\xE7\x8C\xAB" "1", "\xE7\x8C\xAB" "1"},                  // no case
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Both mappings start from the same mixed text, so characters already in the wanted case must
    // come through unchanged.
    EXPECT_EQ(lower_case(c.text), c.lower) << c.text;
    EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
  }
}

TEST(SplitKeywordsTest, TrimsAndDropsEmptyPieces) {
  // The double comma leaves an empty piece between sky and sun, which is dropped.
  EXPECT_EQ(split_keywords_dropping_empty(" sea , sky,, sun "), (std::vector<std::string>{"sea", "sky", "sun"}));
  EXPECT_TRUE(split_keywords_dropping_empty(" , ").empty());
  EXPECT_TRUE(split_keywords_dropping_empty("").empty());
}

}  // namespace
}  // namespace ordavine
