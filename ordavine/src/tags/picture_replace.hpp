#pragma once
// Replacing a picture with its rewritten copy, and the process-wide lock that
// keeps two writes of one picture apart.
#include <string>
#include <string_view>

#include "ordavine/errors.hpp"
#include "ordavine/replace_file.hpp"
#include "tags/new_file.hpp"

namespace ordavine {

// Replaces the version `read` of the picture, open as `old_file`, with the
// new file (through replace_file_if_unchanged: a side file of its own, fsynced
// and renamed over it; a link stays a link, the permission bits stay). On any
// failure, a change of the picture by another program since it was read
// among them, the picture is left as it was.
Result<void> replace_picture(std::string_view picture_path, const FileVersion& read, int old_file,
                             const NewFile& new_file);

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
