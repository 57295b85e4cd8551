/*
 * Writes new head bytes and a stretch of an open file into a side file, syncs it and renames it
 * over the picture's path. The rename swaps the name in one step, so someone opening the path gets
 * the old file or the finished one. SideFileLock keeps writers of one side file apart through a
 * shared set of keys. replace_through_side_file does not take that lock, so a caller must hold it
 * around the whole write.
 */
#include "tags/side_file.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace ordavine {

namespace {

MetadataError io_error(int error) { return MetadataError::Io(IoError::from_errno(error)); }

struct SideFileRegistry {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
};

SideFileRegistry& registry() {
  static SideFileRegistry instance;
  return instance;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For /a.jpg the slash is at 0, and cutting there would leave an empty folder name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One key for every spelling of the same side file (a.tmp_b, ./a.tmp_b, /dir/a.tmp_b).
std::string lock_key(const std::string& side_path) {
  const auto slash = side_path.rfind('/');
  const std::string name = slash == std::string::npos ? side_path : side_path.substr(slash + 1);
  char resolved[PATH_MAX];
  // Resolves the folder alone, because realpath fails on a missing path and the side file may not
  // exist yet.
  if (::realpath(folder_of(side_path).c_str(), resolved) == nullptr) return side_path;
  return std::string(resolved) + "/" + name;
}

void sync_folder(const std::string& folder) {
  // Syncing the folder makes the rename itself last through a crash. Failures are not reported,
  // since the picture has already been replaced by then.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

Result<void> write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    // A write may take fewer bytes than offered; the next round sends the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// copy_file_range where the file system offers it, else through a buffer. A
// tail that ends early (the picture shrank meanwhile) fails the write.
Result<void> copy_tail(const FileTail& tail, int out) {
  auto offset = static_cast<off_t>(tail.from);
  std::uint64_t left = tail.size;
  bool kernel_copy = true;
  std::vector<std::uint8_t> buffer;
  while (left > 0) {
    ssize_t n = -1;
    if (kernel_copy) {
      n = ::copy_file_range(tail.descriptor, &offset, out, nullptr, left, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        // From here on the loop stays with the buffer; out already stands behind whatever the
        // kernel copied in earlier rounds.
        kernel_copy = false;
        continue;
      }
    } else {
      // Holds at most 1 MiB at a time: with full reads, 3,000,000 bytes take two rounds of
      // 1,048,576 and one of 902,848.
      buffer.resize(std::min<std::uint64_t>(left, 1 << 20));
      n = ::pread(tail.descriptor, buffer.data(), buffer.size(), offset);
      if (n > 0) {
        if (auto written = write_all(out, std::span(buffer.data(), static_cast<std::size_t>(n))); !written) {
          return written;
        }
        // pread leaves offset alone, unlike copy_file_range, so it is moved by hand.
        offset += n;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    // Without this exit, a file that ended early would keep the loop running with left never
    // reaching 0.
    if (n == 0) return std::unexpected(MetadataError::Io(IoError::unexpected_eof()));
    left -= static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace

std::string side_file_path(std::string_view picture_path) {
  const auto slash = picture_path.rfind('/');
  const auto dot = picture_path.rfind('.');
  // When the path has a folder, the dot must come after the first character of the file name. In
  // /a.b/pic the dot is at 2 and the slash at 4, so the whole path gets .tmp_b appended; /p/.jpg
  // likewise becomes /p/.jpg.tmp_b.
  const bool has_extension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
  if (!has_extension) return std::string(picture_path) + ".tmp_b";
  return std::string(picture_path.substr(0, dot + 1)) + "tmp_b";
}

Result<void> replace_through_side_file(const std::string& side_path, std::string_view picture_path,
                                       std::span<const std::uint8_t> head, const FileTail& tail) {
  // A side file left by a write that died half-way, or anything planted at its
  // name, goes; O_EXCL | O_NOFOLLOW then refuses whatever appears there meanwhile.
  if (::unlink(side_path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) return std::unexpected(io_error(errno));
  const int descriptor = ::open(side_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return std::unexpected(io_error(errno));

  // Callers build the error before the cleanup here can change errno. After a close that failed,
  // still_open is false: the number may already belong to another file, so it must not be closed
  // twice.
  auto failed = [&](const MetadataError& error, bool still_open) -> Result<void> {
    if (still_open) ::close(descriptor);
    ::unlink(side_path.c_str());
    return std::unexpected(error);
  };
  if (auto written = write_all(descriptor, head); !written) return failed(written.error(), true);
  if (auto copied = copy_tail(tail, descriptor); !copied) return failed(copied.error(), true);
  // The content has to reach the disk before the rename, or a crash could leave the picture's name
  // on incomplete data.
  if (::fsync(descriptor) != 0) return failed(io_error(errno), true);
  // Some file systems report a failed write only at close, so this too is checked while the old
  // picture is still in place.
  if (::close(descriptor) != 0) return failed(io_error(errno), false);
  const std::string target(picture_path);
  if (::rename(side_path.c_str(), target.c_str()) != 0) return failed(io_error(errno), false);
  sync_folder(folder_of(target));
  return {};
}

SideFileLock::SideFileLock(const std::string& side_path) : key_(lock_key(side_path)) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  // The wait gives up the mutex, so the holder can erase its key; the test is repeated on each
  // wake-up.
  r.released.wait(lock, [&] { return !r.held.contains(key_); });
  r.held.insert(key_);
}

SideFileLock::~SideFileLock() {
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.held.erase(key_);
  }
  r.released.notify_all();
}

}  // namespace ordavine
