/*
 * Derives from one save the values that are also stated elsewhere in a picture: the print
 * resolution and the title, description and keywords. For the resolution, the caller's tags decide
 * whether there is one to give, while the numbers come from the merged tags. The texts come from
 * the caller's tags alone.
 */
#include "tags/tag_update.hpp"

#include <charconv>
#include <string_view>

namespace ordavine {
namespace {

std::optional<std::string> first_of(const TagSet& tags, const std::string& name) {
  // The order settles which map wins when they disagree; an entry with an empty value still counts
  // as found.
  for (const TagMap* map : {&tags.xmp, &tags.iptc, &tags.exif}) {
    if (const auto found = map->find(name); found != map->end()) return found->second;
  }
  return std::nullopt;
}

// A rational text as the EXIF writer reads it ("350", "72/1"), rounded.
std::optional<std::uint16_t> rounded_rational(std::string_view text) {
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so this end check refuses "72dpi"
    // and the second part of "72/1/2".
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const std::size_t slash = text.find('/');
  const auto numerator = number(text.substr(0, slash));
  const auto denominator = slash == std::string_view::npos ? std::optional<std::uint64_t>(1) : number(text.substr(slash + 1));
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  // Adding half the denominator rounds to nearest: "725/10" gives (725 + 5) / 10 = 73. Both parts
  // fit 32 bits, so the 64-bit sum cannot overflow.
  const std::uint64_t value = (*numerator + *denominator / 2) / *denominator;
  if (value == 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<PrintResolution> print_resolution(const TagUpdate& update) {
  const TagMap& given = update.given.exif;
  if (!given.contains("XResolution") && !given.contains("YResolution")) return std::nullopt;
  const TagMap& merged = update.merged.exif;
  const auto text = [&](const char* name) {
    const auto found = merged.find(name);
    return found == merged.end() ? std::string_view() : std::string_view(found->second);
  };
  const std::string_view unit = text("ResolutionUnit");
  // A missing unit passes and counts as inches.
  if (!unit.empty() && unit != "2" && unit != "3") return std::nullopt;
  // If the caller gave only one of the two, the other comes from the picture's own tags; if it is
  // absent there, the empty text fails to parse.
  const auto x = rounded_rational(text("XResolution")), y = rounded_rational(text("YResolution"));
  if (!x || !y) return std::nullopt;
  return PrintResolution{*x, *y, unit == "3"};
}

TextCopies text_copies(const TagSet& given) {
  TextCopies copies{first_of(given, "Title"), first_of(given, "Description"), std::nullopt};
  if (!given.keyword_list.empty()) copies.keywords = given.keyword_list;
  return copies;
}

}  // namespace ordavine
