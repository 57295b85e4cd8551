#pragma once
// Opening a picture for reading: regular files only, so that a FIFO or a device
// under a picture's name is refused at once instead of blocking or streaming.
#include <cstdint>
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/replace_file.hpp"

namespace ordavine {

class PictureFile {
 public:
  // Open failures go through map_open_error.
  static Result<PictureFile> open(std::string_view path);

  PictureFile(PictureFile&& other) noexcept;
  PictureFile& operator=(PictureFile&&) = delete;
  ~PictureFile();

  int descriptor() const { return descriptor_; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(version_.size); }
  // The file as it was opened: a write made from it must replace that version.
  const FileVersion& version() const { return version_; }

  // The first 8 bytes must be there: fewer is FileCorrupted, a refused read
  // PermissionDenied, both with the path; any other failure Io.
  Result<void> check_header(std::string_view path) const;

 private:
  PictureFile(int descriptor, const FileVersion& version) : descriptor_(descriptor), version_(version) {}

  int descriptor_;
  FileVersion version_;
};

}  // namespace ordavine
