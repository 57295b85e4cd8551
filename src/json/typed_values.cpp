/*
 * Turns the value at a JsonReader into a plain C++ value in two steps: its first non-blank
 * character must fit the wanted kind, then the reader parses it into a Json tree from which the
 * result is taken. Integers pass a further range check on that tree. Errors raised by the reader
 * are handed on as they are, so they keep the position it gave them.
 */
#include "json/typed_values.hpp"

#include <limits>

#include "json/describe_value.hpp"
#include "json/record_reader.hpp"

namespace lexin::json {

namespace {

// Reads the value at the reader when its first character says it is of the
// wanted kind; any other value is refused as a wrong type.
template <class Starts>
JsonResult<Json> read_kind(JsonReader& reader, std::string_view wanted, Starts starts) {
    const auto next = reader.peek_past_blanks();
    if (!next) return std::unexpected(reader.error_at_peek(eof_while_parsing_value));
    if (!starts(*next)) return std::unexpected(reader.invalid_type(wanted));
    // The first character only settles the kind; a malformed value such as `trx` passes that test
    // and is left for read_value to refuse.
    return reader.read_value();
}

template <class Int>
JsonResult<Int> read_integer(JsonReader& reader, std::string_view wanted) {
    auto number = read_kind(reader, wanted, [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    if (!number) return std::unexpected(std::move(number.error()));
    const auto refuse = [&](const char* kind) {
        return std::unexpected(reader.error_here(std::string(kind) + ": " + describe_value(*number) +
                                                 ", expected " + std::string(wanted)));
    };
    // `2.0` is refused here as a wrong type, although its value is whole.
    if (number->is_number_float()) return refuse("invalid type");
    const auto value = as_i64(*number);
    // 2147483648 fits 64 bits but exceeds the i32 maximum, so read_i32 refuses it; for i64 only an
    // empty `value` can fail.
    if (!value || *value < std::numeric_limits<Int>::min() || *value > std::numeric_limits<Int>::max()) {
        return refuse("invalid value");
    }
    return static_cast<Int>(*value);
}

}  // namespace

std::optional<std::int64_t> as_i64(const Json& value) {
    // Must come before the is_number_integer test, which is true for unsigned numbers too:
    // 9223372036854775808 would otherwise come out negative.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

JsonResult<std::string> read_text(JsonReader& reader) {
    auto text = read_kind(reader, "a string", [](char c) { return c == '"'; });
    if (!text) return std::unexpected(std::move(text.error()));
    // The opening quote was checked, so the tree holds a string and get_ref cannot throw; the text
    // is moved out of it.
    return std::move(text->get_ref<std::string&>());
}

JsonResult<std::int32_t> read_i32(JsonReader& reader) { return read_integer<std::int32_t>(reader, "i32"); }

JsonResult<std::int64_t> read_i64(JsonReader& reader) { return read_integer<std::int64_t>(reader, "i64"); }

JsonResult<bool> read_boolean(JsonReader& reader) {
    auto value = read_kind(reader, "a boolean", [](char c) { return c == 't' || c == 'f'; });
    if (!value) return std::unexpected(std::move(value.error()));
    return value->get<bool>();
}

JsonResult<Json> read_any(JsonReader& reader) { return reader.read_value(); }

JsonResult<Json> read_json_text(std::string_view text) { return read_whole_text(text, read_any); }

// Matches the exact message that JsonReader::nested raises, so both must keep using the same
// constant.
bool nested_too_deep(const JsonError& error) { return error.message == recursion_limit_exceeded; }

}  // namespace lexin::json
