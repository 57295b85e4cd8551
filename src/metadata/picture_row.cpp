/*
 * Builds a picture's database row in two stages. placeholder_row fills in what the path alone
 * tells; row_from_tags starts from that same row and adds texts, keywords and sizes from the
 * metadata object. The user comment is then read as JSON, and if it carries an accepted marker,
 * its members replace the placeholder's flags. A value of the wrong type counts as absent rather
 * than as an error, so a picture with odd metadata still gets a row.
 */
#include "metadata/picture_row.hpp"

#include <limits>

#include "json/typed_values.hpp"
#include "metadata/path_type.hpp"
#include "ordavine/formats.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

// The 32-bit flag stored for a record member, when it is a 64-bit integer.
std::optional<std::int64_t> integer_member(const json::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number_integer()) return std::nullopt;
    // An unsigned value above the signed range, such as 9223372036854775808, would turn negative
    // in the conversion, so it counts as absent.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return it->get<std::int64_t>();
}

// The fallback stands in only for an absent value; a stored 0 is kept. The cast keeps the low 32
// bits, so 4294967297 becomes 1.
std::int32_t as_flag(std::optional<std::int64_t> value, std::int32_t fallback) {
    return value ? static_cast<std::int32_t>(*value) : fallback;
}

// "Some(\"first 20 bytes\")" or "None", cut back to a whole character.
std::string comment_preview(const std::optional<std::string>& comment) {
    if (!comment) return "None";
    // Encoding as JSON adds the quotes and escapes line breaks, which keeps the preview on one log
    // line.
    return "Some(" + json::to_text(json::Json(std::string(ordavine::utf8_prefix(*comment, 20)))) + ")";
}

// A text holding a decimal integer (optional sign) within the 32-bit range.
std::optional<std::int32_t> dimension(const json::Json& tags, const char* key) {
    auto it = tags.find(key);
    if (it == tags.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // An empty text and a lone sign both end here, so text[0] below exists.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        value = value * 10 + (text[k] - '0');
        // Checked at every digit, so a long run of digits cannot overflow the 64-bit value. The
        // bound is one above the maximum to let "-2147483648" through; an unsigned "2147483648" is
        // refused by the range check after the sign is applied.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Fills the flags from the stored generation record, when it is one of ours.
void apply_stored_record(NewFileRecord& row, const std::optional<std::string>& comment) {
    // Each early return in this function leaves the flags as placeholder_row set them, with isdone
    // 0.
    if (!comment) {
        log::debug("usercomment is None");
        return;
    }
    log::debug("usercomment content length: " + std::to_string(comment->size()));
    log::debug("usercomment first 50 chars: " + std::string(ordavine::utf8_first_characters(*comment, 50)));
    auto read = json::read_json_text(*comment);
    if (!read) {
        log::debug("usercomment JSON parse FAILED: " + read.error().text());
        return;
    }
    const json::Json record = std::move(*read);
    log::debug("usercomment JSON parsed successfully");
    const auto marker = record.is_object() ? record.find("lexinharbour") : record.end();
    if (!record.is_object() || marker == record.end() || !marker->is_string()) {
        log::debug("lexinharbour field NOT found in JSON");
        return;
    }
    log::debug("lexinharbour field found: " + marker->get<std::string>());
    if (!is_marker_key(marker->get_ref<const std::string&>())) return;
    row.isdone = 1;
    // The fallbacks equal the placeholder's values, so a record with the marker and "isgetty": 1
    // alone gives isdone 1, iskeywords 1, isgetty 1 and enorcn 0. method has no fallback and stays
    // untouched when absent.
    row.iskeywords = as_flag(integer_member(record, "iskeywords"), 1);
    row.isgetty = as_flag(integer_member(record, "isgetty"), 0);
    row.enorcn = as_flag(integer_member(record, "enorcn"), 0);
    if (auto method = integer_member(record, "method")) row.method = static_cast<std::int32_t>(*method);
}

}  // namespace

// Compared byte for byte. Removing a value would make pictures whose record carries it import with
// isdone 0.
bool is_marker_key(std::string_view value) {
    return value == "lexinharbour" || value == "ruruzuradadoduvur" || value == "岚港文签图录器";
}

NewFileRecord placeholder_row(const std::string& path) {
    NewFileRecord row;
    const auto name = file_name(path);
    // A path without a file name gives an empty name; filepath still holds the path as it came.
    row.file = name ? std::string(*name) : std::string();
    row.filepath = path;
    PathType type = type_of_path(path);
    // A path of no known format (the folder scan lets none through) is
    // listed as a JPEG, as it always has been.
    row.mimetype = std::string(ordavine::media_type_of(type.format.value_or(ordavine::ImageFormat::Jpeg)));
    row.filetype = std::move(type.file_type);
    row.iskeywords = 1;
    row.enorcn = 0;
    row.isgetty = 0;
    // Must be set here, because row_from_tags dereferences isdone for its log line.
    row.isdone = 0;
    row.isselected = 0;
    return row;
}

NewFileRecord row_from_tags(const std::string& path, const json::Json& tags) {
    NewFileRecord row = placeholder_row(path);
    // Items that are not strings are skipped. An empty array stores an empty list, while a missing
    // member leaves the row's keywords as they were.
    if (auto it = tags.find("Keywords"); it != tags.end() && it->is_array()) {
        std::vector<std::string> keywords;
        for (const auto& item : *it)
            if (item.is_string()) keywords.push_back(item.get<std::string>());
        row.keywords = std::move(keywords);
    }
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = tags.find(key);
        return it != tags.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
    };
    row.title = text_of("Title");
    row.description = text_of("Description");
    row.usercomment = text_of("UserComment");
    row.imagewidth = dimension(tags, "ImageWidth");
    row.imageheight = dimension(tags, "ImageHeight");
    log::debug("usercomment from tags: " + comment_preview(row.usercomment));
    apply_stored_record(row, row.usercomment);
    log::debug(std::string("Final isdone value: ") + std::to_string(*row.isdone));
    return row;
}

}  // namespace lexin
