#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "common/byte_order.hpp"
#include "exif/carry_over.hpp"
#include "exif/ifd_tree.hpp"
#include "exif/out_tree.hpp"
#include "exif/tag_table.hpp"
#include "ordavine/exif.hpp"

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
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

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
    if (!row || keep(name, text)) continue;
    auto entry = encode_from_text(*row, text, big_endian);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

Result<std::vector<std::uint8_t>> build_exif_ifd(const TagMap& tags, bool big_endian) {
  auto entries = encode_entries(tags, big_endian, [](const std::string&, const std::string&) { return false; });
  if (!entries) return std::unexpected(entries.error());
  OutTree tree;
  for (IfdEntry& entry : *entries) place(tree, std::move(entry));
  return serialize(std::move(tree), big_endian);
}

Result<std::vector<std::uint8_t>> rewrite_exif_block(std::span<const std::uint8_t> old_block, const TagMap& tags,
                                                     bool big_endian) {
  const auto old = parse_tiff_header(old_block);
  if (!old) return std::unexpected(old.error());
  const auto unchanged = [&](const std::string& name, const std::string& text) {
    const auto it = old->tags.find(name);
    return it != old->tags.end() && it->second == text;
  };
  auto entries = encode_entries(tags, big_endian, unchanged);
  if (!entries) return std::unexpected(entries.error());
  std::set<std::uint16_t> replaced;
  for (const IfdEntry& entry : *entries) replaced.insert(entry.tag);

  const IfdTree old_tree =
      read_ifd_tree(old_block, read_u32(old_block, 4, old->big_endian), old->big_endian, Reach::Whole);
  OutTree tree = carry_over(old_block, old_tree, old->big_endian, big_endian, replaced);
  for (IfdEntry& entry : *entries) place(tree, std::move(entry));
  return serialize(std::move(tree), big_endian);
}

}  // namespace ordavine