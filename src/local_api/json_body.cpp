/*
 * Decides whether a body may be read as a record and words the refusal when it may not. The
 * declared type is tested first, then the JSON syntax, then the encoding of the whole body.
 */
#include "local_api/json_body.hpp"

#include "local_api/header_text.hpp"
#include "ordavine/utf8.hpp"

namespace lexin::local_api {

bool declares_json(std::string_view content_type) {
    // Without a ';' find gives npos, and substr then takes the whole value.
    const std::string_view media_type = trim_blanks(content_type.substr(0, content_type.find(';')));
    return equals_ignoring_ascii_case(media_type, "application/json");
}

std::expected<void, Refusal> check_json_body(std::string_view content_type, std::string_view body) {
    if (!declares_json(content_type)) return std::unexpected(Refusal{415, "Expected request with `Content-Type: application/json`"});
    json::JsonReader reader(body);
    auto value = reader.skip_value();
    // Runs only after a value was read, so the error reported below is the first one met.
    if (value) value = reader.end();
    if (!value) return std::unexpected(Refusal{400, "The request body is not valid JSON: " + value.error().text()});
    // JSON text is UTF-8, also in the members no route reads, which the
    // check above passes over unread.
    if (!ordavine::is_valid_utf8(body))
        return std::unexpected(Refusal{400, "The request body is not valid JSON: it is not UTF-8"});
    return {};
}

Refusal unreadable_record(const json::JsonError& error) {
    return Refusal{422, "The request body does not hold the expected record: " + error.text()};
}

}  // namespace lexin::local_api
