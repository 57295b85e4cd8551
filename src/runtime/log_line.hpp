#pragma once

#include <string_view>

namespace lexin {

// Where a diagnostic line goes, as each line's own rule names it.
enum class LogStream { out, err };

// Writes one whole line (the text and a line feed) in a single write, so
// lines from parallel tasks never interleave. Tokens and passwords are never
// given to it.
void log_line(LogStream stream, std::string_view text);

// Sends every later line to standard error, for tools whose standard output
// carries nothing but their replies.
void send_logs_to_stderr();

}  // namespace lexin
