#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/typed_values.hpp"

namespace lexin::json {

// Typed records read from JSON text under one set of rules. A record is
// described by a table of its fields:
//
//   struct Login { std::string token; UserData user; };
//   constexpr Field<Login> login_fields[] = {
//       field<&Login::token>("token"),
//       field<&Login::user, read_user_data>("user"),  // a reader of its own
//   };
//   constexpr RecordLayout<Login> login_record{"LoginResponse", login_fields, 2};
//   JsonResult<Login> got = read_record(reader, login_record);
//
// The object form reads members in the order they stand: a field's key seen
// twice is a "duplicate field", other keys are passed over whatever their
// (well-formed) value, and after the closing brace the first required field
// absent is a "missing field". The array form holds the fields in declared
// order; it may leave out the fields after the first `array_minimum`
// ("invalid length N, expected struct NAME with K elements" otherwise), and
// more elements than fields are "trailing characters". Any other value is
// "invalid type: FOUND, expected struct NAME".
template <class Record>
struct Field {
    std::string_view key;
    bool required;  // absent from the object form: "missing field"
    JsonResult<void> (*read)(JsonReader&, Record&);
};

template <class Record>
struct RecordLayout {
    std::string_view name;                  // "GeminiResponse", as in "struct GeminiResponse"
    std::span<const Field<Record>> fields;  // in declared order
    std::size_t array_minimum;              // leading elements the array form must hold
};

template <class Member>
struct member_traits;
template <class Record, class T>
struct member_traits<T Record::*> {
    using record = Record;
    using type = T;
};
template <auto Member>
using member_type = typename member_traits<decltype(Member)>::type;
template <auto Member>
using record_of = typename member_traits<decltype(Member)>::record;

// The field for a data member, read by the member's type or by `Reader`. A
// member of optional type may be absent from the object form.
template <auto Member, auto Reader = &read_as<member_type<Member>>>
constexpr Field<record_of<Member>> field(std::string_view key) {
    return {key, !is_optional_v<member_type<Member>>,
            [](JsonReader& reader, record_of<Member>& record) -> JsonResult<void> {
                auto value = Reader(reader);
                if (!value) return std::unexpected(std::move(value.error()));
                record.*Member = std::move(*value);
                return {};
            }};
}

namespace detail {

template <class Record>
JsonResult<void> read_members(JsonReader& reader, const RecordLayout<Record>& layout, Record& record) {
    std::vector<bool> seen(layout.fields.size());
    bool first = true;
    while (true) {
        auto key = reader.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        std::size_t i = 0;
        while (i < layout.fields.size() && layout.fields[i].key != **key) ++i;
        if (i < layout.fields.size() && seen[i]) return std::unexpected(JsonError{"duplicate field `" + **key + "`"});
        if (auto colon = reader.take_colon(); !colon) return colon;
        auto got = i < layout.fields.size() ? layout.fields[i].read(reader, record) : reader.skip_value();
        if (!got) return got;
        if (i < layout.fields.size()) seen[i] = true;
    }
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        if (layout.fields[i].required && !seen[i]) {
            return std::unexpected(JsonError{"missing field `" + std::string(layout.fields[i].key) + "`"});
        }
    }
    return {};
}

template <class Record>
JsonResult<void> read_elements(JsonReader& reader, const RecordLayout<Record>& layout, Record& record) {
    bool first = true;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        auto more = reader.next_element(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more && i < layout.array_minimum) {
            return std::unexpected(JsonError{"invalid length " + std::to_string(i) + ", expected struct " +
                                             std::string(layout.name) + " with " +
                                             std::to_string(layout.fields.size()) + " elements"});
        }
        if (!*more) break;
        if (auto got = layout.fields[i].read(reader, record); !got) return got;
    }
    return {};
}

}  // namespace detail

// Reads one record at the reader and leaves the reader after it; a complete
// record or an error, never a part of one.
template <class Record>
JsonResult<Record> read_record(JsonReader& reader, const RecordLayout<Record>& layout) {
    const auto next = reader.peek_past_blanks();
    if (!next) return std::unexpected(reader.error_at_peek(eof_while_parsing_value));
    if (*next != '{' && *next != '[') return std::unexpected(reader.invalid_type("struct " + std::string(layout.name)));
    Record record{};
    auto got = reader.nested([&] {
        return *next == '{' ? detail::read_members(reader, layout, record) : detail::read_elements(reader, layout, record);
    });
    if (!got) return std::unexpected(reader.place(std::move(got.error())));
    return record;
}

// Reads a whole text with `read`: blanks may stand around the value,
// anything else after it is "trailing characters".
template <class Read>
auto read_whole_text(std::string_view text, Read read) -> decltype(read(std::declval<JsonReader&>())) {
    JsonReader reader(text);
    auto value = read(reader);
    if (!value) return value;
    if (auto end = reader.end(); !end) return std::unexpected(std::move(end.error()));
    return value;
}

}  // namespace lexin::json
