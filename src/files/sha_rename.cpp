#include "files/sha_rename.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/os_error.hpp"
#include "runtime/path_text.hpp"

namespace lexin {

namespace {

// Renames without ever replacing what is at `to`. Where the file system has
// no such rename, a hard link (which refuses an existing name) and the
// removal of the old name do the same.
int rename_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from, to) != 0) return errno;
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        return error;
    }
    return 0;
}

// Why the file at `path` is no picture to rename: only a regular file (a link
// is followed to it) is one. A FIFO, a device, a folder, a looping or
// dangling link is refused with its reason.
std::optional<std::string> why_not_a_picture_file(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) return os_error_text(errno);
    if (!S_ISREG(status.st_mode)) return std::string("Not a regular file");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sha1_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const EVP_MD* sha1 = EVP_sha1();
    if (sha1 == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha1, nullptr) != 1 ||
        length != 20)
        return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

std::optional<std::string> sha_renamed_path(std::string_view stored_path) {
    const auto name = file_name(stored_path);
    if (!name) return std::nullopt;
    auto digest = sha1_hex(stored_path);
    if (!digest) return std::nullopt;
    std::string new_name = std::move(*digest);
    if (const auto extension = file_extension(*name); extension && !extension->empty())
        new_name.append(".").append(*extension);
    return join_path(parent_path(stored_path), new_name);
}

json::Json rename_to_sha(const std::string& stored_path) {
    const auto failure = [&](std::string why) {
        return json::Json{{"filePath", stored_path}, {"message", std::move(why)}, {"status", "error"}};
    };
    if (!file_name(stored_path)) return failure("Invalid file path");
    const auto new_path = sha_renamed_path(stored_path);
    if (!new_path) return failure("SHA-1 digest failed");
    if (auto why = why_not_a_picture_file(stored_path.c_str())) return failure(std::move(*why));
    if (const int error = rename_without_replacing(stored_path.c_str(), new_path->c_str()); error != 0)
        return failure(os_error_text(error));
    return json::Json{{"filePath", *new_path}, {"status", "success"}};
}

}  // namespace lexin
