#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lexin {

// Writes `bytes` to a fresh side file in the target's folder, flushes and
// fsyncs it, then renames it over `target`; the side file is removed again if
// any step fails. The target is never truncated in place: it holds either its
// old content or the new one. `mode` is the new file's permission bits.
// The error text names the failing step and the system's error.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes, unsigned mode = 0644);

}  // namespace lexin
