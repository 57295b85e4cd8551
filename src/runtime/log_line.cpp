/*
 * Joins text and line feed before one stdio call, then flushes, so a line does not linger in the
 * buffer when the stream is a pipe.
 */
#include "runtime/log_line.hpp"

#include <atomic>
#include <cstdio>
#include <string>

namespace lexin {

namespace {

std::atomic<bool> all_to_stderr{false};

}  // namespace

void log_line(LogStream stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::FILE* to = (stream == LogStream::err || all_to_stderr.load()) ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), to);
    std::fflush(to);
}

void send_logs_to_stderr() { all_to_stderr.store(true); }

}  // namespace lexin
