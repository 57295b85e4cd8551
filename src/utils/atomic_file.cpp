/*
 * Replaces a file through a synced side file and a rename. The order carries the guarantee: write,
 * set the mode, sync, close, rename, then sync the folder. Up to the rename each failure goes
 * through one helper that closes and removes the side file.
 */
#include "utils/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/os_error.hpp"

namespace lexin {

namespace {

std::string os_error(const char* step, int error) { return std::string(step) + ": " + os_error_text(error); }

std::string side_name(const std::filesystem::path& target) {
    // One generator per thread, so concurrent writers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // A dot, 16 hex digits, ".part" and the final zero take 23 characters.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random()));
    return "." + target.filename().string() + suffix;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes, unsigned mode) {
    // The same folder means the same file system, which rename needs.
    const std::filesystem::path side = target.parent_path() / side_name(target);
    // O_EXCL: never follow or reuse something planted at the side file's name.
    int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(os_error("create side file", errno));
    auto fail = [&](const char* step) {
        // Saved first, because close and unlink may overwrite errno.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(side.c_str());
        return std::unexpected(os_error(step, error));
    };
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return fail("write side file");
        }
        // write may take fewer bytes than offered; the loop goes on from there.
        written += static_cast<std::size_t>(n);
    }
    // open cuts the mode by the process's umask; fchmod sets it exactly.
    if (::fchmod(fd, mode) != 0) return fail("set file mode");
    // Without this, a crash after the rename could leave the new name with incomplete content.
    if (::fsync(fd) != 0) return fail("sync side file");
    if (::close(fd) != 0) {
        // The descriptor must not be closed twice, as its number may already be in use again; -1
        // makes `fail` skip it.
        fd = -1;
        return fail("close side file");
    }
    fd = -1;
    if (::rename(side.c_str(), target.c_str()) != 0) return fail("replace file");
    // Make the rename itself durable.
    if (int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace lexin
