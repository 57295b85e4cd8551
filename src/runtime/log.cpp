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

// What the thread's open batches hold, per stream; none outside a batch.
struct Batched {
    int depth = 0;
    std::string output;
    std::string error;

    std::string& of(Stream stream) { return stream == Stream::output ? output : error; }
};

thread_local Batched batched;

constexpr std::size_t batch_limit = 64 * 1024;

int descriptor_of(Stream stream) { return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO; }

void write_batched(Stream stream) {
    std::string& held = batched.of(stream);
    write_all(descriptor_of(stream), held);
    held.clear();
}

}  // namespace

LineBatch::LineBatch() { ++batched.depth; }

LineBatch::~LineBatch() {
    if (--batched.depth > 0) return;
    write_batched(Stream::output);
    write_batched(Stream::error);
}

void write(Level level, Stream stream, std::string_view text, std::string_view context) {
    std::string tagged;
    tagged.reserve(text.size() + context.size() + 10);
    tagged.append("[").append(level_name(level));
    if (!context.empty()) tagged.append(" ").append(context);
    tagged.append("] ").append(text);
    line(stream, tagged);
}

void line(Stream stream, std::string_view text) {
    if (batched.depth > 0) {
        batched.of(stream).append(text).append("\n");
        if (batched.of(stream).size() >= batch_limit) write_batched(stream);
        return;
    }
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text).append("\n");
    write_all(descriptor_of(stream), whole);
}

}  // namespace lexin::log
