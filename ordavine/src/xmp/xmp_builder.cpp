/*
 * Writes a tag set as a new XMP packet, and holds the XML escaping and unescaping of text.
 * Building first checks the values for UTF-8, then appends properties to one string between a
 * fixed head and tail. The mapping tables decide which tags are written, under which property and
 * in which shape. Several tags can lead to the same property, so the order in which sources are
 * written decides whose value is kept.
 */
#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ordavine/text.hpp"
#include "ordavine/utf8.hpp"
#include "ordavine/xmp.hpp"

namespace ordavine {
namespace {

// Opens the elements that kTail closes, and declares the prefixes used in the mapping tables. A
// mapping with a new prefix needs its declaration here, or the packet is not
// namespace-well-formed.
constexpr std::string_view kHead =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"ordavine\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">";
// CreatorTool is written here without passing through PacketWriter's claim, so no mapping may lead
// to xmp:CreatorTool, or the property would appear twice.
constexpr std::string_view kTail =
    "<xmp:CreatorTool>ordavine</xmp:CreatorTool>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

enum class Form { LanguageAlternative, Creator, KeywordBag, Simple, SimpleUnescaped };

// Ties a tag's key to the qualified name of its property and the XML shape of the value.
struct Mapping {
  std::string_view key;
  std::string_view property;
  Form form;
};

constexpr Mapping kIptcMappings[] = {
    {"Title", "dc:title", Form::LanguageAlternative},
    {"Byline", "dc:creator", Form::Creator},
    {"Creator", "dc:creator", Form::Creator},
    {"Rights", "dc:rights", Form::LanguageAlternative},
    {"Copyright", "dc:rights", Form::LanguageAlternative},
    {"Caption", "dc:description", Form::LanguageAlternative},
    {"Description", "dc:description", Form::LanguageAlternative},
};

constexpr Mapping kXmpMappings[] = {
    {"Title", "dc:title", Form::LanguageAlternative},
    {"Rights", "dc:rights", Form::LanguageAlternative},
    {"Description", "dc:description", Form::LanguageAlternative},
    {"Creator", "dc:creator", Form::Creator},
    {"Subject", "dc:subject", Form::KeywordBag},
    {"Keywords", "xmp:Keywords", Form::Simple},
    {"Headline", "photoshop:Headline", Form::Simple},
    {"UserComment", "xmp:UserComment", Form::Simple},
    {"Caption-Abstract", "photoshop:Caption", Form::Simple},
    {"CreateDate", "xmp:CreateDate", Form::SimpleUnescaped},
    {"ModifyDate", "xmp:ModifyDate", Form::SimpleUnescaped},
    {"Orientation", "tiff:Orientation", Form::SimpleUnescaped},
};

// Forbidden characters are dropped rather than escaped, because XML 1.0 has no reference that
// could stand for them.
std::string packet_text(std::string_view value) { return escape_xml(xml_characters_only(value)); }

bool is_mapped(std::string_view key, std::span<const Mapping> mappings) {
  return std::any_of(mappings.begin(), mappings.end(), [&](const Mapping& m) { return m.key == key; });
}

// Text that is not UTF-8 cannot stand in a packet, and guessing what it meant
// would write something the caller never said: such a value is refused.
Result<void> check_utf8(const TagSet& tags) {
  for (const std::string& keyword : tags.keyword_list) {
    if (!is_valid_utf8(keyword)) return std::unexpected(MetadataError::InvalidXmp("a keyword is not UTF-8 text"));
  }
  const std::pair<const TagMap*, std::span<const Mapping>> maps[] = {{&tags.iptc, kIptcMappings},
                                                                     {&tags.xmp, kXmpMappings}};
  for (const auto& [map, mappings] : maps) {
    for (const auto& [key, value] : *map) {
      // Values under unmapped keys never reach the packet, so they may hold any bytes without
      // failing the save.
      if (is_mapped(key, mappings) && !is_valid_utf8(value)) {
        return std::unexpected(MetadataError::InvalidXmp("the value of " + key + " is not UTF-8 text"));
      }
    }
  }
  return {};
}

// Collects the packet in one growing string and remembers which properties it holds. Whatever is
// written first keeps its property; finish uses the writer up.
class PacketWriter {
 public:
  PacketWriter() : out_(kHead) {}

  std::string finish() && {
    out_ += kTail;
    return std::move(out_);
  }

  void keyword_bag(const std::vector<std::string>& items) {
    if (!claim("dc:subject")) return;
    out_ += "<dc:subject><rdf:Bag>";
    for (const std::string& item : items) out_ += "<rdf:li>" + packet_text(item) + "</rdf:li>";
    out_ += "</rdf:Bag></dc:subject>";
  }

  void entries(const TagMap& tags, std::span<const Mapping> mappings) {
    std::vector<const TagMap::value_type*> sorted;
    for (const auto& entry : tags) sorted.push_back(&entry);
    // Sorting by key makes the output, and the winner among keys that share a property,
    // independent of the map's own order.
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : sorted) {
      const auto mapping = std::find_if(mappings.begin(), mappings.end(),
                                        [&](const Mapping& m) { return m.key == entry->first; });
      if (mapping != mappings.end()) property(*mapping, entry->second);
    }
  }

 private:
  // A property repeated in one packet makes toolkit-based readers refuse the
  // whole packet, so only its first occurrence is written.
  bool claim(std::string_view property) { return written_.emplace(property).second; }

  void property(const Mapping& mapping, const std::string& value) {
    if (!claim(mapping.property)) return;
    const std::string name(mapping.property);
    switch (mapping.form) {
      case Form::LanguageAlternative:
        // A title "A & B" becomes one rdf:li in the language x-default, holding "A &amp; B".
        out_ += "<" + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + packet_text(value) + "</rdf:li></rdf:Alt></" +
                name + ">";
        break;
      case Form::Creator:
        out_ += "<dc:creator><rdf:Seq><rdf:li>" + packet_text(value) + "</rdf:li></rdf:Seq></dc:creator>";
        break;
      case Form::KeywordBag:
        out_ += "<dc:subject><rdf:Bag>";
        // The value is split before its pieces are escaped, so that the semicolons of references
        // such as "&amp;" cannot be taken for separators.
        for (const std::string& piece : split_keywords_dropping_empty(value)) out_ += "<rdf:li>" + packet_text(piece) + "</rdf:li>";
        out_ += "</rdf:Bag></dc:subject>";
        break;
      case Form::Simple:
        out_ += "<" + name + ">" + packet_text(value) + "</" + name + ">";
        break;
      case Form::SimpleUnescaped:
        out_ += "<" + name + ">" + xml_characters_only(value) + "</" + name + ">";
        break;
    }
  }

  std::string out_;
  // Holds views, not copies: the names come from string literals and the constant mapping tables,
  // which outlive the writer. A name built at run time would dangle.
  std::set<std::string_view> written_;
};

}  // namespace

Result<std::string> build_xmp_packet(const TagSet& tags) {
  if (auto checked = check_utf8(tags); !checked) return std::unexpected(checked.error());
  PacketWriter writer;
  // The order sets precedence. A keyword list claims dc:subject before the xmp map's Subject can;
  // an empty list makes no claim and leaves it to Subject. IPTC values likewise win over XMP ones,
  // as when both maps have a Title.
  if (!tags.keyword_list.empty()) writer.keyword_bag(tags.keyword_list);
  writer.entries(tags.iptc, kIptcMappings);
  writer.entries(tags.xmp, kXmpMappings);
  return std::move(writer).finish();
}

// Reads the input once and never its own output, so the "&" of a reference it adds is not escaped
// again. Text that is already escaped does gain a level: "&lt;" becomes "&amp;lt;".
std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

// "&#39;" or "&#x27;" at the start of `text`: the code point and the
// reference's length, when it names a character (no surrogate, not beyond U+10FFFF).
std::optional<std::pair<char32_t, std::size_t>> character_reference(std::string_view text) {
  if (!text.starts_with("&#")) return std::nullopt;
  const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
  const std::size_t digits_at = hex ? 3 : 2;
  std::uint32_t value = 0;
  const char* begin = text.data() + digits_at;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // Digits too large for 32 bits are refused like missing digits or a missing semicolon, and the
  // caller then keeps the text as it stands.
  if (error != std::errc() || stop == begin || stop == end || *stop != ';') return std::nullopt;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // In "&#x27;" the parse stops at the semicolon, index 5, so the length is 6.
  return std::pair{static_cast<char32_t>(value), static_cast<std::size_t>(stop - text.data()) + 1};
}

}  // namespace

// Decodes one level in a single pass: "&amp;lt;" becomes "&lt;", not "<", because the characters
// produced are not looked at again.
std::string unescape_xml(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return rest.starts_with(e.first); });
    if (entity != std::end(kEntities)) {
      out.push_back(entity->second);
      at += entity->first.size();
    } else if (const auto reference = character_reference(rest)) {
      append_utf8(out, reference->first);
      at += reference->second;
    } else {
      // An "&" that starts no known reference is copied like any other byte, so unescaping never
      // fails.
      out.push_back(text[at++]);
    }
  }
  return out;
}

}  // namespace ordavine
