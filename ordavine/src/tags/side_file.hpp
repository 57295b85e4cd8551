#pragma once
// The side file a picture is rewritten into before it replaces the picture,
// and the process-wide lock that keeps two writes of one side file apart.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ordavine/errors.hpp"

namespace ordavine {

// The picture's path with its extension replaced by "tmp_b": photo.jpg and
// photo.png share photo.tmp_b.
std::string side_file_path(std::string_view picture_path);

// Bytes of an open file that go into the side file unchanged, copied by the
// kernel without passing through memory.
struct FileTail {
  int descriptor = -1;
  std::uint64_t from = 0;
  std::uint64_t size = 0;
};

// Creates the side file afresh (whatever stands at its name is removed first,
// and a link planted in between is not followed), writes `head` and then the
// tail, fsyncs and renames it over the picture. On any failure the side file
// is removed and the picture is left as it was.
Result<void> replace_through_side_file(const std::string& side_path, std::string_view picture_path,
                                       std::span<const std::uint8_t> head, const FileTail& tail = {});

// Held for a whole write: waits while another write in this process holds the
// same side file (compared by its folder's real path and its name).
class SideFileLock {
 public:
  explicit SideFileLock(const std::string& side_path);
  SideFileLock(const SideFileLock&) = delete;
  SideFileLock& operator=(const SideFileLock&) = delete;
  ~SideFileLock();

 private:
  std::string key_;
};

}  // namespace ordavine
