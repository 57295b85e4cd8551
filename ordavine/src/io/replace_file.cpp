#include "ordavine/replace_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <span>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/descriptor_io.hpp"

namespace ordavine {

namespace {

// As many links in a row as the kernel itself follows.
constexpr int max_link_hops = 40;
// Leaves room for the side file's prefix and suffix within a name's 255 bytes.
constexpr std::size_t max_side_name_stem = 200;
constexpr int side_name_attempts = 16;

std::unexpected<IoError> os_failure(int error) { return std::unexpected(IoError::from_errno(error)); }

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::expected<std::string, IoError> read_link(const std::string& path, std::size_t size_hint) {
  std::string target(size_hint > 0 ? size_hint + 1 : 256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return os_failure(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // the link grew since it was looked at
  }
}

std::uint64_t random_number() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  static thread_local std::mt19937_64 fallback{std::random_device{}()};
  return fallback();
}

std::string side_path_for(const std::string& target) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random_number()));
  return folder_of(target) + "/." + name_of(target).substr(0, max_side_name_stem) + suffix;
}

void sync_folder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

// A side file made by this write, open until it is committed; removed again
// unless it was renamed over the target, and only while the name still
// holds the very file it made.
class SideFile {
 public:
  static std::expected<SideFile, IoError> create(const std::string& target, mode_t creation_mode) {
    for (int attempt = 0; attempt < side_name_attempts; ++attempt) {
      std::string path = side_path_for(target);
      const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode);
      if (descriptor < 0) {
        if (errno == EEXIST) continue;
        return os_failure(errno);
      }
      struct stat status {};
      if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(path.c_str());
        return os_failure(error);
      }
      return SideFile(std::move(path), descriptor, status);
    }
    return os_failure(EEXIST);
  }

  SideFile(SideFile&& other) noexcept
      : path_(std::move(other.path_)), descriptor_(other.descriptor_), made_(other.made_), present_(other.present_) {
    other.descriptor_ = -1;
    other.present_ = false;
  }
  SideFile& operator=(SideFile&&) = delete;
  ~SideFile() { discard(); }

  int descriptor() const { return descriptor_; }
  const struct stat& made() const { return made_; }

  std::expected<void, IoError> commit(const std::string& target) {
    if (::fsync(descriptor_) != 0) return os_failure(errno);
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) return os_failure(errno);
    if (::rename(path_.c_str(), target.c_str()) != 0) return os_failure(errno);
    present_ = false;
    sync_folder(folder_of(target));
    return {};
  }

 private:
  SideFile(std::string path, int descriptor, const struct stat& made)
      : path_(std::move(path)), descriptor_(descriptor), made_(made), present_(true) {}

  void discard() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!present_) return;
    present_ = false;
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == made_.st_dev && now.st_ino == made_.st_ino) {
      ::unlink(path_.c_str());
    }
  }

  std::string path_;
  int descriptor_;
  struct stat made_;
  bool present_;
};

// Gives the new file the old one's owner, group and permission bits. The
// owner goes first, since changing it clears the set-id bits.
std::expected<void, IoError> take_identity(const SideFile& side, const struct stat& old) {
  const int descriptor = side.descriptor();
  if (old.st_uid != side.made().st_uid || old.st_gid != side.made().st_gid) {
    // Giving a file away needs privilege; keeping at least the group often
    // does not. Where neither is allowed the new file stays the writer's.
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) (void)::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
  }
  if (::fchmod(descriptor, old.st_mode & 07777) != 0) return os_failure(errno);
  return {};
}

}  // namespace

std::expected<std::string, IoError> resolve_write_target(std::string_view path) {
  std::string current(path);
  for (int hop = 0; hop <= max_link_hops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno == ENOENT) return current;
      return os_failure(errno);
    }
    if (!S_ISLNK(status.st_mode)) return current;
    auto link = read_link(current, static_cast<std::size_t>(status.st_size));
    if (!link) return std::unexpected(link.error());
    current = !link->empty() && link->front() == '/' ? *link : folder_of(current) + "/" + *link;
  }
  return os_failure(ELOOP);
}

std::expected<void, IoError> replace_file(std::string_view target, const FillSideFile& fill,
                                          std::optional<mode_t> mode) {
  auto real = resolve_write_target(target);
  if (!real) return std::unexpected(real.error());
  struct stat old {};
  const bool exists = ::stat(real->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return os_failure(errno);
  if (exists && S_ISDIR(old.st_mode)) return os_failure(EISDIR);
  // A FIFO or a device (perhaps behind a link) is no file to replace.
  if (exists && !S_ISREG(old.st_mode)) return std::unexpected(IoError{0, "not a regular file"});
  const bool keep_old = exists && !mode;

  // Never readable by more people than the finished file will be.
  const mode_t creation_mode = mode ? (*mode & 0777) : keep_old ? (old.st_mode & 0777) : 0666;
  auto side = SideFile::create(*real, creation_mode);
  if (!side) return std::unexpected(side.error());
  if (auto filled = fill(side->descriptor()); !filled) return filled;
  if (mode) {
    if (::fchmod(side->descriptor(), *mode) != 0) return os_failure(errno);
  } else if (keep_old) {
    if (auto kept = take_identity(*side, old); !kept) return kept;
  }
  return side->commit(*real);
}

std::expected<void, IoError> replace_file(std::string_view target, std::string_view content,
                                          std::optional<mode_t> mode) {
  return replace_file(
      target,
      [content](int descriptor) {
        return write_all(descriptor, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
      },
      mode);
}

}  // namespace ordavine
