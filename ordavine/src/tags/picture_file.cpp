/*
 * Opens a picture, accepts only a regular file, and keeps its descriptor together with the version
 * seen at that moment. The object owns the descriptor: a move hands it over and the destructor
 * closes it. The header check uses pread, so it leaves the descriptor's file position alone.
 */
#include "tags/picture_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ordavine {

namespace {

// Reads up to `count` bytes at `offset`; the number read is short only at the end of the file.
std::expected<std::size_t, int> read_up_to(int descriptor, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(descriptor, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

Result<PictureFile> PictureFile::open(std::string_view path) {
  const std::string name(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::unexpected(map_open_error(IoError::from_errno(errno), path));
  struct stat status {};
  // Asks the open descriptor rather than the path, so the type and version belong to the file
  // opened even if the name is replaced meanwhile.
  if (::fstat(descriptor, &status) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    return std::unexpected(map_open_error(IoError::from_errno(error), path));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    // A directory opens without error under O_RDONLY, so its EISDIR has to be supplied here.
    const IoError error = S_ISDIR(status.st_mode) ? IoError::from_errno(EISDIR) : IoError{0, "not a regular file"};
    return std::unexpected(MetadataError::Io(error));
  }
  return PictureFile(descriptor, FileVersion::of(status));
}

PictureFile::PictureFile(PictureFile&& other) noexcept : descriptor_(other.descriptor_), version_(other.version_) {
  // Keeps the destructor of the moved-from object from closing the descriptor the new one now
  // owns.
  other.descriptor_ = -1;
}

PictureFile::~PictureFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<void> PictureFile::check_header(std::string_view path) const {
  std::uint8_t header[8];
  auto got = read_up_to(descriptor_, 0, header, sizeof header);
  if (!got) {
    if (got.error() == EACCES || got.error() == EPERM) {
      return std::unexpected(MetadataError::PermissionDenied(display_path(path)));
    }
    return std::unexpected(MetadataError::Io(IoError::from_errno(got.error())));
  }
  // A 5-byte file gives 5 and an empty one 0; both end here.
  if (*got < sizeof header) return std::unexpected(MetadataError::FileCorrupted(display_path(path)));
  return {};
}

}  // namespace ordavine
