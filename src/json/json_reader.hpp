#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_error.hpp"
#include "json/json_text.hpp"

namespace lexin::json {

// A strict reader that walks JSON text once, front to back, for the typed
// record readers (record_reader.hpp). It builds a JSON tree only where asked
// to (read_value); everything else is checked and passed over.
//
// Where an error says it is: "MESSAGE at line L column C". Lines count from 1
// and end at line feeds; the column counts bytes within the line and is the
// column of the last character the reader had taken when it noticed the
// fault, 0 when it had taken none of the line. Two refinements:
//  - A fault noticed by looking at the next character (the end of the text
//    where a value should start, a trailing character, a missing comma or
//    colon, a key that is not a string) counts that character as taken: an
//    empty text gives "EOF while parsing a value at line 1 column 0", and
//    `{} x` gives "trailing characters at line 1 column 4".
//  - A value of a wrong type is taken whole first when it is a scalar (the
//    column is its last character); an array or object of a wrong type is
//    refused on sight of its bracket, which is not taken.
// A record's own checks (missing or duplicate field, short array, a field's
// own rule such as bool_from_int) are placed by the record's reader after it
// has moved past the blanks that follow and, when it stands there, the
// record's closing bracket: `{"result":1}` gives "missing field `message` at
// line 1 column 12".
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Skips blanks (space, tab, line feed, carriage return) and shows the
    // next character without taking it; nothing at the end of the text.
    std::optional<char> peek_past_blanks();

    // Reads one whole value of any kind, or checks it and passes over it.
    JsonResult<Json> read_value();
    JsonResult<void> skip_value();

    // "invalid type: FOUND, expected WANTED" for the value at the reader.
    JsonError invalid_type(std::string_view wanted);

    // Only blanks may follow: else "trailing characters".
    JsonResult<void> end();

    // Errors at the last character taken, or counting the one looked at.
    JsonError error_here(std::string message) const;
    JsonError error_at_peek(std::string message) const;
    // Gives an error without a position the position of the last character taken.
    JsonError place(JsonError error) const;

    // Walks the array or object the reader stands at: takes the bracket, runs
    // `body` (which reads the members with next_element / next_key), then
    // expects the closing bracket. An error of `body` wins over one of the
    // closing bracket, which is still looked for so that the error's
    // position is the same whoever raised it.
    template <class Body>
    JsonResult<void> nested(Body&& body);

    // Inside an array: whether another element follows (the reader then
    // stands at it). `first` starts true and is kept by the walk.
    JsonResult<bool> next_element(bool& first);
    // Inside an object: the next member's key, or nothing at the end.
    JsonResult<std::optional<std::string>> next_key(bool& first);
    // Between a member's key and its value.
    JsonResult<void> take_colon();

private:
    struct Position {
        std::size_t line;
        std::size_t column;
    };
    Position position_of(std::size_t index) const;
    JsonError error_at(std::size_t index, std::string message) const;

    JsonResult<void> parse_value(Json* out);  // out == nullptr: check only
    JsonResult<void> parse_literal(std::string_view word, Json value, Json* out);
    JsonResult<void> parse_number(Json* out);
    JsonResult<void> parse_string(std::string* out);  // after the opening quote
    JsonResult<void> parse_escape(std::string* out);
    JsonResult<char32_t> parse_hex_escape();
    JsonResult<void> parse_array(Json* out);
    JsonResult<void> parse_object(Json* out);
    JsonResult<void> end_array();
    JsonResult<void> end_object();

    bool at_end() const { return index_ >= text_.size(); }

    // Deeper nesting than this is refused, so hostile input cannot exhaust the stack.
    static constexpr std::size_t max_depth = 127;

    std::string_view text_;
    std::size_t index_ = 0;
    std::size_t depth_ = 0;
};

inline constexpr const char* eof_while_parsing_value = "EOF while parsing a value";
// The refusal of nesting deeper than the reader allows.
inline constexpr const char* recursion_limit_exceeded = "recursion limit exceeded";

template <class Body>
JsonResult<void> JsonReader::nested(Body&& body) {
    if (depth_ == max_depth) return std::unexpected(error_at_peek(recursion_limit_exceeded));
    const bool object = text_[index_] == '{';
    ++depth_;
    ++index_;
    JsonResult<void> inside = body();
    --depth_;
    JsonResult<void> closed = object ? end_object() : end_array();
    return inside ? closed : inside;
}

}  // namespace lexin::json
