/*
 * Joins the text and its newline in one buffer and writes them with a single fwrite, then flushes,
 * so the line is not left waiting in the stream's buffer.
 */
#include "local_api/server_log.hpp"

#include <cstdio>
#include <string>

namespace lexin::local_api {

namespace {

void write_line(std::FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

void log_line(std::string_view text) { write_line(stdout, text); }

void log_error_line(std::string_view text) { write_line(stderr, text); }

}  // namespace lexin::local_api
