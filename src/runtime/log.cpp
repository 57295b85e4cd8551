#include "runtime/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace lexin::log {

namespace {

std::string_view level_name(Level level) {
    switch (level) {
        case Level::debug: return "DEBUG";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
    }
    return "LOG";
}

// A short write to a pipe only happens for lines beyond PIPE_BUF; the rest
// follows, so a long line still arrives whole.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failed diagnostic
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void write(Level level, Stream stream, std::string_view text, std::string_view context) {
    std::string tagged;
    tagged.reserve(text.size() + context.size() + 10);
    tagged.append("[").append(level_name(level));
    if (!context.empty()) tagged.append(" ").append(context);
    tagged.append("] ").append(text);
    line(stream, tagged);
}

void line(Stream stream, std::string_view text) {
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text).append("\n");
    write_all(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO, whole);
}

}  // namespace lexin::log
