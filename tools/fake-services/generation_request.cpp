/*
 * Checks a generation request's body strictly and turns it into a GenerationRequest. The path
 * selects a mode, which says which function name and which members the body must have. The body is
 * first read as a plain list of members, because their order and repeats are checked too, and only
 * then becomes a JSON object for the checks on values. The picture comes last, and the first
 * failed check ends the reading with a text saying what was wrong.
 */
#include "generation_request.hpp"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "jpeg_check.hpp"
#include "json/json_reader.hpp"

namespace fake_services {
namespace {

using lexin::json::Json;
using lexin::json::JsonReader;
using lexin::json::JsonResult;

// The limit itself is allowed: 384x200 passes, 200x385 does not.
constexpr unsigned max_side = 384;

// The enhanced modes differ from their plain ones in the path alone; function, preinput and answer
// group are the same. Each answer group named here must be one that AnswerBook::load checks for.
constexpr std::array<GenerationMode, 5> modes = {{
    {"/normal", "chinesegetkeywords", true, "normal"},
    {"/getty", "ruruzuradadoduvur1", true, "getty"},
    {"/prompt", "getprompt", false, "prompt"},
    {"/normalEnhanced", "chinesegetkeywords", true, "normal"},
    {"/gettyEnhanced", "ruruzuradadoduvur1", true, "getty"},
}};

using Members = std::vector<std::pair<std::string, Json>>;

// The object's members in the order they stand, repeats included.
std::expected<Members, std::string> read_members(std::string_view body) {
    // Read member by member, since a Json object holds a key only once and would hide repeats from
    // check_keys.
    JsonReader reader(body);
    if (reader.peek_past_blanks() != '{') return std::unexpected("the body is not a JSON object");
    Members members;
    JsonResult<void> walked = reader.nested([&]() -> JsonResult<void> {
        bool first = true;
        while (true) {
            auto key = reader.next_key(first);
            if (!key) return std::unexpected(key.error());
            // No key means the object has ended, which is the only successful way out of the loop.
            if (!*key) return {};
            if (auto colon = reader.take_colon(); !colon) return std::unexpected(colon.error());
            auto value = reader.read_value();
            if (!value) return std::unexpected(value.error());
            members.emplace_back(std::move(**key), std::move(*value));
        }
    });
    // Looks at what follows the object only if the walk succeeded, so an earlier error is the one
    // reported.
    if (walked) walked = reader.end();
    if (!walked) return std::unexpected("the body is not JSON: " + walked.error().text());
    return members;
}

// Must stay in ascending order, because check_keys compares it position by position with members
// already found to be ascending; hence preinput goes in before userid.
std::vector<std::string_view> expected_keys(const GenerationMode& mode) {
    std::vector<std::string_view> keys = {"base64Image", "filename", "function", "imageType"};
    if (mode.takes_preinput) keys.push_back("preinput");
    keys.push_back("userid");
    return keys;
}

// Goes from the specific fault to the general one, so a repeated or misplaced member is named
// instead of ending in the list of expected members. A complete body with userid ahead of filename
// is still refused.
std::expected<void, std::string> check_keys(const GenerationMode& mode, const Members& members) {
    std::set<std::string_view> seen;
    for (const auto& [key, value] : members) {
        if (!seen.insert(key).second) return std::unexpected("member " + key + " twice");
    }
    for (std::size_t i = 1; i < members.size(); ++i) {
        if (members[i].first < members[i - 1].first) {
            return std::unexpected("member " + members[i].first + " out of ascending order");
        }
    }
    std::vector<std::string_view> keys = expected_keys(mode);
    std::vector<std::string_view> got;
    for (const auto& [key, value] : members) got.push_back(key);
    // One comparison catches missing and surplus members alike, such as a preinput sent to
    // "/prompt".
    if (got != keys) {
        std::string wanted;
        for (std::string_view key : keys) {
            if (!wanted.empty()) wanted += ',';
            wanted += key;
        }
        return std::unexpected("expected exactly the members " + wanted);
    }
    // The caller takes these values out as texts without checking again, so this has to cover all
    // members.
    for (const auto& [key, value] : members) {
        if (!value.is_string()) return std::unexpected("member " + key + " is not a text");
    }
    return {};
}

std::expected<void, std::string> check_picture(const std::string& base64_image) {
    auto bytes = decode_base64(base64_image);
    if (!bytes) return std::unexpected("base64Image: " + bytes.error());
    auto size = decode_jpeg(*bytes);
    if (!size) return std::unexpected("base64Image: " + size.error());
    if (size->width > max_side || size->height > max_side) {
        return std::unexpected("base64Image: " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                               " pixels, more than " + std::to_string(max_side) + " on a side");
    }
    return {};
}

}  // namespace

const GenerationMode* find_generation_mode(std::string_view path) {
    for (const GenerationMode& mode : modes) {
        // Whole paths are compared, so "/normalEnhanced" is not taken for "/normal". The pointer
        // leads into the constant table and stays valid for the whole run.
        if (mode.path == path) return &mode;
    }
    return nullptr;
}

std::expected<GenerationRequest, std::string> read_generation_request(const GenerationMode& mode,
                                                                     std::string_view body) {
    auto members = read_members(body);
    if (!members) return std::unexpected(members.error());
    if (auto keys = check_keys(mode, *members); !keys) return std::unexpected(keys.error());
    Json object = Json::object();
    // Safe to index by key only after check_keys: no repeat can overwrite a value, and the members
    // read below are known to exist.
    for (auto& [key, value] : *members) object[key] = std::move(value);
    // "getprompt" sent to "/getty" is refused here, although it is a function of another mode.
    if (object["function"] != mode.function) {
        return std::unexpected("function " + object["function"].get<std::string>() + " does not belong to " +
                               std::string(mode.path));
    }
    if (object["imageType"] != "image/jpeg") return std::unexpected("imageType is not image/jpeg");
    if (object["filename"].get<std::string>().empty()) return std::unexpected("filename is empty");
    // A preinput has been checked to be a text but is not carried into the request.
    GenerationRequest request{object["base64Image"], object["filename"], object["userid"]};
    if (auto picture = check_picture(request.base64_image); !picture) return std::unexpected(picture.error());
    return request;
}

}  // namespace fake_services
