#include "ordavine/replace_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <mutex>
#include <span>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "io/descriptor_io.hpp"

namespace ordavine {

namespace {

// As many links in a row as the kernel itself follows.
constexpr int max_link_hops = 40;
// Leaves room for the side file's prefix and suffix within a name's 255 bytes.
constexpr std::size_t max_side_name_stem = 200;
constexpr int side_name_attempts = 16;
// Older than this and unlocked, a side file is a killed writer's leftover.
constexpr std::chrono::seconds stale_side_file_age{5 * 60};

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

// Whether `path` is still the version a reader met.
std::expected<void, IoError> still(const std::string& path, const FileVersion& expected) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) {
    if (errno != ENOENT) return os_failure(errno);
  } else if (FileVersion::of(now) == expected) {
    return {};
  }
  return std::unexpected(IoError{0, "the file changed while it was being rewritten"});
}

bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A side file made by this write, open until it is committed. Where the file
// system allows, it has no name until it is complete, so a crash leaves
// nothing; else it is named at once. It stays locked (flock) while open, so
// that a sweep of stale side files can tell it from a killed writer's.
// A named one is removed again unless it was renamed over the target, and
// only while the name still holds the very file it made.
class SideFile {
 public:
  static std::expected<SideFile, IoError> create(const std::string& target, mode_t creation_mode) {
    // Naming an unnamed file later goes through /proc.
    if (::access("/proc/self/fd", F_OK) == 0) {
      const int unnamed = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode);
      if (unnamed >= 0) return opened({}, unnamed);
      if (!lacks_unnamed_files(errno)) return os_failure(errno);
    }
    for (int attempt = 0; attempt < side_name_attempts; ++attempt) {
      std::string path = side_path_for(target);
      const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode);
      if (descriptor < 0) {
        if (errno == EEXIST) continue;
        return os_failure(errno);
      }
      return opened(std::move(path), descriptor);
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

  // Complete and on disk, the file gets its name (if it had none) and takes
  // the target's, as long as the target is still the version given; it stays
  // open, and so locked, until then.
  std::expected<void, IoError> commit(const std::string& target, const std::optional<FileVersion>& expected) {
    if (::fsync(descriptor_) != 0) return os_failure(errno);
    if (!present_) {
      if (auto named = give_name(target); !named) return named;
    }
    if (expected) {
      if (auto current = still(target, *expected); !current) return current;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) return os_failure(errno);
    present_ = false;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    ::close(descriptor);  // fsync has reported any write error
    sync_folder(folder_of(target));
    return {};
  }

 private:
  SideFile(std::string path, int descriptor, const struct stat& made)
      : path_(std::move(path)), descriptor_(descriptor), made_(made), present_(!path_.empty()) {}

  // An empty path: a file without a name yet.
  static std::expected<SideFile, IoError> opened(std::string path, int descriptor) {
    SideFile side(std::move(path), descriptor, {});
    if (::fstat(descriptor, &side.made_) != 0) return os_failure(errno);
    // Where locks are not to be had, the side file's age alone protects it.
    (void)::flock(descriptor, LOCK_EX);
    return side;
  }

  // Links the unnamed file under a fresh side name, through /proc, or else by
  // the descriptor itself (which needs privilege).
  std::expected<void, IoError> give_name(const std::string& target) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    for (int attempt = 0; attempt < side_name_attempts; ++attempt) {
      std::string path = side_path_for(target);
      int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) linked = ::linkat(descriptor_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        path_ = std::move(path);
        present_ = true;
        return {};
      }
      if (errno != EEXIST) return os_failure(errno);
    }
    return os_failure(EEXIST);
  }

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

// Whether this is the run's first successful write in `folder`. Listing a
// folder costs as much as its files are many, so a batch over a large folder
// would pay it once per picture; leftovers of killed writers are rare enough
// that one sweep per folder and run keeps them from piling up.
bool first_write_in(const std::string& folder) {
  static std::mutex mutex;
  static std::unordered_set<std::string> swept;
  const std::lock_guard hold(mutex);
  return swept.insert(folder).second;
}

// Whether a file name is one of this write's side files for `stem`:
// "." stem "." sixteen hexadecimal digits ".part".
bool is_side_name_of(std::string_view name, std::string_view stem) {
  constexpr std::string_view suffix = ".part";
  const std::size_t digits_at = 1 + stem.size() + 1;
  if (name.size() != digits_at + 16 + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix)) return false;
  if (name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '.') return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digits_at), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the side files of `target` that killed writers left behind: those
// untouched for a while whose lock nobody holds. A live writer keeps its
// side file locked from the moment it exists, and a crashed one's lock went
// with its process.
void remove_stale_side_files(const std::string& target) {
  const std::string folder = folder_of(target);
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  const int folder_descriptor = ::dirfd(listing);
  const std::string stem = name_of(target).substr(0, max_side_name_stem);
  const std::time_t stale_before = std::time(nullptr) - stale_side_file_age.count();
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_side_name_of(entry->d_name, stem)) continue;
    const int descriptor = ::openat(folder_descriptor, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat held {}, named {};
    if (::fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) && held.st_mtime < stale_before &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_descriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      ::unlinkat(folder_descriptor, entry->d_name, 0);
    }
    ::close(descriptor);
  }
  ::closedir(listing);
}

// What a listxattr- or getxattr-like call fills in, sized to fit even if it
// grows in between; empty where the file system keeps no attributes.
template <class Read>
std::expected<std::string, IoError> read_attribute_bytes(Read read) {
  for (;;) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP || errno == ENOSYS) return std::string();
      return os_failure(errno);
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = read(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return os_failure(errno);
  }
}

std::vector<std::string> attribute_names(std::string_view list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\0', at), list.size());
    if (end > at) names.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The user's own attributes must come over; the system's (access lists, and
// those only a privileged process sets) come over where the file system lets
// them, which a network file system may not: the new file then keeps its own.
bool must_carry_over(std::string_view name) { return name.starts_with("user."); }

// Gives the new file the old one's extended attributes (a file manager's tags
// and rating, an access list) and none that the folder's defaults added.
std::expected<void, IoError> take_attributes(int descriptor, const std::string& old_path) {
  auto old_list = read_attribute_bytes([&](char* out, std::size_t size) { return ::listxattr(old_path.c_str(), out, size); });
  if (!old_list) return std::unexpected(old_list.error());
  auto new_list = read_attribute_bytes([&](char* out, std::size_t size) { return ::flistxattr(descriptor, out, size); });
  if (!new_list) return std::unexpected(new_list.error());
  const std::vector<std::string> old_names = attribute_names(*old_list);
  for (const std::string& name : attribute_names(*new_list)) {
    if (std::find(old_names.begin(), old_names.end(), name) != old_names.end()) continue;
    if (::fremovexattr(descriptor, name.c_str()) != 0 && must_carry_over(name)) return os_failure(errno);
  }
  for (const std::string& name : old_names) {
    auto value = read_attribute_bytes(
        [&](char* out, std::size_t size) { return ::getxattr(old_path.c_str(), name.c_str(), out, size); });
    if (!value) {
      // Removed meanwhile, or not the user's own.
      if (value.error().os_error == ENODATA || !must_carry_over(name)) continue;
      return std::unexpected(value.error());
    }
    if (::fsetxattr(descriptor, name.c_str(), value->data(), value->size(), 0) != 0 && must_carry_over(name)) {
      return os_failure(errno);
    }
  }
  return {};
}

// Gives the new file the old one's owner, group, extended attributes and
// permission bits. The owner goes first, since changing it clears the set-id
// bits, and the bits last, since an access list sets some of them.
std::expected<void, IoError> take_identity(const SideFile& side, const std::string& old_path, const struct stat& old) {
  const int descriptor = side.descriptor();
  if (old.st_uid != side.made().st_uid || old.st_gid != side.made().st_gid) {
    // Giving a file away needs privilege; keeping at least the group often
    // does not. Where neither is allowed the new file stays the writer's.
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) (void)::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
  }
  if (auto taken = take_attributes(descriptor, old_path); !taken) return taken;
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

namespace {

// What a write of a name changes: the file its links lead to, or the name itself.
enum class AtName { follow_links, replace_entry };

std::expected<void, IoError> replace(std::string_view target, const FillSideFile& fill, std::optional<mode_t> mode,
                                     const std::optional<FileVersion>& expected, AtName at_name) {
  const bool follow = at_name == AtName::follow_links;
  auto real = follow ? resolve_write_target(target) : std::string(target);
  if (!real) return std::unexpected(real.error());
  if (expected) {
    if (auto current = still(*real, *expected); !current) return current;
  }
  struct stat old {};
  const bool exists = (follow ? ::stat(real->c_str(), &old) : ::lstat(real->c_str(), &old)) == 0;
  if (!exists && errno != ENOENT) return os_failure(errno);
  if (exists && S_ISDIR(old.st_mode)) return os_failure(EISDIR);
  // A FIFO or a device (perhaps behind a link) is no file to replace.
  if (follow && exists && !S_ISREG(old.st_mode)) return std::unexpected(IoError{0, "not a regular file"});
  const bool keep_old = exists && !mode;

  // Never readable by more people than the finished file will be.
  const mode_t creation_mode = mode ? (*mode & 0777) : keep_old ? (old.st_mode & 0777) : 0666;
  auto side = SideFile::create(*real, creation_mode);
  if (!side) return std::unexpected(side.error());
  if (auto filled = fill(side->descriptor()); !filled) return filled;
  if (mode) {
    if (::fchmod(side->descriptor(), *mode) != 0) return os_failure(errno);
  } else if (keep_old) {
    if (auto kept = take_identity(*side, *real, old); !kept) return kept;
  }
  if (auto committed = side->commit(*real, expected); !committed) return committed;
  if (first_write_in(folder_of(*real))) remove_stale_side_files(*real);
  return {};
}

}  // namespace

FileVersion FileVersion::of(const struct stat& status) {
  return FileVersion{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool FileVersion::operator==(const FileVersion& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::expected<void, IoError> replace_file(std::string_view target, const FillSideFile& fill,
                                          std::optional<mode_t> mode) {
  return replace(target, fill, mode, std::nullopt, AtName::follow_links);
}

std::expected<void, IoError> replace_file_if_unchanged(std::string_view target, const FileVersion& read,
                                                       const FillSideFile& fill) {
  return replace(target, fill, std::nullopt, read, AtName::follow_links);
}

namespace {

FillSideFile writing(std::string_view content) {
  return [content](int descriptor) {
    return write_all(descriptor, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  };
}

}  // namespace

std::expected<void, IoError> replace_file(std::string_view target, std::string_view content,
                                          std::optional<mode_t> mode) {
  return replace_file(target, writing(content), mode);
}

std::expected<void, IoError> replace_name(std::string_view path, std::string_view content, mode_t mode) {
  return replace(path, writing(content), mode, std::nullopt, AtName::replace_entry);
}

}  // namespace ordavine
