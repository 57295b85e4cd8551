#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lexin::account {

inline constexpr const char* token_file_name = "token.enc";

// The build's key phrase of the token file: 41 letters, digits or underscores.
extern const std::string_view token_key_phrase;

// Byte i of `bytes` combined by exclusive-or with byte (i mod length) of the
// phrase; the same call undoes it.
std::string scramble_token(std::string_view bytes, std::string_view phrase = token_key_phrase);

// The stored token: nothing when the file's status cannot be read (no file);
// "Failed to open file: ..." or "Failed to read token: ..." with the system's
// error otherwise. The unscrambled bytes must be UTF-8. A symbolic link in
// the file's place is not followed, and anything but a regular file (a FIFO,
// a device, a folder) is "Failed to read token: not a regular file".
std::expected<std::optional<std::string>, std::string> read_token_file(const std::filesystem::path& path);

// Writes the scrambled token through a side file (0600, fsynced, renamed over
// the name) in a folder that is made, or kept, readable by the user alone
// (0700). A symbolic link, FIFO, socket or device node in the file's place,
// also one put there while the token is written, is replaced (with a warning
// line when it was there before), never written through; a folder is refused.
std::expected<void, std::string> write_token_file(const std::filesystem::path& path, std::string_view token);

// Removes the file when its status can be read; the system's error text when
// it cannot be removed. A missing file is no error.
std::expected<void, std::string> remove_token_file(const std::filesystem::path& path);

}  // namespace lexin::account
