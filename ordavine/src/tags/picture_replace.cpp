/*
 * Puts a rewritten picture in place of the old one and makes writers of one picture take turns.
 * PictureWriteLock waits until its key is absent from a shared set, inserts it, and erases it on
 * destruction. replace_picture takes no lock itself, so its caller has to hold one from the read
 * onward.
 */
#include "tags/picture_replace.hpp"

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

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
  // Only the folder is resolved, so a picture that does not exist can still get a full key. If the
  // folder cannot be resolved, the unresolved target serves as key.
  if (::realpath(folder.c_str(), resolved) == nullptr) return target;
  return std::string(resolved) + "/" + name;
}

}  // namespace

Result<void> replace_picture(std::string_view picture_path, const FileVersion& read, int old_file,
                             const NewFile& new_file) {
  auto replaced = replace_file_if_unchanged(picture_path, read,
                                            [&](int descriptor) { return new_file.write(old_file, descriptor); });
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
  // Waiters for different pictures share this condition variable; waking just one could pick a
  // writer whose key is still held.
  r.released.notify_all();
}

}  // namespace ordavine
