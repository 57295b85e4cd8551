/*
 * Builds the whole CSV text in one string: a header line from the first row's keys, then one line
 * per object, looked up by those same keys. Header names and values pass through the same quoting
 * step, so both follow one rule.
 */
#include "export/export_csv.hpp"

#include <string_view>

#include "export/export_sheet.hpp"

namespace lexin {

namespace {

void append_field(std::string& out, std::string_view text) {
    // Quotes are added only where needed: plain text goes out unchanged, while a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_value(std::string& out, const json::Json& value) {
    // A string skips the JSON writer, which would add quotes and escapes of its own. A null comes
    // out as the word null.
    if (value.is_string()) append_field(out, value.get_ref<const std::string&>());
    else append_field(out, json::to_text(value));
}

// One line of `count` fields, each appended by `field(column)`.
template <class Field>
void append_line(std::string& out, std::size_t count, const Field& field) {
    for (std::size_t column = 0; column < count; ++column) {
        if (column > 0) out += ',';
        field(column);
    }
    out += '\n';
}

}  // namespace

std::string csv_text(const std::vector<json::Json>& rows) {
    const std::vector<std::string> header = header_of(rows.front());
    std::string out;
    append_line(out, header.size(), [&](std::size_t column) { append_field(out, header[column]); });
    for (const json::Json& row : rows) {
        if (!row.is_object()) continue;
        append_line(out, header.size(), [&](std::size_t column) {
            // A missing key appends nothing, but append_line has already written the comma, so
            // later fields stay in their columns.
            if (auto it = row.find(header[column]); it != row.end()) append_value(out, *it);
        });
    }
    return out;
}

}  // namespace lexin
