#pragma once

#include <string_view>

// The program's diagnostic lines. Each line names its level and goes to the
// stream its kind of message belongs to: debug traces and errors to standard
// error, warnings and the export's SQL trace to standard output. A line is
// written with one system call (or within one with its batch, below), so lines
// from several threads never mix.
// Never pass a token or a password.
namespace lexin::log {

enum class Level { debug, warn, error };
enum class Stream { output, error };

// "[LEVEL] text" or, with a context, "[LEVEL context] text", and a newline.
void write(Level level, Stream stream, std::string_view text, std::string_view context = {});

// A line whose text already names its kind ("[HTTP] ...", "[DEBUG] ..."), and a newline.
void line(Stream stream, std::string_view text);

// While a batch lives, the lines its thread writes are kept and written when
// it ends, with one system call per stream: a picture's trace of a dozen lines
// costs one write instead of a dozen and stays in one piece. Batches on one
// thread nest; the outermost one writes. A batch that grows large writes what
// it holds at once, so a long trace never piles up in memory.
class LineBatch {
public:
    LineBatch();
    ~LineBatch();
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
};

inline void debug(std::string_view text) { write(Level::debug, Stream::error, text); }
inline void warn(std::string_view text) { write(Level::warn, Stream::output, text); }
inline void error(std::string_view text) { write(Level::error, Stream::error, text); }

}  // namespace lexin::log
