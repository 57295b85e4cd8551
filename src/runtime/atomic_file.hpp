#pragma once

#include <expected>
#include <filesystem>
#include <functional>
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

// Writes the side file's whole content through its path.
using SideFileWriter = std::function<std::expected<void, std::string>(const std::filesystem::path& side)>;

// The same replacement for writers that insist on opening a file by name
// (a workbook writer, for instance): `write` gets the path of the fresh, empty
// side file and fills it; then the side file is fsynced and renamed over
// `target`. When `write` fails, its error is given back unchanged and the
// side file is removed.
std::expected<void, std::string> fill_file_atomically(const std::filesystem::path& target,
                                                      const SideFileWriter& write, unsigned mode = 0644);

}  // namespace lexin
