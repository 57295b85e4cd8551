/*
 * Reads JSON text by recursive descent, with one index into the text that moves forward as
 * characters are accepted. parse_value looks at the next character and picks the matching parser;
 * a null target pointer means the value is checked and dropped. Errors are returned, not thrown,
 * and get their line and column from the index at the moment they are made. It therefore matters
 * whether the offending character is already consumed: error_here fits a consumed one,
 * error_at_peek one that was only looked at.
 */
#include "json/json_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "json/describe_value.hpp"
#include "ordavine/utf8.hpp"

namespace lexin::json {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal text to double regardless of the process locale (the window
// toolkit may switch LC_NUMERIC to one with a decimal comma).
double c_locale_strtod(const std::string& digits, bool& out_of_range) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l sets errno on a range error but does not clear it, so an old value must not remain.
    errno = 0;
    const double value = strtod_l(digits.c_str(), nullptr, c_locale);
    // Underflow can set ERANGE too; only infinity counts, so 1e400 is refused and 1e-400 is read
    // as zero.
    out_of_range = errno == ERANGE && std::isinf(value);
    return value;
}



}  // namespace

JsonReader::Position JsonReader::position_of(std::size_t index) const {
    Position position{1, 0};
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++position.line;
            position.column = 0;
        } else {
            ++position.column;
        }
    }
    return position;
}

JsonError JsonReader::error_at(std::size_t index, std::string message) const {
    const Position position = position_of(index);
    return JsonError{std::move(message), position.line, position.column};
}

JsonError JsonReader::error_here(std::string message) const { return error_at(index_, std::move(message)); }

// Counts the character at index_ as well, so its own column is reported. In "[1 2]" the 2 is at
// index 3 and gives column 4. At the end of the text the limit keeps the position inside it.
JsonError JsonReader::error_at_peek(std::string message) const {
    return error_at(std::min(text_.size(), index_ + 1), std::move(message));
}

JsonError JsonReader::place(JsonError error) const {
    if (error.placed()) return error;
    return error_here(std::move(error.message));
}

// Moves past the blanks for good but leaves the character it returns unconsumed; callers advance
// index_ themselves.
std::optional<char> JsonReader::peek_past_blanks() {
    while (!at_end() && is_blank(text_[index_])) ++index_;
    if (at_end()) return std::nullopt;
    return text_[index_];
}

JsonResult<void> JsonReader::end() {
    if (peek_past_blanks()) return std::unexpected(error_at_peek("trailing characters"));
    return {};
}

JsonResult<Json> JsonReader::read_value() {
    Json value;
    if (auto got = parse_value(&value); !got) return std::unexpected(std::move(got.error()));
    return value;
}

JsonResult<void> JsonReader::skip_value() { return parse_value(nullptr); }

// Describes the value found at the index. An array or object is not read, since its description
// names only the kind, and an empty one stands for it; a scalar is read because its text goes into
// the message. If the scalar itself is malformed, that error is returned instead.
JsonError JsonReader::invalid_type(std::string_view wanted) {
    Json found;
    switch (peek_past_blanks().value_or('\0')) {
        case '[':
            found = Json::array();
            break;
        case '{':
            found = Json::object();
            break;
        case 'n': case 't': case 'f': case '"': case '-':
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            auto scalar = read_value();
            if (!scalar) return std::move(scalar.error());
            found = std::move(*scalar);
            break;
        }
        default:
            return error_at_peek("expected value");
    }
    return error_here("invalid type: " + describe_value(found) + ", expected " + std::string(wanted));
}

JsonResult<void> JsonReader::parse_value(Json* out) {
    const auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek(eof_while_parsing_value));
    switch (*next) {
        case 'n': return parse_literal("null", Json(nullptr), out);
        case 't': return parse_literal("true", Json(true), out);
        case 'f': return parse_literal("false", Json(false), out);
        case '"': {
            // The opening quote is consumed here, as parse_string starts after it; arrays and
            // objects are handed over with their bracket still in place.
            ++index_;
            if (!out) return parse_string(nullptr);
            std::string text;
            if (auto got = parse_string(&text); !got) return got;
            *out = std::move(text);
            return {};
        }
        case '[': return parse_array(out);
        case '{': return parse_object(out);
        default:
            if (*next == '-' || is_digit(*next)) return parse_number(out);
            return std::unexpected(error_at_peek("expected value"));
    }
}

JsonResult<void> JsonReader::parse_literal(std::string_view word, Json value, Json* out) {
    // The first letter was matched by parse_value. The index moves before each comparison, so the
    // error column includes the wrong letter: "nulx" fails at column 4.
    ++index_;
    for (char expected : word.substr(1)) {
        if (at_end()) return std::unexpected(error_here(eof_while_parsing_value));
        if (text_[index_++] != expected) return std::unexpected(error_here("expected ident"));
    }
    if (out) *out = std::move(value);
    return {};
}

JsonResult<void> JsonReader::parse_number(Json* out) {
    const std::size_t start = index_;
    const bool negative = text_[index_] == '-';
    if (negative) ++index_;
    if (at_end()) return std::unexpected(error_here(eof_while_parsing_value));
    const char first = text_[index_++];
    if (first == '0') {
        // A leading zero must stand alone, so 01 is refused while 0, 0.5 and 0e1 pass.
        if (!at_end() && is_digit(text_[index_])) return std::unexpected(error_at_peek("invalid number"));
    } else if (is_digit(first)) {
        while (!at_end() && is_digit(text_[index_])) ++index_;
    } else {
        return std::unexpected(error_here("invalid number"));
    }
    // Cleared by a fraction or an exponent, so 1.0 and 1e2 are stored as floating point although
    // their values are whole.
    bool integral = true;
    if (!at_end() && text_[index_] == '.') {
        ++index_;
        integral = false;
        if (at_end()) return std::unexpected(error_at_peek(eof_while_parsing_value));
        if (!is_digit(text_[index_])) return std::unexpected(error_at_peek("invalid number"));
        while (!at_end() && is_digit(text_[index_])) ++index_;
    }
    if (!at_end() && (text_[index_] == 'e' || text_[index_] == 'E')) {
        ++index_;
        integral = false;
        if (!at_end() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
        if (at_end()) return std::unexpected(error_here(eof_while_parsing_value));
        if (!is_digit(text_[index_++])) return std::unexpected(error_here("invalid number"));
        while (!at_end() && is_digit(text_[index_])) ++index_;
    }
    const std::string_view written = text_.substr(start, index_ - start);
    if (integral) {
        const std::string_view digits = written.substr(negative ? 1 : 0);
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        // Non-negative integers are stored as unsigned up to 18446744073709551615. A larger one
        // makes from_chars fail and falls through to floating point.
        if (ec == std::errc{} && !negative) {
            if (out) *out = magnitude;
            return {};
        }
        // "-0" and integers below the signed 64-bit range are read as
        // floating point, as the services' own JSON library reads them.
        constexpr auto most_negative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        // most_negative is 9223372036854775808. Subtracting from zero in unsigned arithmetic and
        // then casting also reaches the lowest signed value, whose magnitude does not fit a signed
        // 64-bit integer.
        if (ec == std::errc{} && magnitude != 0 && magnitude <= most_negative) {
            if (out) *out = static_cast<std::int64_t>(0 - magnitude);
            return {};
        }
    }
    bool out_of_range = false;
    const double value = c_locale_strtod(std::string(written), out_of_range);
    if (out_of_range) return std::unexpected(error_here("number out of range"));
    if (out) *out = value;
    return {};
}

JsonResult<void> JsonReader::parse_string(std::string* out) {
    const std::size_t begin = out ? out->size() : 0;
    while (true) {
        if (at_end()) return std::unexpected(error_here("EOF while parsing a string"));
        const char c = text_[index_++];
        if (c == '"') break;
        if (c == '\\') {
            if (auto got = parse_escape(out); !got) return got;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::unexpected(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
        } else if (out) {
            *out += c;
        }
    }
    // Checked once at the end, since a multi-byte character arrives one byte at a time. A skipped
    // string is not checked for this.
    if (out && !ordavine::is_valid_utf8(std::string_view(*out).substr(begin))) {
        return std::unexpected(error_here("invalid unicode code point"));
    }
    return {};
}

JsonResult<void> JsonReader::parse_escape(std::string* out) {
    if (at_end()) return std::unexpected(error_here("EOF while parsing a string"));
    char32_t cp;
    switch (text_[index_++]) {
        case '"': cp = '"'; break;
        case '\\': cp = '\\'; break;
        case '/': cp = '/'; break;
        case 'b': cp = '\b'; break;
        case 'f': cp = '\f'; break;
        case 'n': cp = '\n'; break;
        case 'r': cp = '\r'; break;
        case 't': cp = '\t'; break;
        case 'u': {
            auto unit = parse_hex_escape();
            if (!unit) return std::unexpected(std::move(unit.error()));
            cp = *unit;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(error_here("lone leading surrogate in hex escape"));
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A leading surrogate must be followed by the escape of a trailing one.
                for (char expected : {'\\', 'u'}) {
                    if (at_end()) return std::unexpected(error_here("EOF while parsing a string"));
                    if (text_[index_++] != expected) return std::unexpected(error_here("unexpected end of hex escape"));
                }
                auto trail = parse_hex_escape();
                if (!trail) return std::unexpected(std::move(trail.error()));
                if (*trail < 0xDC00 || *trail > 0xDFFF) {
                    return std::unexpected(error_here("lone leading surrogate in hex escape"));
                }
                // D83D followed by DE00 gives 10000 + F400 + 200 = 1F600, all in hexadecimal.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*trail - 0xDC00);
            }
            break;
        }
        default:
            return std::unexpected(error_here("invalid escape"));
    }
    if (out) ordavine::append_utf8(*out, cp);
    return {};
}

JsonResult<char32_t> JsonReader::parse_hex_escape() {
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return std::unexpected(error_here("EOF while parsing a string"));
    }
    const std::string_view hex = text_.substr(index_, 4);
    index_ += 4;
    std::uint32_t unit = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + 4, unit, 16);
    // from_chars stops at the first character that is not a hex digit and still succeeds, so 12G4
    // is caught by comparing the end.
    if (ec != std::errc{} || end != hex.data() + 4) {
        return std::unexpected(error_here("invalid escape"));
    }
    return static_cast<char32_t>(unit);
}

JsonResult<void> JsonReader::parse_array(Json* out) {
    if (out) *out = Json::array();
    return nested([&]() -> JsonResult<void> {
        bool first = true;
        while (true) {
            auto more = next_element(first);
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) return {};
            Json element;
            if (auto got = parse_value(out ? &element : nullptr); !got) return got;
            if (out) out->push_back(std::move(element));
        }
    });
}

JsonResult<void> JsonReader::parse_object(Json* out) {
    if (out) *out = Json::object();
    return nested([&]() -> JsonResult<void> {
        bool first = true;
        while (true) {
            // The key is decoded even when the value is skipped, so it passes the UTF-8 check that
            // skipped string values do not get.
            auto key = next_key(first);
            if (!key) return std::unexpected(std::move(key.error()));
            if (!*key) return {};
            if (auto colon = take_colon(); !colon) return colon;
            Json value;
            if (auto got = parse_value(out ? &value : nullptr); !got) return got;
            if (out) (*out)[std::move(**key)] = std::move(value);  // a repeated key keeps its last value
        }
    });
}

// Decides whether another element follows and steps over the comma before it. The closing bracket
// is seen but not consumed. While first is true no comma is expected: "[," therefore passes here
// and fails in parse_value with "expected value".
JsonResult<bool> JsonReader::next_element(bool& first) {
    auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek("EOF while parsing a list"));
    if (*next == ']') return false;
    if (!first) {
        if (*next != ',') return std::unexpected(error_at_peek("expected `,` or `]`"));
        ++index_;
        next = peek_past_blanks();
    }
    first = false;
    if (!next) return std::unexpected(error_at_peek(eof_while_parsing_value));
    // Reached only after a comma, because a bracket without one returned above.
    if (*next == ']') return std::unexpected(error_at_peek("trailing comma"));
    return true;
}

// Works like next_element for object keys, and also reads the key. An empty optional means the
// closing brace was met, which differs from an empty key "".
JsonResult<std::optional<std::string>> JsonReader::next_key(bool& first) {
    auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek("EOF while parsing an object"));
    if (*next == '}') return std::nullopt;
    if (!first) {
        if (*next != ',') return std::unexpected(error_at_peek("expected `,` or `}`"));
        ++index_;
        next = peek_past_blanks();
    }
    first = false;
    if (!next) return std::unexpected(error_at_peek(eof_while_parsing_value));
    if (*next == '}') return std::unexpected(error_at_peek("trailing comma"));
    if (*next != '"') return std::unexpected(error_at_peek("key must be a string"));
    ++index_;
    std::string key;
    if (auto got = parse_string(&key); !got) return std::unexpected(std::move(got.error()));
    return key;
}

JsonResult<void> JsonReader::take_colon() {
    const auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek("EOF while parsing an object"));
    if (*next != ':') return std::unexpected(error_at_peek("expected `:`"));
    ++index_;
    return {};
}

// For a caller that has taken all the elements it wants: only the closing bracket may follow. With
// "[1,]" after the 1 the error is "trailing comma"; with "[1,2]" it is "trailing characters".
JsonResult<void> JsonReader::end_array() {
    auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek("EOF while parsing a list"));
    if (*next == ']') {
        ++index_;
        return {};
    }
    if (*next == ',') {
        ++index_;
        next = peek_past_blanks();
        return std::unexpected(error_at_peek(next == ']' ? "trailing comma" : "trailing characters"));
    }
    return std::unexpected(error_at_peek("trailing characters"));
}

// Unlike end_array it does not look past a comma, so a further member is also reported as a
// trailing comma.
JsonResult<void> JsonReader::end_object() {
    const auto next = peek_past_blanks();
    if (!next) return std::unexpected(error_at_peek("EOF while parsing an object"));
    if (*next == '}') {
        ++index_;
        return {};
    }
    return std::unexpected(error_at_peek(*next == ',' ? "trailing comma" : "trailing characters"));
}

}  // namespace lexin::json
