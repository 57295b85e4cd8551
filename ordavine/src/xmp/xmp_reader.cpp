/*
 * Pulls a flat tag map and a keyword list out of an XMP packet by substring search, without an XML
 * parser. The packet is first turned into UTF-8 text, then independent passes over that text
 * collect the keywords, the simple properties of the table and the creator. Each pass starts again
 * at the beginning, so the order of properties in the packet does not matter. Missing or
 * incomplete markup yields no value, not an error.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"
#include "ordavine/xmp.hpp"
#include "xmp/packet_encoding.hpp"

namespace ordavine {
namespace {

constexpr auto npos = std::string_view::npos;

// `name` is searched for both as an attribute and as an element; `key` is where the value lands in
// the TagMap. Both view string literals, so they stay valid for the whole run.
struct Property {
  std::string_view name;
  std::string_view key;
};

// The size must follow the rows: too many do not compile, too few leave entries with empty names.
constexpr std::array<Property, 22> kProperties{{
    {"xmp:CreateDate", "CreateDate"},
    {"xmp:ModifyDate", "ModifyDate"},
    {"xmp:CreatorTool", "CreatorTool"},
    {"xmp:UserComment", "UserComment"},
    {"dc:title", "Title"},
    {"dc:description", "Description"},
    {"dc:rights", "Rights"},
    {"photoshop:Headline", "Headline"},
    {"photoshop:Caption", "Caption-Abstract"},
    {"photoshop:CaptionWriter", "CaptionWriter"},
    {"photoshop:City", "City"},
    {"photoshop:State", "State"},
    {"photoshop:Country", "Country"},
    {"photoshop:Credit", "Credit"},
    {"photoshop:Source", "Source"},
    {"tiff:Make", "Make"},
    {"tiff:Model", "Model"},
    {"tiff:Orientation", "Orientation"},
    {"exif:ExposureTime", "ExposureTime"},
    {"exif:FNumber", "FNumber"},
    {"exif:ISOSpeedRating", "ISOSpeedRating"},
    {"exif:FocalLength", "FocalLength"},
}};

// The text between the first `open` at or after `from` and the first `close`
// after it; every position stays inside `text`.
std::optional<std::string_view> between(std::string_view text, std::string_view open, std::string_view close,
                                        std::size_t from = 0) {
  const std::size_t start = text.find(open, from);
  if (start == npos) return std::nullopt;
  const std::size_t inner = start + open.size();
  const std::size_t end = text.find(close, inner);
  if (end == npos) return std::nullopt;
  return text.substr(inner, end - inner);
}

// The content of the first rdf:li inside `list`, and where the search may
// go on, or nothing when an rdf:li is not complete.
struct ListItem {
  std::string_view content;
  std::size_t after;
};

// The opening tag is matched without its `>`, so an item with attributes such as xml:lang counts
// too. For `<rdf:li>a</rdf:li>` the tag ends at 7, the content is the one character at 8, and
// `after` is 18, just past the closing tag.
std::optional<ListItem> first_item(std::string_view list, std::size_t from = 0) {
  const std::size_t start = list.find("<rdf:li", from);
  if (start == npos) return std::nullopt;
  const std::size_t tag_end = list.find('>', start);
  if (tag_end == npos) return std::nullopt;
  const std::size_t end = list.find("</rdf:li>", tag_end + 1);
  if (end == npos) return std::nullopt;
  return ListItem{list.substr(tag_end + 1, end - tag_end - 1), end + 9};
}

void element_keywords(std::string_view text, std::vector<std::string>& keywords) {
  const std::size_t open = text.find("<dc:subject>");
  if (open == npos) return;
  const std::size_t close = text.find("</dc:subject>", open + 12);
  if (close == npos) return;
  const std::string_view subject = text.substr(open, close - open);
  std::size_t bag = subject.find("<rdf:Bag>");
  if (bag == npos) return;
  // The last bag in the subject wins; each search starts beyond the previous match, so the loop
  // ends.
  for (std::size_t later; (later = subject.find("<rdf:Bag>", bag + 9)) != npos;) bag = later;
  const std::size_t inner = bag + 9;
  if (inner == subject.size()) return;
  const std::size_t bag_end = subject.find("</rdf:Bag>", inner);
  if (bag_end == npos || bag_end == inner) return;
  const std::string_view items = subject.substr(inner, bag_end - inner);
  // `after` always lies beyond `from`, so the loop advances. An incomplete item ends it, but
  // keywords already collected stay.
  for (std::size_t from = 0; from < items.size();) {
    const auto item = first_item(items, from);
    if (!item) return;
    const std::string_view keyword = trim_white_space(item->content);
    if (!keyword.empty()) keywords.emplace_back(keyword);
    from = item->after;
  }
}

void attribute_keywords(std::string_view text, std::vector<std::string>& keywords) {
  if (const auto value = between(text, "dc:subject=\"", "\"")) {
    for (std::string& piece : split_keywords_dropping_empty(*value)) keywords.push_back(std::move(piece));
  }
}

// An empty value never erases an earlier one; a non-empty one replaces it.
void insert_if_present(TagMap& tags, std::string_view key, std::string_view value) {
  if (!value.empty()) tags[std::string(key)] = std::string(value);
}

// The first item of a language alternative when there is one, else the whole
// element content, trimmed.
void element_value(std::string_view content, std::string_view key, TagMap& tags) {
  const std::size_t alt = content.find("<rdf:Alt>");
  const std::size_t alt_end = content.find("</rdf:Alt>");
  // Without the order check, a closing tag ahead of the opening one would make the unsigned length
  // below wrap around.
  if (alt != npos && alt_end != npos && alt + 9 <= alt_end) {
    if (const auto item = first_item(content.substr(alt + 9, alt_end - alt - 9))) {
      insert_if_present(tags, key, trim_white_space(item->content));
      return;
    }
  }
  insert_if_present(tags, key, trim_white_space(content));
}

// The element form is read second, so its non-empty value wins over the attribute's. The search
// strings are temporaries, but the results view `text`, so they outlive them.
void read_property(std::string_view text, const Property& property, TagMap& tags) {
  const std::string name(property.name);
  if (const auto value = between(text, name + "=\"", "\"")) insert_if_present(tags, property.key, *value);
  if (const auto content = between(text, "<" + name + ">", "</" + name + ">")) element_value(*content, property.key, tags);
}

void read_creator(std::string_view text, TagMap& tags) {
  const auto content = between(text, "<dc:creator>", "</dc:creator>");
  if (!content) return;
  const std::size_t seq = content->find("<rdf:Seq>");
  if (seq == npos) return;
  // Only the first creator of the sequence is kept.
  if (const auto item = first_item(*content, seq + 9)) insert_if_present(tags, "Creator", trim_white_space(item->content));
}

}  // namespace

XmpTags parse_xmp(std::span<const std::uint8_t> packet) {
  const auto wide = wide_packet_as_utf8(packet);
  // Must live until the passes are done, as they work on views into it; what they store are
  // copies.
  const std::string text = wide ? *wide : decode_utf8_lossy(packet);
  XmpTags result;
  element_keywords(text, result.keyword_list);
  // The attribute form is a fallback, so the two forms are never mixed.
  if (result.keyword_list.empty()) attribute_keywords(text, result.keyword_list);
  for (const Property& property : kProperties) read_property(text, property, result.tags);
  read_creator(text, result.tags);
  return result;
}

}  // namespace ordavine
