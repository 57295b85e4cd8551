/*
 * Reads a command's named arguments from JSON and turns each mismatch into a complete refusal
 * text. A reader finds the member, checks its JSON type and copies it out without converting, so
 * the string "5" is no i32. The path readers build on the text readers and add one check. Reading
 * leaves the arguments unchanged, so a key may be read again.
 */
#include "commands/command_args.hpp"

#include <algorithm>
#include <limits>

#include "json/describe_value.hpp"

namespace lexin {

namespace {

bool is_integer(const json::Json& v) { return v.is_number_integer(); }  // signed or unsigned, never a fraction

std::string wrong_type(const json::Json& found, std::string_view wanted) {
    return "invalid type: " + json::describe_value(found) + ", expected " + std::string(wanted);
}

constexpr std::string_view nul_in_path = "invalid value: a string holding a NUL byte, expected a path";

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

CommandArgs::CommandArgs(std::string command, json::Json args)
    : command_(std::move(command)), args_(std::move(args)) {}

std::string CommandArgs::refuse(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// The pointer refers into args_, so it must not outlive this object. Arguments that are not an
// object count as a missing key.
std::expected<const json::Json*, std::string> CommandArgs::member(std::string_view key) const {
    if (args_.is_object()) {
        auto it = args_.find(key);
        if (it != args_.end()) return &*it;
    }
    // The command and key appear twice in the result: "invalid args `credentials` for command
    // `login`: command login missing required key credentials".
    return std::unexpected(refuse(key, "command " + command_ + " missing required key " + std::string(key)));
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(found.error());
    const json::Json& v = **found;
    if (!v.is_string()) return std::unexpected(refuse(key, wrong_type(v, "a string")));
    return v.get<std::string>();
}

std::expected<std::string, std::string> CommandArgs::path(std::string_view key) const {
    auto read = text(key);
    // A failed text read falls through with its own refusal; the NUL check applies to text that
    // was read.
    if (read && holds_nul(*read)) return std::unexpected(refuse(key, nul_in_path));
    return read;
}

std::expected<std::vector<std::string>, std::string> CommandArgs::paths(std::string_view key) const {
    auto read = texts(key);
    if (read && std::ranges::any_of(*read, holds_nul)) return std::unexpected(refuse(key, nul_in_path));
    return read;
}

std::expected<std::int32_t, std::string> CommandArgs::i32(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(found.error());
    const json::Json& v = **found;
    // The stored type decides, not the value, so 3.0 is refused as a fraction.
    if (!is_integer(v)) return std::unexpected(refuse(key, wrong_type(v, "i32")));
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // Unsigned values are compared as unsigned first: read as int64, 18446744073709551615 would
    // become -1 and pass the range check.
    const bool in_range = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                                 : v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
    if (!in_range) {
        return std::unexpected(refuse(key, "invalid value: " + json::describe_value(v) + ", expected i32"));
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

// Any JSON type is accepted, null included; the caller checks the shape of its copy.
std::expected<json::Json, std::string> CommandArgs::value(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(found.error());
    return **found;
}

// One element that is not a string refuses the whole array, while an empty array gives an empty
// vector.
std::expected<std::vector<std::string>, std::string> CommandArgs::texts(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(found.error());
    const json::Json& v = **found;
    if (!v.is_array()) return std::unexpected(refuse(key, wrong_type(v, "a sequence")));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        if (!element.is_string()) return std::unexpected(refuse(key, wrong_type(element, "a string")));
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::expected<std::vector<json::Json>, std::string> CommandArgs::values(std::string_view key) const {
    auto found = member(key);
    if (!found) return std::unexpected(found.error());
    const json::Json& v = **found;
    if (!v.is_array()) return std::unexpected(refuse(key, wrong_type(v, "a sequence")));
    return v.get<std::vector<json::Json>>();
}

// Bypasses member(), which would turn absence into a refusal. A missing key, a null and arguments
// that are no object all succeed with an empty optional; a present value of another type is still
// refused.
std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(std::string_view key) const {
    if (!args_.is_object()) return std::optional<std::string>{};
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return std::unexpected(refuse(key, wrong_type(*it, "a string")));
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace lexin
