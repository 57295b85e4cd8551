#pragma once
// Replacing a picture with its rewritten copy, and the process-wide lock that
// keeps two writes of one picture apart.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/replace_file.hpp"

namespace ordavine {

// Bytes of an open file that go into the new file unchanged, copied by the
// kernel without passing through memory.
struct FileTail {
  int descriptor = -1;
  std::uint64_t from = 0;
  std::uint64_t size = 0;
};

// Replaces the version `read` of the picture (through replace_file_if_unchanged:
// a side file of its own, fsynced and renamed over it; a link stays a link,
// the permission bits stay) with `head` followed by the tail. On any failure,
// a change of the picture by another program since it was read among them,
// the picture is left as it was.
Result<void> replace_picture(std::string_view picture_path, const FileVersion& read,
                             std::span<const std::uint8_t> head, const FileTail& tail = {});

// Held for a whole write, from the first read to the rename, so that two
// writes of one picture in this process never both start from its old
// content: waits while another write holds the same picture (compared by the
// real path of the file a write would change).
class PictureWriteLock {
 public:
  explicit PictureWriteLock(std::string_view picture_path);
  PictureWriteLock(const PictureWriteLock&) = delete;
  PictureWriteLock& operator=(const PictureWriteLock&) = delete;
  ~PictureWriteLock();

 private:
  std::string key_;
};

}  // namespace ordavine
