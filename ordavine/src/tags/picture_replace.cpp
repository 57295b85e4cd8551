#include "tags/picture_replace.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>
#include <unistd.h>

#include "io/descriptor_io.hpp"
#include "ordavine/replace_file.hpp"

namespace ordavine {

namespace {

struct WriteRegistry {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> held;
};

WriteRegistry& registry() {
  static WriteRegistry instance;
  return instance;
}

// One key for every spelling of the same picture (a.jpg, ./a.jpg, a link to it).
std::string lock_key(std::string_view picture_path) {
  std::string target = resolve_write_target(picture_path).value_or(std::string(picture_path));
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return target;
  return std::string(resolved) + "/" + name;
}

// copy_file_range where the file system offers it, else through a buffer. A
// tail that ends early (the picture shrank meanwhile) fails the write.
std::expected<void, IoError> copy_tail(const FileTail& tail, int out) {
  auto offset = static_cast<off_t>(tail.from);
  std::uint64_t left = tail.size;
  bool kernel_copy = true;
  std::vector<std::uint8_t> buffer;
  while (left > 0) {
    ssize_t n = -1;
    if (kernel_copy) {
      n = ::copy_file_range(tail.descriptor, &offset, out, nullptr, left, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        continue;
      }
    } else {
      buffer.resize(std::min<std::uint64_t>(left, 1 << 20));
      n = ::pread(tail.descriptor, buffer.data(), buffer.size(), offset);
      if (n > 0) {
        if (auto written = write_all(out, std::span(buffer.data(), static_cast<std::size_t>(n))); !written) {
          return written;
        }
        offset += n;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return std::unexpected(IoError::unexpected_eof());
    left -= static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace

Result<void> replace_picture(std::string_view picture_path, const FileVersion& read,
                             std::span<const std::uint8_t> head, const FileTail& tail) {
  auto replaced = replace_file_if_unchanged(picture_path, read, [&](int descriptor) -> std::expected<void, IoError> {
    if (auto written = write_all(descriptor, head); !written) return written;
    return copy_tail(tail, descriptor);
  });
  if (!replaced) return std::unexpected(MetadataError::Io(replaced.error()));
  return {};
}

PictureWriteLock::PictureWriteLock(std::string_view picture_path) : key_(lock_key(picture_path)) {
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  r.released.wait(lock, [&] { return !r.held.contains(key_); });
  r.held.insert(key_);
}

PictureWriteLock::~PictureWriteLock() {
  auto& r = registry();
  {
    std::lock_guard lock(r.mutex);
    r.held.erase(key_);
  }
  r.released.notify_all();
}

}  // namespace ordavine
