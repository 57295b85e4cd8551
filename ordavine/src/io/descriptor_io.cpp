/*
 * Writes from the front of the span, dropping what each call took and retrying after EINTR; on
 * failure, earlier bytes may already be written.
 */
#include "io/descriptor_io.hpp"

#include <cerrno>
#include <unistd.h>

namespace ordavine {

std::expected<void, IoError> write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace ordavine
