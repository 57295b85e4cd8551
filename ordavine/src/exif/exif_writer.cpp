/*
 * Encodes a map of tag texts as EXIF entries and serializes them, either as a new block or merged
 * into an old one. For a rewrite, the old block is read into a tree and its texts are compared
 * with the map, so that only changed tags are encoded. Their tag numbers tell carry_over what to
 * leave out of the old directories; the new entries are then added to the tree it returns. Copies
 * of the title, description and keywords are refreshed only where the first directory already has
 * them.
 */
#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "common/byte_order.hpp"
#include "exif/carry_over.hpp"
#include "exif/ifd_tree.hpp"
#include "exif/out_tree.hpp"
#include "exif/tag_table.hpp"
#include "exif/value_text.hpp"
#include "ordavine/exif.hpp"
#include "ordavine/utf8.hpp"

namespace ordavine {
namespace {

using namespace exif;

// An optional "+" and one or more ASCII digits, no larger than `max`.
std::optional<std::uint32_t> parse_unsigned(std::string_view text, std::uint32_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits that overflow 32 bits, such as "4294967296", make from_chars report an error; "70000"
  // parses but exceeds the limit for a Short.
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Numbers are written in the block's byte order and texts byte for byte. Long and Short reject
// text that is not a number in range, while Rational falls back to defaults.
Result<IfdEntry> encode_from_text(const TagRow& row, std::string_view text, bool big_endian) {
  IfdEntry entry{.tag = row.tag};
  const auto invalid = [&] { return std::unexpected(MetadataError::InvalidExif("Invalid number: " + std::string(text))); };
  switch (row.form) {
    case TagForm::Long: {
      const auto number = parse_unsigned(text, 0xFFFFFFFFu);
      if (!number) return invalid();
      entry.type = kLong;
      append_u32(entry.value, *number, big_endian);
      break;
    }
    case TagForm::Short: {
      const auto number = parse_unsigned(text, 0xFFFFu);
      if (!number) return invalid();
      entry.type = kShort;
      append_u16(entry.value, static_cast<std::uint16_t>(*number), big_endian);
      break;
    }
    case TagForm::Rational: {
      const std::size_t slash = text.find('/');
      const std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
      const auto numerator = parse_unsigned(text.substr(0, slash), 0xFFFFFFFFu);
      // "28/10" gives 28 and 10, and "5" gives 5 and 1. Anything after a second slash is ignored,
      // and a part that does not parse becomes 0 above or 1 below.
      const auto denominator = slash == std::string_view::npos ? std::nullopt
                                                               : parse_unsigned(rest.substr(0, rest.find('/')), 0xFFFFFFFFu);
      entry.type = kRational;
      append_u32(entry.value, numerator.value_or(0), big_endian);
      append_u32(entry.value, denominator.value_or(1), big_endian);
      break;
    }
    case TagForm::Version:
      entry.type = kUndefined;
      append_text(entry.value, text);
      break;
    case TagForm::UserComment:
      entry.type = kUndefined;
      // The eight-byte character code that opens a user comment. The length is passed explicitly
      // because a view made from the literal alone would stop at the first zero byte.
      append_text(entry.value, std::string_view("ASCII\0\0\0", 8));
      append_text(entry.value, text);
      entry.value.push_back(0);
      break;
    case TagForm::Ascii:
      entry.type = kAscii;
      append_text(entry.value, text);
      entry.value.push_back(0);
      break;
  }
  // The count is in units of the type, not bytes: the numeric forms hold one value each, while the
  // others have one-byte units, so "abc" as Ascii counts 4 with its terminator.
  entry.count = entry.type == kShort || entry.type == kLong || entry.type == kRational
                    ? 1
                    : static_cast<std::uint32_t>(entry.value.size());
  return entry;
}

// The names of the map that the writer knows, encoded; `keep` says which
// names stay as they are in an old block instead.
template <class Keep>
Result<std::vector<IfdEntry>> encode_entries(const TagMap& tags, bool big_endian, Keep keep) {
  std::vector<IfdEntry> entries;
  for (const auto& [name, text] : tags) {
    const auto row = row_for_name(name);
    // `keep` is asked before encoding, so a text that stays as it is cannot fail the save even if
    // it would not parse as a number. Names without a row are passed over.
    if (!row || keep(name, text)) continue;
    auto entry = encode_from_text(*row, text, big_endian);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

constexpr std::uint16_t kImageDescription = 0x010E, kXpTitle = 0x9C9B, kXpKeywords = 0x9C9E, kXpSubject = 0x9C9F;
constexpr std::uint16_t kByte = 1;

IfdEntry ascii_entry(std::uint16_t tag, std::string_view text) {
  IfdEntry entry{.tag = tag, .type = kAscii};
  append_text(entry.value, text);
  entry.value.push_back(0);
  entry.count = static_cast<std::uint32_t>(entry.value.size());
  return entry;
}

// Windows keeps these as UTF-16 in little-endian order whatever the block's order.
IfdEntry windows_text_entry(std::uint16_t tag, std::string_view text) {
  IfdEntry entry{.tag = tag, .type = kByte};
  std::u16string units;
  for (const char32_t c : code_points(text)) {
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      // Above U+FFFF a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
      // upper bits give D83D and lower ten bits DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  units.push_back(0);
  for (const char16_t unit : units) append_u16(entry.value, static_cast<std::uint16_t>(unit), false);
  // The type is a byte, so the count is twice the number of units, terminator included: "Hi"
  // counts 6.
  entry.count = static_cast<std::uint32_t>(entry.value.size());
  return entry;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : std::string(separator)) + item;
  return out;
}

// New entries for the copies of the written texts that IFD0 already holds.
std::vector<IfdEntry> text_copy_entries(const IfdTree& old, const TextCopies& copies) {
  std::vector<IfdEntry> entries;
  if (old.ifds.empty()) return entries;
  const auto holds = [&](std::uint16_t tag) {
    return std::any_of(old.ifds[0].entries.begin(), old.ifds[0].entries.end(),
                       [&](const RawEntry& e) { return e.tag == tag; });
  };
  if (copies.description && holds(kImageDescription)) entries.push_back(ascii_entry(kImageDescription, *copies.description));
  if (copies.title && holds(kXpTitle)) entries.push_back(windows_text_entry(kXpTitle, *copies.title));
  if (copies.description && holds(kXpSubject)) entries.push_back(windows_text_entry(kXpSubject, *copies.description));
  if (copies.keywords && holds(kXpKeywords)) entries.push_back(windows_text_entry(kXpKeywords, joined(*copies.keywords, ";")));
  return entries;
}

}  // namespace

Result<std::vector<std::uint8_t>> build_exif_ifd(const TagMap& tags, bool big_endian) {
  // There is no old block to keep anything from, so every known name is encoded.
  auto entries = encode_entries(tags, big_endian, [](const std::string&, const std::string&) { return false; });
  if (!entries) return std::unexpected(entries.error());
  OutTree tree;
  for (IfdEntry& entry : *entries) place(tree, std::move(entry));
  return serialize(std::move(tree), big_endian);
}

Result<std::vector<std::uint8_t>> rewrite_exif_block(std::span<const std::uint8_t> old_block, const TagMap& tags,
                                                     bool big_endian, const TextCopies& copies) {
  const auto old_big_endian = header_byte_order(old_block);
  if (!old_big_endian) return std::unexpected(old_big_endian.error());
  // One walk of the old block serves the texts, the directories carried over
  // and what the maker note and sub-directories reach.
  BlockWalk walk(old_block);
  // The whole tree is needed here, not just the EXIF part, because directories left out of it
  // would not be carried over.
  const IfdTree old_tree = read_ifd_tree(walk, read_u32(old_block, 4, *old_big_endian), *old_big_endian, Reach::Whole);
  const TagMap old_tags = tree_tags(old_tree, *old_big_endian);
  // An entry whose text matches the old one is not encoded and so not marked as replaced;
  // carry_over then keeps its original type, count and value, which the text alone may not
  // reproduce. Old tags that the map does not name survive in the same way.
  const auto unchanged = [&](const std::string& name, const std::string& text) {
    const auto it = old_tags.find(name);
    return it != old_tags.end() && it->second == text;
  };
  auto entries = encode_entries(tags, big_endian, unchanged);
  if (!entries) return std::unexpected(entries.error());
  std::vector<IfdEntry> text_entries = text_copy_entries(old_tree, copies);
  // Has to be complete before carry_over runs: a tag missing here would be copied from the old
  // block and then added again with its new value.
  std::set<std::uint16_t> replaced;
  for (const auto* list : {&*entries, &text_entries}) {
    for (const IfdEntry& entry : *list) replaced.insert(entry.tag);
  }

  auto tree = carry_over(walk, old_tree, *old_big_endian, big_endian, replaced);
  if (!tree) return std::unexpected(tree.error());
  for (IfdEntry& entry : *entries) place(*tree, std::move(entry));
  // These go straight to the first directory, where text_copy_entries found their old versions. It
  // exists even when the old block had no readable directory, since carry_over then supplies an
  // empty one.
  for (IfdEntry& entry : text_entries) tree->ifds[0].entries.push_back(std::move(entry));
  return serialize(std::move(*tree), big_endian);
}

}  // namespace ordavine
