#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "json/json_reader.hpp"

namespace lexin::json {

// Readers of one value of a declared type. A value of another kind is
// refused with "invalid type: FOUND, expected WANTED" (WANTED: "a string",
// "i32", "i64", "a boolean"); an integer outside its range with
// "invalid value: integer `N`, expected i32". A number written with a
// fraction or an exponent is never an integer.
JsonResult<std::string> read_text(JsonReader& reader);
JsonResult<std::int32_t> read_i32(JsonReader& reader);
JsonResult<std::int64_t> read_i64(JsonReader& reader);
JsonResult<bool> read_boolean(JsonReader& reader);
JsonResult<Json> read_any(JsonReader& reader);  // any value, null included

// A whole JSON text from outside (a service's text, a stored record, a
// settings file): one value of any kind, blanks around it, under the
// reader's rules and depth limit, so nothing deeper is ever built, copied or
// printed.
JsonResult<Json> read_json_text(std::string_view text);

// Whether the reader refused a text for nesting deeper than it allows.
bool nested_too_deep(const JsonError& error);

// The value of a JSON integer within the signed 64-bit range; nothing for
// any other value (a larger integer, a number with a fraction, a non-number).
std::optional<std::int64_t> as_i64(const Json& value);

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// Null as none, any other value read with `read`.
template <class Read>
auto read_nullable(JsonReader& reader, Read read)
    -> JsonResult<std::optional<typename decltype(read(reader))::value_type>> {
    if (reader.peek_past_blanks() == 'n') {
        if (auto null = reader.skip_value(); !null) return std::unexpected(std::move(null.error()));
        return std::nullopt;
    }
    auto value = read(reader);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::move(*value);
}

// The reader of a type: an optional type takes null as none.
template <class T>
JsonResult<T> read_as(JsonReader& reader) {
    if constexpr (is_optional_v<T>) {
        return read_nullable(reader, read_as<typename T::value_type>);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_text(reader);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return read_i32(reader);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return read_i64(reader);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_boolean(reader);
    } else {
        static_assert(std::is_same_v<T, Json>, "no reader for this type");
        return read_any(reader);
    }
}

}  // namespace lexin::json
