/*
 * Checks the UTF-8 helpers on tables of literal byte strings: validation, lossy decoding, reading
 * one character, encoding, and cutting by bytes or by characters. The helpers are also held
 * against each other: decoded text must validate, and code points encoded again must give the same
 * bytes. Some literals are split after a hex escape, because the escape would take in a following
 * hexadecimal digit. Texts with a zero byte are built with an explicit length.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kBad = "\xEF\xBF\xBD";

// Encodes code points one after another with append_utf8, which undoes code_points when the text
// is well-formed.
std::string bytes_of(std::u32string_view code_points) {
  std::string out;
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

// Each text: whether it is well-formed, and what lossy decoding makes of it
// (each maximal invalid subpart replaced once).
TEST(Utf8Test, ValidatesAndDecodesByMaximalSubparts) {
  // How many replacements a row expects depends on how far the bytes could still begin a
  // character. E2 82 before A is a good start cut short, so it gives one. ED A0 80 gives three,
  // because A0 may not follow ED and so no byte joins another.
  const struct {
    std::string text;
    bool well_formed;
    std::string lossy;
  } cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // The edges of each range of well-formed characters.
      {"\xC2\x80\xDF\xBF", true, "\xC2\x80\xDF\xBF"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true, "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a\xFF" "b", false, "a" + kBad + "b"},
      {"\xF5\x80\x80\x80", false, kBad + kBad + kBad + kBad},
      // A truncated sequence is one subpart, replaced once.
      {"\xE2\x82" "A", false, kBad + "A"},
      {"\xF0\x9F\x98", false, kBad},
      {"\xC2\x7F", false, kBad + "\x7F"},
      {"\x80\x80", false, kBad + kBad},
      // Overlong forms, surrogates and code points above U+10FFFF: each byte on its own.
      {"\xC0\xAF", false, kBad + kBad},
      {"\xC1\xBF", false, kBad + kBad},
      {"\xE0\x80\xAF", false, kBad + kBad + kBad},
      {"\xF0\x80\x80\xAF", false, kBad + kBad + kBad + kBad},
      {"\xED\xA0\x80", false, kBad + kBad + kBad},
      {"\xED\xBF\xBF", false, kBad + kBad + kBad},
      {"\xF4\x90\x80\x80", false, kBad + kBad + kBad + kBad},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.well_formed) << c.text;
    EXPECT_EQ(decode_utf8_lossy(c.text), c.lossy) << c.text;
    // The overload for raw bytes must agree with the one for text. The length comes from size(),
    // so a zero byte inside the text does not end it.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(decode_utf8_lossy(bytes), c.lossy) << c.text;
    EXPECT_TRUE(is_valid_utf8(c.lossy)) << c.text;
    // The characters of a text re-encode to its lossy decoding.
    EXPECT_EQ(bytes_of(code_points(c.text)), c.lossy) << c.text;
  }
}

// The character at a byte offset; surrogates, overlong forms and code
// points above U+10FFFF are no character.
TEST(Utf8Test, ReadsOneWellFormedCharacter) {
  // A row without a value expects no result, and its length of 0 is not compared. For C3 A9 read
  // at offset 1, the offset falls on a continuation byte: that starts no character, and the reader
  // does not step back to C3.
  const struct {
    std::string text;
    std::size_t at;
    std::optional<char32_t> value;
    std::size_t length;
  } cases[] = {
      {"a", 0, U'a', 1},
      {std::string("\0", 1), 0, U'\0', 1},
      {"x\xC3\xA9", 1, U'\u00E9', 2},
      {"\xE2\x82\xAC!", 0, U'\u20AC', 3},
      {"\xED\x9F\xBF", 0, U'\uD7FF', 3},
      {"\xEE\x80\x80", 0, U'\uE000', 3},
      {"\xF0\x9F\x98\x80", 0, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", 0, U'\U0010FFFF', 4},
      {"\xED\xA0\x80", 0, std::nullopt, 0},
      {"\xED\xB0\x80", 0, std::nullopt, 0},
      {"\xC0\xAF", 0, std::nullopt, 0},
      {"\xE0\x9F\xBF", 0, std::nullopt, 0},
      {"\xF0\x8F\xBF\xBF", 0, std::nullopt, 0},
      {"\xF4\x90\x80\x80", 0, std::nullopt, 0},
      {"\xF7\xBF\xBF\xBF", 0, std::nullopt, 0},
      {"\xE2\x82", 0, std::nullopt, 0},
      {"\xC3\xA9", 1, std::nullopt, 0},
      {"\xFF", 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto got = utf8_code_point_at(c.text, c.at);
    // ASSERT ends the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text << " at " << c.at;
    if (!got) continue;
    EXPECT_EQ(got->value, *c.value) << c.text;
    EXPECT_EQ(got->length, c.length) << c.text;
  }
}

TEST(Utf8Test, EncodesEachLengthAtItsEdges) {
  const struct {
    char32_t code_point;
    std::string bytes;
  } cases[] = {
      {0x00, std::string("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, kBad},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // The leading character shows that append_utf8 adds to the string instead of replacing it, and
    // it puts the encoded character at offset 1 for reading back.
    std::string out = "<";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "<" + c.bytes) << std::hex << static_cast<std::uint32_t>(c.code_point);
    const auto back = utf8_code_point_at(out, 1);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value, c.code_point);
    // The length read back must match the bytes written: 0x7FF still takes two, 0x800 takes three.
    EXPECT_EQ(back->length, c.bytes.size());
  }
}

TEST(Utf8Test, PrefixNeverEndsInsideACharacter) {
  const struct {
    std::string_view text;
    std::size_t max_bytes;
    std::string_view prefix;
  } cases[] = {
      {"", 5, ""},
      {"short", 5, "short"},
      {"longer", 3, "lon"},
      {"ab\xC3\xA9", 3, "ab"},             // byte 3 is inside é
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\xF0\x9F\x98\x80x", 3, ""},      // a four-byte character cut anywhere goes whole
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"abc", 0, ""},
  };
  // The limit is an upper bound: one beyond the end, such as 5 for the empty text, returns the
  // text as it is.
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
}

TEST(Utf8Test, FirstCharactersCountCharactersNotBytes) {
  const struct {
    std::string_view text;
    std::size_t count;
    std::string_view head;
  } cases[] = {
      {"", 3, ""},
      {"abc", 2, "ab"},
      {"ab", 5, "ab"},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
      {"\xE5\xB2\x9A\xE6\xB8\xAF", 1, "\xE5\xB2\x9A"},
      {"abc", 0, ""},
  };
  // A count beyond the text gives all of it, and the byte length follows from the characters: two
  // characters of "été" are three bytes, two for é and one for t.
  for (const auto& c : cases) EXPECT_EQ(utf8_first_characters(c.text, c.count), c.head) << c.text << " " << c.count;
}

TEST(Utf8Test, CodePointsTakeEachInvalidSubpartAsOneReplacement) {
  EXPECT_EQ(code_points("a\xC3\xA9\xF0\x9F\x98\x80"), U"a\u00E9\U0001F600");
  // E2 82 becomes one replacement and the A that interrupts it is kept, then 0xFF becomes another.
  EXPECT_EQ(code_points("\xE2\x82" "A\xFF"), U"\uFFFDA\uFFFD");
  EXPECT_EQ(code_points("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");
  EXPECT_TRUE(code_points("").empty());
}

}  // namespace
}  // namespace ordavine
