#pragma once
// A small element tree of an XML document, read with expat and written back
// in one line, so that a packet can be edited property by property.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordavine::xml {

struct Node;

struct Element {
  std::string name;  // the qualified name as written, such as "dc:title"
  std::vector<std::pair<std::string, std::string>> attributes;  // as written, values decoded
  std::vector<Node> children;
};

// An element, or a run of character data (decoded).
struct Node {
  std::optional<Element> element;
  std::string text;
};

// Why a document gave no tree, in words for an error message.
struct ParseError {
  std::string text;  // such as "not well-formed (invalid token) at line 1, column 7"
  bool no_element = false;  // the document holds no element at all
};

// How the document's bytes are decoded: as its declaration or byte-order mark
// says, or as UTF-8 whatever its declaration says (for text that has already
// been decoded, such as a mended document).
enum class Encoding { kDeclared, kUtf8 };

// The document's root element. An error for text that is not well-formed XML,
// for a document type declaration (XMP allows none, and it is how entity
// expansion attacks come in), for nesting deeper than a packet needs, or when
// the tree cannot be built (memory ran out).
std::expected<Element, ParseError> parse(std::string_view document, Encoding encoding = Encoding::kDeclared);

// The element and its content with every attribute value and text escaped as
// escape_xml does, and "<name ...></name>" for an empty element.
void write(const Element& element, std::string& out);

}  // namespace ordavine::xml
