#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "json/json_text.hpp"

namespace fake_services {

using lexin::json::Json;

// One scripted answer, as POST /__script gives it. Without `body` and
// `answer` the answer is an empty body; `answer` names an answer the stand-ins
// make themselves ("good" is what they would have answered anyway).
struct ScriptedAnswer {
    std::optional<int> status;
    std::optional<std::string> body;
    std::optional<std::string> answer;
    std::optional<std::string> content_type;
    std::optional<std::string> location;  // a Location header, for a redirect
    int delay_ms = 0;
    bool close = false;
    std::optional<std::size_t> truncate;
};

// Reads a /__script body: {"path", and optionally "status", "body", "answer",
// "content_type", "location", "delay_ms", "close", "truncate", "times"}.
struct ScriptEntry {
    std::string path;
    ScriptedAnswer answer;
    int times = 1;
};
std::expected<ScriptEntry, std::string> read_script_entry(const Json& script);

// Scripted answers per path, used in the order they were queued.
class ScriptQueue {
public:
    void add(ScriptEntry entry);
    std::optional<ScriptedAnswer> take(const std::string& path);
    void clear();

private:
    std::mutex mutex_;
    std::map<std::string, std::deque<ScriptEntry>> queues_;
};

}  // namespace fake_services
