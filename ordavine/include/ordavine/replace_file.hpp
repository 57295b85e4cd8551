#pragma once
// Replacing a file's whole content so that a reader, another writer or a crash
// only ever meets the old content or the new one, never a mixture.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

#include "ordavine/errors.hpp"

namespace ordavine {

// Fills the fresh, empty side file through its open descriptor.
using FillSideFile = std::function<std::expected<void, IoError>(int descriptor)>;

// The file a write of `path` changes: `path` itself, or, when it is a symbolic
// link, the file the link names (followed through every link in a row). That
// file need not exist yet.
std::expected<std::string, IoError> resolve_write_target(std::string_view path);

// Writes the new content into a side file of this call's own, made beside the
// file that `target` resolves to (resolve_write_target), then fsyncs it and
// renames it over that file; a link at `target` stays a link. Where the file
// system allows, the side file has no name until it is complete (O_TMPFILE),
// so a crash leaves nothing; else it has a unique name ".NAME.<16 hex>.part",
// is created exclusively (never through a link), and is removed again when a
// step fails; the target then keeps its old content. A hard link to the old
// file keeps the old content. A writer holds its side file locked (flock);
// after the first successful write in a folder in this process, side files
// of the target's naming there that are unlocked and untouched for five
// minutes, left by killed writers, are removed; later writes in that folder
// list it no more. No other file is ever removed.
//
// Without `mode`, an existing file's permission bits and extended attributes
// (and its owner and group, where the process may set them) pass to the new
// file, and a new file gets 0666 less the process's mask. With `mode`, the file gets exactly `mode`.
// A folder at the target is refused with EISDIR, anything else that is not a
// regular file (a FIFO, a device) with "not a regular file", before anything
// is made.
std::expected<void, IoError> replace_file(std::string_view target, const FillSideFile& fill,
                                          std::optional<mode_t> mode = std::nullopt);
std::expected<void, IoError> replace_file(std::string_view target, std::string_view content,
                                          std::optional<mode_t> mode = std::nullopt);

// replace_file for a file a program keeps in a folder of its own: the new
// file, with exactly `mode`, is renamed over the name `path` itself, so that
// whatever stands there at any moment (a symbolic link, a FIFO, a socket, a
// file) is replaced, and a link is never followed nor what it names written.
// A folder there is refused with EISDIR.
std::expected<void, IoError> replace_name(std::string_view path, std::string_view content, mode_t mode);

// One version of a file, as a reader met it: which file it was, its size
// and its last modification.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};

  static FileVersion of(const struct stat& status);
  bool operator==(const FileVersion& other) const;
};

// replace_file without `mode`, for a new content made from the version `read`
// of the file: when the file is no longer that version, before the side file
// is made or just before the rename (another program replaced it, wrote into
// it or cut it short meanwhile), fails with "the file changed while it was
// being rewritten" and leaves the file as that program left it.
std::expected<void, IoError> replace_file_if_unchanged(std::string_view target, const FileVersion& read,
                                                       const FillSideFile& fill);

}  // namespace ordavine
