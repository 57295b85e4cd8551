#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/json_text.hpp"

namespace lexin {

// The arguments of one command call, read by JSON key. Every failed read
// gives the whole failure reply: "invalid args `KEY` for command `NAME`: REASON".
class CommandArgs {
public:
    CommandArgs(std::string command, json::Json args);

    std::expected<std::string, std::string> text(std::string_view key) const;
    // A text that becomes a path: also refused when it holds a NUL byte, which
    // would cut the path short at the system call (a.jpg\0.txt is a.jpg there).
    std::expected<std::string, std::string> path(std::string_view key) const;
    std::expected<std::vector<std::string>, std::string> paths(std::string_view key) const;
    std::expected<std::int32_t, std::string> i32(std::string_view key) const;
    std::expected<json::Json, std::string> value(std::string_view key) const;
    std::expected<std::vector<std::string>, std::string> texts(std::string_view key) const;
    std::expected<std::vector<json::Json>, std::string> values(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;

    // Reads several arguments in order and stops at the first refusal:
    //   auto args = call.args.read(Arg::I32{"page"}, Arg::Path{"filePath"});
    //   if (!args) return std::unexpected(args.error());
    //   auto [page, path] = *args;
    template <class... ArgReaders>
    auto read(const ArgReaders&... readers) const
        -> std::expected<std::tuple<typename ArgReaders::type...>, std::string>;

    const std::string& command() const { return command_; }

private:
    // The member under `key`, or the "missing required key" refusal.
    std::expected<const json::Json*, std::string> member(std::string_view key) const;
    std::string refuse(std::string_view key, std::string_view reason) const;

    std::string command_;
    json::Json args_;
};

// Argument types, named as the command tables name them.
namespace Arg {
struct Text { std::string_view key; using type = std::string; };
struct Path { std::string_view key; using type = std::string; };
struct Paths { std::string_view key; using type = std::vector<std::string>; };
struct I32 { std::string_view key; using type = std::int32_t; };
struct Value { std::string_view key; using type = json::Json; };
struct Texts { std::string_view key; using type = std::vector<std::string>; };
struct Values { std::string_view key; using type = std::vector<json::Json>; };
struct OptionalText { std::string_view key; using type = std::optional<std::string>; };
}  // namespace Arg

namespace detail {
inline auto read_one(const CommandArgs& a, const Arg::Text& s) { return a.text(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::Path& s) { return a.path(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::Paths& s) { return a.paths(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::I32& s) { return a.i32(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::Value& s) { return a.value(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::Texts& s) { return a.texts(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::Values& s) { return a.values(s.key); }
inline auto read_one(const CommandArgs& a, const Arg::OptionalText& s) { return a.optional_text(s.key); }
}  // namespace detail

template <class... ArgReaders>
auto CommandArgs::read(const ArgReaders&... readers) const
    -> std::expected<std::tuple<typename ArgReaders::type...>, std::string> {
    std::tuple<std::optional<typename ArgReaders::type>...> slots;
    std::string refusal;
    auto read_into = [&](auto& slot, const auto& reader) {
        if (!refusal.empty()) return;
        auto got = detail::read_one(*this, reader);
        if (got) slot = std::move(*got);
        else refusal = std::move(got.error());
    };
    std::apply([&](auto&... slot) { (read_into(slot, readers), ...); }, slots);
    if (!refusal.empty()) return std::unexpected(std::move(refusal));
    return std::apply([](auto&... slot) { return std::tuple<typename ArgReaders::type...>(std::move(*slot)...); },
                      slots);
}

}  // namespace lexin
