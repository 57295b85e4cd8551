#include "xmp/xml_tree.hpp"

#include <expat.h>

#include <memory>
#include <new>
#include <string>

#include "ordavine/xmp.hpp"

namespace ordavine::xml {
namespace {

// Far beyond the nesting of any real packet; keeps the recursive writer shallow.
constexpr std::size_t kMaxDepth = 64;

// Builds the tree from expat's events. No exception may unwind through expat:
// a handler that fails stops the parse and leaves its reason here.
class TreeBuilder {
 public:
  explicit TreeBuilder(XML_Parser parser) : parser_(parser) {}

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<TreeBuilder*>(self)->guarded([&](TreeBuilder& builder) { builder.start(name, attributes); });
  }
  static void XMLCALL on_end(void* self, const XML_Char*) {
    static_cast<TreeBuilder*>(self)->guarded([](TreeBuilder& builder) { builder.open_.pop_back(); });
  }
  static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
    static_cast<TreeBuilder*>(self)->guarded([&](TreeBuilder& builder) {
      builder.add_text(std::string_view(text, static_cast<std::size_t>(length)));
    });
  }
  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<TreeBuilder*>(self)->refuse("a document type declaration");
  }

  // Why the builder stopped the parse, if it did.
  const char* refusal() const { return refusal_; }
  bool has_root() const { return root_.has_value(); }

  std::expected<Element, ParseError> take() {
    if (!root_) return std::unexpected(ParseError{"no element found", true});
    return std::move(*root_);
  }

 private:
  // Expat may still deliver an event or two after a stop; they are ignored.
  template <class Step>
  void guarded(Step step) noexcept {
    if (refusal_) return;
    try {
      step(*this);
    } catch (const std::bad_alloc&) {
      refuse("out of memory");
    } catch (...) {
      refuse("the tree could not be built");
    }
  }

  void start(const XML_Char* name, const XML_Char** attributes) {
    if (open_.size() >= kMaxDepth) return refuse("elements nested too deep");
    Element element{name, {}, {}};
    for (const XML_Char** a = attributes; *a; a += 2) element.attributes.emplace_back(a[0], a[1]);
    if (open_.empty()) {
      root_ = std::move(element);
      open_.push_back(&*root_);
      return;
    }
    auto& siblings = open_.back()->children;
    siblings.push_back(Node{std::move(element), {}});
    open_.push_back(&*siblings.back().element);
  }

  void add_text(std::string_view text) {
    if (open_.empty()) return;
    auto& siblings = open_.back()->children;
    if (siblings.empty() || siblings.back().element) siblings.push_back(Node{});
    siblings.back().text += text;
  }

  // Stops the parse; no handler runs after this one. Allocates nothing, so
  // that it serves when memory has run out.
  void refuse(const char* reason) noexcept {
    if (!refusal_) refusal_ = reason;
    XML_StopParser(parser_, XML_FALSE);
  }

  XML_Parser parser_;
  std::optional<Element> root_;
  std::vector<Element*> open_;  // stays valid: only the innermost element's children grow
  const char* refusal_ = nullptr;
};

// escape_xml, with the white space that a reader would normalise (a carriage
// return anywhere, a tab or line feed inside an attribute value) written as
// references, so that the value reads back as it was.
void append_escaped(std::string_view text, bool in_attribute, std::string& out) {
  std::size_t plain_from = 0;
  const auto flush = [&](std::size_t up_to) { out += escape_xml(text.substr(plain_from, up_to - plain_from)); };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char* reference = c == '\r' ? "&#xD;" : !in_attribute ? nullptr : c == '\n' ? "&#xA;" : c == '\t' ? "&#x9;" : nullptr;
    if (!reference) continue;
    flush(at);
    out += reference;
    plain_from = at + 1;
  }
  flush(text.size());
}

}  // namespace

std::expected<Element, ParseError> parse(std::string_view document, Encoding encoding) {
  using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)>;
  if (document.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(ParseError{"too long", false});
  // An encoding given here overrides the document's declaration.
  ParserPtr parser(XML_ParserCreate(encoding == Encoding::kUtf8 ? "UTF-8" : nullptr), &XML_ParserFree);
  if (!parser) return std::unexpected(ParseError{"out of memory", false});
  TreeBuilder builder(parser.get());
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), &TreeBuilder::on_start, &TreeBuilder::on_end);
  XML_SetCharacterDataHandler(parser.get(), &TreeBuilder::on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), &TreeBuilder::on_doctype);
  const XML_Status status = XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);
  if (builder.refusal()) return std::unexpected(ParseError{builder.refusal(), false});
  if (status != XML_STATUS_OK) {
    const XML_Error error = XML_GetErrorCode(parser.get());
    return std::unexpected(ParseError{std::string(XML_ErrorString(error)) + " at line " +
                                          std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                                          std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1),
                                      // expat says the same of a root left open
                                      error == XML_ERROR_NO_ELEMENTS && !builder.has_root()});
  }
  return builder.take();
}

void write(const Element& element, std::string& out) {
  out += '<';
  out += element.name;
  for (const auto& [name, value] : element.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped(value, true, out);
    out += '"';
  }
  out += '>';
  for (const Node& child : element.children) {
    if (child.element) {
      write(*child.element, out);
    } else {
      append_escaped(child.text, false, out);
    }
  }
  out += "</";
  out += element.name;
  out += '>';
}

}  // namespace ordavine::xml
