#include "xmp/xmp_merge.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "xmp/lenient_xml.hpp"
#include "xmp/packet_encoding.hpp"
#include "xmp/xml_tree.hpp"

namespace ordavine {
namespace {

using xml::Element;
using xml::Node;

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpNote = "http://ns.adobe.com/xmp/note/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kMetaNamespace = "adobe:ns:meta/";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kPacketHead =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"ordavine\">";
// An extension is serialised without the packet wrapper.
constexpr std::string_view kExtensionHead = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
constexpr std::string_view kPacketTail = "</x:xmpmeta><?xpacket end=\"w\"?>";

// A property's namespace URI and local name.
using ExpandedName = std::pair<std::string, std::string>;

// The namespace declarations in force at an element: innermost last.
class Scope {
 public:
  // The declarations an element makes, added for its content.
  void enter(const Element& element) {
    marks_.push_back(declared_.size());
    for (const auto& [name, value] : element.attributes) {
      if (name == "xmlns") declared_.emplace_back("", value);
      if (name.starts_with("xmlns:")) declared_.emplace_back(name.substr(6), value);
    }
  }
  void leave() {
    declared_.resize(marks_.back());
    marks_.pop_back();
  }

  // An element's name, or an attribute's (which takes no default namespace).
  std::optional<ExpandedName> resolve(std::string_view qualified, bool attribute) const {
    const std::size_t colon = qualified.find(':');
    const std::string prefix(colon == std::string_view::npos ? "" : qualified.substr(0, colon));
    const std::string local(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
    if (prefix == "xml") return ExpandedName{std::string(kXmlNamespace), local};
    if (prefix.empty() && attribute) return ExpandedName{"", local};
    for (auto it = declared_.rbegin(); it != declared_.rend(); ++it) {
      if (it->first == prefix) return ExpandedName{it->second, local};
    }
    return std::nullopt;
  }

  // Every declaration in force, each prefix once, as attributes; the wrapper's
  // own is left to the wrapper.
  std::vector<std::pair<std::string, std::string>> as_attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::set<std::string> seen;
    for (auto it = declared_.rbegin(); it != declared_.rend(); ++it) {
      if (!seen.insert(it->first).second || (it->first == "x" && it->second == kMetaNamespace)) continue;
      out.emplace_back(it->first.empty() ? "xmlns" : "xmlns:" + it->first, it->second);
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> declared_;
  std::vector<std::size_t> marks_;
};

bool is_rdf(const Scope& scope, std::string_view qualified, std::string_view local, bool attribute = false) {
  const auto name = scope.resolve(qualified, attribute);
  return name && name->first == kRdf && name->second == local;
}

bool is_declaration(std::string_view attribute) { return attribute == "xmlns" || attribute.starts_with("xmlns:"); }

// An attribute of rdf:Description that is a property in short form.
bool is_property_attribute(const Scope& scope, const std::string& attribute) {
  if (is_declaration(attribute)) return false;
  const auto name = scope.resolve(attribute, true);
  if (!name || name->first.empty() || name->first == kXmlNamespace) return false;
  return !(name->first == kRdf &&
           (name->second == "about" || name->second == "ID" || name->second == "nodeID" || name->second == "parseType"));
}

// rdf:RDF, at the root or inside the x:xmpmeta wrapper, with the scope at it.
const Element* find_rdf(const Element& root, Scope& scope) {
  scope.enter(root);
  if (is_rdf(scope, root.name, "RDF")) return &root;
  for (const Node& child : root.children) {
    if (!child.element) continue;
    scope.enter(*child.element);
    if (is_rdf(scope, child.element->name, "RDF")) return &*child.element;
    scope.leave();
  }
  return nullptr;
}

// Visits each property of each rdf:Description directly under rdf:RDF.
template <class Visit>
void for_each_property(const Element& rdf, Scope& scope, Visit visit) {
  for (const Node& child : rdf.children) {
    if (!child.element) continue;
    scope.enter(*child.element);
    if (is_rdf(scope, child.element->name, "Description")) {
      for (const auto& [name, value] : child.element->attributes) {
        if (is_property_attribute(scope, name)) visit(*scope.resolve(name, true), value);
      }
      for (const Node& property : child.element->children) {
        if (!property.element) continue;
        scope.enter(*property.element);
        if (const auto name = scope.resolve(property.element->name, false)) visit(*name, property.element->children);
        scope.leave();
      }
    }
    scope.leave();
  }
}

struct ParsedPacket {
  // On the heap, so that `rdf`, which may point at the root itself, stays
  // valid when the packet moves.
  std::unique_ptr<Element> root;
  const Element* rdf = nullptr;  // none: the packet holds no rdf:RDF, so no property
  Scope at_rdf;  // the declarations in force inside rdf:RDF
};

// A packet a strict parser refuses is read as its writer meant it (see
// lenient_xml.hpp) rather than dropped; one that still cannot be read is an error.
std::expected<ParsedPacket, xml::ParseError> parse_packet(std::string_view bytes) {
  // A packet in UTF-16 or UTF-32 is read as its UTF-8 text, whatever its
  // declaration says; it is written back in UTF-8.
  const auto wide = wide_packet_as_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string_view text = wide ? std::string_view(*wide) : bytes;
  // Writers pad a packet with white space, some with zero bytes after it.
  const std::size_t end = text.find_last_not_of(std::string_view(" \t\r\n\0", 5));
  text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
  auto root = xml::parse(text, wide ? xml::Encoding::kUtf8 : xml::Encoding::kDeclared);
  // The mended text is UTF-8 even where its declaration still names the
  // encoding its bytes were in.
  if (!root && !root.error().no_element) root = xml::parse(xml::mended(text), xml::Encoding::kUtf8);
  ParsedPacket packet;
  if (!root) {
    if (!root.error().no_element) return std::unexpected(root.error());
    return packet;
  }
  packet.root = std::make_unique<Element>(std::move(*root));
  packet.rdf = find_rdf(*packet.root, packet.at_rdf);
  return packet;
}

std::set<ExpandedName> property_names(ParsedPacket& packet) {
  std::set<ExpandedName> names;
  for_each_property(*packet.rdf, packet.at_rdf, [&](const ExpandedName& name, const auto&) { names.insert(name); });
  return names;
}

// The text content of a simple property element.
std::string text_of(const std::vector<Node>& children) {
  std::string text;
  for (const Node& child : children) {
    if (!child.element) text += child.text;
  }
  return text;
}

// Takes the properties a save writes out of an old packet.
class Pruner {
 public:
  Pruner(ParsedPacket& old, std::set<ExpandedName> written) : old_(old), written_(std::move(written)) {
    written_.emplace(kXmpBasic, "CreatorTool");
  }

  // The old rdf:RDF without the written properties, the namespaces in force
  // declared on it; a description left without properties goes.
  Element pruned_rdf() {
    Element rdf{old_.rdf->name, old_.at_rdf.as_attributes(), {}};
    for (const Node& child : old_.rdf->children) {
      if (!child.element) {
        rdf.children.push_back(child);
        continue;
      }
      old_.at_rdf.enter(*child.element);
      if (is_rdf(old_.at_rdf, child.element->name, "Description")) {
        if (!about_) about_ = rdf_about(old_.at_rdf, *child.element);
        if (auto kept = without_written(old_.at_rdf, *child.element)) rdf.children.push_back(Node{std::move(*kept), {}});
      } else {
        rdf.children.push_back(child);
      }
      old_.at_rdf.leave();
    }
    return rdf;
  }

  bool removed_any() const { return removed_any_; }
  const std::set<ExpandedName>& written() const { return written_; }
  // The old descriptions' rdf:about, once pruned_rdf has run.
  const std::optional<std::string>& about() const { return about_; }

 private:
  static std::optional<std::string> rdf_about(const Scope& scope, const Element& description) {
    for (const auto& [name, value] : description.attributes) {
      if (is_rdf(scope, name, "about", true)) return value;
    }
    return std::nullopt;
  }

  std::optional<Element> without_written(Scope& scope, const Element& description) {
    Element kept{description.name, {}, {}};
    bool has_property = false;
    for (const auto& attribute : description.attributes) {
      if (is_property_attribute(scope, attribute.first)) {
        if (written_.contains(*scope.resolve(attribute.first, true))) {
          removed_any_ = true;
          continue;
        }
        has_property = true;
      }
      kept.attributes.push_back(attribute);
    }
    for (const Node& child : description.children) {
      if (child.element) {
        scope.enter(*child.element);
        const auto name = scope.resolve(child.element->name, false);
        scope.leave();
        if (name && written_.contains(*name)) {
          removed_any_ = true;
          continue;
        }
        has_property = true;
      }
      kept.children.push_back(child);
    }
    if (!has_property) return std::nullopt;
    return kept;
  }

  ParsedPacket& old_;
  std::set<ExpandedName> written_;
  std::optional<std::string> about_;
  bool removed_any_ = false;
};

const ExpandedName kXmpUserComment{std::string(kXmpBasic), "UserComment"};
const ExpandedName kExifUserComment{std::string(kExif), "UserComment"};

// exif:UserComment as a language alternative of one default item.
Element exif_user_comment(std::string text) {
  Element item{"rdf:li", {{"xml:lang", "x-default"}}, {Node{std::nullopt, std::move(text)}}};
  Element alternative{"rdf:Alt", {}, {Node{std::move(item), {}}}};
  return Element{"exif:UserComment", {}, {Node{std::move(alternative), {}}}};
}

// The fresh packet's description: the written properties, and the others
// only where the old packet lacks them; its rdf:about agrees with the old
// descriptions', as the XMP data model requires. With `copy_user_comment`,
// exif:UserComment follows the written xmp:UserComment.
Element new_description(ParsedPacket& fresh, const Element& description, const Pruner& pruner,
                        const std::set<ExpandedName>& old_names, bool copy_user_comment) {
  Element out{description.name, description.attributes, {}};
  if (pruner.about()) {
    for (auto& [name, value] : out.attributes) {
      if (name == "rdf:about") value = *pruner.about();
    }
  }
  fresh.at_rdf.enter(description);
  for (const Node& child : description.children) {
    if (!child.element) continue;
    const auto name = fresh.at_rdf.resolve(child.element->name, false);
    if (name && (pruner.written().contains(*name) || !old_names.contains(*name))) out.children.push_back(child);
    if (copy_user_comment && name == kXmpUserComment) {
      out.attributes.emplace_back("xmlns:exif", kExif);
      out.children.push_back(Node{exif_user_comment(text_of(child.element->children)), {}});
    }
  }
  fresh.at_rdf.leave();
  return out;
}

// A packet of the rdf:RDF element, with the namespaces in force on it.
std::string packet_text(const Element& rdf) {
  std::string out(kPacketHead);
  xml::write(rdf, out);
  out += kPacketTail;
  return out;
}

// One prefix for each namespace across the packet: the XMP toolkit refuses a
// whole packet in which a namespace has two (as when an old description says
// "xap:" where the new one says "xmp:" for the same URI). The first prefix met
// wins, so the new description's (the standard ones) do. A packet in which one
// prefix stands for two namespaces is left as it is.
class PrefixUnifier {
 public:
  explicit PrefixUnifier(const Element& rdf) {
    for (const Node& child : rdf.children) {
      if (child.element) collect(*child.element);
    }
    collect_declarations(rdf);
  }

  void apply(Element& element) const {
    if (!sound_) return;
    element.name = renamed(element.name);
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const auto& [name, value] : element.attributes) {
      std::string new_name = renamed(name);
      const bool repeated = std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == new_name; });
      if (!repeated) attributes.emplace_back(std::move(new_name), value);
    }
    element.attributes = std::move(attributes);
    for (Node& child : element.children) {
      if (child.element) apply(*child.element);
    }
  }

 private:
  void collect_declarations(const Element& element) {
    for (const auto& [name, value] : element.attributes) {
      if (!name.starts_with("xmlns:")) continue;
      const std::string prefix = name.substr(6);
      const auto [known, added] = uri_of_.emplace(prefix, value);
      if (!added && known->second != value) sound_ = false;
      first_prefix_.emplace(value, prefix);
    }
  }

  void collect(const Element& element) {
    collect_declarations(element);
    for (const Node& child : element.children) {
      if (child.element) collect(*child.element);
    }
  }

  std::string prefix_for(const std::string& prefix) const {
    const auto uri = uri_of_.find(prefix);
    return uri == uri_of_.end() ? prefix : first_prefix_.at(uri->second);
  }

  // A qualified name, or a namespace declaration, with its namespace's first prefix.
  std::string renamed(const std::string& qualified) const {
    if (qualified.starts_with("xmlns:")) return "xmlns:" + prefix_for(qualified.substr(6));
    const std::size_t colon = qualified.find(':');
    if (colon == std::string::npos) return qualified;
    return prefix_for(qualified.substr(0, colon)) + qualified.substr(colon);
  }

  std::map<std::string, std::string> uri_of_;        // prefix to namespace
  std::map<std::string, std::string> first_prefix_;  // namespace to the prefix that stays
  bool sound_ = true;
};

// The RDF namespace under the prefix "rdf" throughout, declared on rdf:RDF
// alone, where a packet gives it another prefix or makes it the default
// namespace; a prefix "rdf" that stands for another namespace is renamed.
// The XMP toolkit reads no packet with a default RDF namespace or with "rdf"
// bound elsewhere, and new descriptions can then be written as they are.
class RdfPrefix {
 public:
  // `rdf` declares every namespace in force at it, as a pruned rdf:RDF does.
  explicit RdfPrefix(const Element& rdf) {
    std::set<std::string> prefixes;
    collect_prefixes(rdf, prefixes);
    for (int n = 2; prefixes.contains(other_); ++n) other_ = "rdf" + std::to_string(n);
  }

  void apply(Element& rdf) {
    Scope scope;
    rename(rdf, scope);
    rdf.attributes.insert(rdf.attributes.begin(), {"xmlns:rdf", std::string(kRdf)});
  }

 private:
  static void collect_prefixes(const Element& element, std::set<std::string>& prefixes) {
    for (const auto& [name, value] : element.attributes) {
      if (name.starts_with("xmlns:")) prefixes.insert(name.substr(6));
    }
    for (const Node& child : element.children) {
      if (child.element) collect_prefixes(*child.element, prefixes);
    }
  }

  // A name in the RDF namespace with "rdf:", one under a prefix "rdf" that
  // stands for another namespace with the other prefix; any other as it is.
  std::string renamed(const Scope& scope, const std::string& qualified, bool attribute) const {
    const auto name = scope.resolve(qualified, attribute);
    if (!name || (!qualified.starts_with("rdf:") && name->first != kRdf)) return qualified;
    return name->first == kRdf ? "rdf:" + name->second : other_ + qualified.substr(3);
  }

  void rename(Element& element, Scope& scope) {
    scope.enter(element);
    element.name = renamed(scope, element.name, false);
    std::vector<std::pair<std::string, std::string>> attributes;
    for (auto& [name, value] : element.attributes) {
      if (is_declaration(name)) {
        if (value == kRdf) continue;  // declared once, on rdf:RDF
        attributes.emplace_back(name == "xmlns:rdf" ? "xmlns:" + other_ : name, std::move(value));
      } else if (std::string new_name = renamed(scope, name, true);
                 std::none_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == new_name; })) {
        attributes.emplace_back(std::move(new_name), std::move(value));
      }
    }
    element.attributes = std::move(attributes);
    for (Node& child : element.children) {
      if (child.element) rename(*child.element, scope);
    }
    scope.leave();
  }

  std::string other_ = "rdf1";
};

std::string merged_text(ParsedPacket& old, ParsedPacket& fresh, std::set<ExpandedName> written) {
  const std::set<ExpandedName> old_names = property_names(old);
  // The old packet's exif:UserComment is a copy of the record the save
  // writes: brought up to date where it exists, never created.
  const bool copy_user_comment = written.contains(kXmpUserComment) && old_names.contains(kExifUserComment);
  if (copy_user_comment) written.insert(kExifUserComment);
  Pruner pruner(old, std::move(written));
  Element rdf = pruner.pruned_rdf();
  // The new descriptions spell the RDF namespace "rdf:", as the old packet
  // then does too.
  RdfPrefix(rdf).apply(rdf);
  // The new description goes first, so that a reader that takes the first
  // occurrence of a name finds the written values even if an old structure
  // nests a property of the same name.
  std::vector<Node> descriptions;
  for (const Node& child : fresh.rdf->children) {
    if (child.element) {
      descriptions.push_back(Node{new_description(fresh, *child.element, pruner, old_names, copy_user_comment), {}});
    }
  }
  rdf.children.insert(rdf.children.begin(), descriptions.begin(), descriptions.end());
  PrefixUnifier(rdf).apply(rdf);
  return packet_text(rdf);
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<std::string> extension_id_of(ParsedPacket& packet) {
  std::optional<std::string> id;
  const ExpandedName wanted{std::string(kXmpNote), "HasExtendedXMP"};
  for_each_property(*packet.rdf, packet.at_rdf, [&](const ExpandedName& name, const auto& value) {
    if (name != wanted) return;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      id = value;
    } else {
      id = text_of(value);
    }
  });
  return id;
}

}  // namespace

Result<MergedPacket> merge_xmp_packet(std::optional<std::span<const std::uint8_t>> old_packet,
                                     std::string_view fresh, std::string_view written) {
  auto fresh_packet = parse_packet(fresh);
  auto written_packet = parse_packet(written);
  for (const auto* made : {&fresh_packet, &written_packet}) {
    if (!*made || !(*made)->rdf) {
      return std::unexpected(MetadataError::InvalidXmp("the new packet is not well-formed XMP"));
    }
  }
  ParsedPacket old;
  if (old_packet) {
    auto read = parse_packet(as_text(*old_packet));
    if (!read) {
      return std::unexpected(MetadataError::InvalidXmp("the picture's packet cannot be read: " + read.error().text));
    }
    old = std::move(*read);
  }
  MergedPacket merged;
  if (old.rdf) {
    merged.text = merged_text(old, *fresh_packet, property_names(*written_packet));
  } else {
    const Element& rdf = *fresh_packet->rdf;
    merged.text = packet_text(Element{rdf.name, fresh_packet->at_rdf.as_attributes(), rdf.children});
  }
  if (auto reread = parse_packet(merged.text); reread && reread->rdf) merged.extension_id = extension_id_of(*reread);
  return merged;
}

}  // namespace ordavine

namespace ordavine {

namespace {

std::vector<std::uint8_t> copy_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The packets as one. The first that cannot be read even leniently instead,
// so that the save refuses it rather than drop it.
std::vector<std::uint8_t> combined_packets(const std::vector<std::span<const std::uint8_t>>& packets) {
  std::vector<ParsedPacket> parsed;
  for (const auto packet : packets) {
    auto read = parse_packet(as_text(packet));
    if (!read) return copy_of(packet);
    if (read->rdf) parsed.push_back(std::move(*read));
  }
  if (parsed.empty()) return copy_of(packets.back());
  // From the last packet back, each without what a later one holds; each
  // description declares the namespaces its packet had in force.
  std::vector<Node> descriptions;
  std::vector<std::pair<std::string, std::string>> root_declarations;  // the last packet's
  std::set<ExpandedName> later;
  for (auto packet = parsed.rbegin(); packet != parsed.rend(); ++packet) {
    Pruner pruner(*packet, later);
    Element rdf = pruner.pruned_rdf();
    if (packet == parsed.rbegin()) root_declarations = rdf.attributes;
    std::vector<Node> own;
    for (Node& child : rdf.children) {
      if (!child.element) continue;
      for (const auto& declaration : rdf.attributes) {
        const auto& attributes = child.element->attributes;
        const bool declared = std::any_of(attributes.begin(), attributes.end(),
                                          [&](const auto& attribute) { return attribute.first == declaration.first; });
        if (!declared) child.element->attributes.push_back(declaration);
      }
      own.push_back(std::move(child));
    }
    descriptions.insert(descriptions.begin(), own.begin(), own.end());
    const std::set<ExpandedName> names = property_names(*packet);
    later.insert(names.begin(), names.end());
  }
  const std::string text =
      packet_text(Element{parsed.back().rdf->name, std::move(root_declarations), std::move(descriptions)});
  return {text.begin(), text.end()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> packet_to_edit(const std::vector<std::span<const std::uint8_t>>& packets) {
  if (packets.empty()) return std::nullopt;
  if (packets.size() == 1) return copy_of(packets.front());
  return combined_packets(packets);
}

std::optional<std::string> without_written_properties(std::span<const std::uint8_t> extension, std::string_view written) {
  auto old = parse_packet(as_text(extension));
  auto written_packet = parse_packet(written);
  if (!old || !old->rdf || !written_packet || !written_packet->rdf) return std::nullopt;
  Pruner pruner(*old, property_names(*written_packet));
  const Element rdf = pruner.pruned_rdf();
  if (!pruner.removed_any()) return std::nullopt;
  std::string out(kExtensionHead);
  xml::write(rdf, out);
  out += "</x:xmpmeta>";
  return out;
}

}  // namespace ordavine
