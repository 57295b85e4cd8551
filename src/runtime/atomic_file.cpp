#include "runtime/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/os_error.hpp"

namespace lexin {

namespace {

std::string os_error(const char* step, int error) { return std::string(step) + ": " + os_error_text(error); }

std::string side_name(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part", static_cast<unsigned long long>(random()));
    return std::string(".").append(target.filename().string()).append(suffix);
}

// A side file next to its target, open for writing until it is committed
// (renamed over the target); removed again when it is not.
class SideFile {
public:
    SideFile(const std::filesystem::path& target, unsigned mode)
        : target_(target), path_(target.parent_path() / side_name(target)), mode_(mode) {
        // O_EXCL: never follow or reuse something planted at the side file's name.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0) create_error_ = errno;
        exists_ = fd_ >= 0;
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() { discard(); }

    std::expected<void, std::string> created() const {
        if (!exists_) return std::unexpected(os_error("create side file", create_error_));
        return {};
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Discards the side file and gives the failed step with errno's error.
    std::unexpected<std::string> fail(const char* step) {
        const int error = errno;
        discard();
        return std::unexpected(os_error(step, error));
    }

    std::expected<void, std::string> commit() {
        if (::fchmod(fd_, mode_) != 0) return fail("set file mode");
        // fsync covers the file itself, whichever descriptor wrote it.
        if (::fsync(fd_) != 0) return fail("sync side file");
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return fail("close side file");
        if (::rename(path_.c_str(), target_.c_str()) != 0) return fail("replace file");
        exists_ = false;
        // Make the rename itself durable.
        if (int dir = ::open(target_.parent_path().empty() ? "." : target_.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return {};
    }

private:
    // Removes the side file; the target is left as it was.
    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (exists_) ::unlink(path_.c_str());
        exists_ = false;
    }

    std::filesystem::path target_;
    std::filesystem::path path_;
    unsigned mode_;
    int fd_ = -1;
    int create_error_ = 0;
    bool exists_ = false;
};

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view bytes, unsigned mode) {
    SideFile side(target, mode);
    if (auto created = side.created(); !created) return created;
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t n = ::write(side.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return side.fail("write side file");
        }
        written += static_cast<std::size_t>(n);
    }
    return side.commit();
}

std::expected<void, std::string> fill_file_atomically(const std::filesystem::path& target,
                                                      const SideFileWriter& write, unsigned mode) {
    SideFile side(target, mode);
    if (auto created = side.created(); !created) return created;
    // The side file goes with `side` when the writer fails.
    if (auto written = write(side.path()); !written) return written;
    return side.commit();
}

}  // namespace lexin
