/*
 * Hands out byte views and big-endian integers from front to back, over memory or over an open
 * file read with pread. The integer readers go through the virtual read, so they work the same on
 * each kind of source. A request is checked against remaining() before the position moves, so one
 * that is too long consumes nothing. FileSource keeps three fields in step: the byte at
 * buffer_start_ in buffer_ is the file's byte at position_. A view may point into storage that the
 * next call reuses, so a caller must finish with it first.
 */
#include "tags/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace ordavine {

namespace {

constexpr std::size_t kBufferSize = 8 * 1024;

MetadataError end_of_file() { return MetadataError::Io(IoError::unexpected_eof()); }

// Reads exactly `count` bytes at `offset`; a short file is the end-of-file error.
Result<void> read_at(int descriptor, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::pread(descriptor, out, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(MetadataError::Io(IoError::from_errno(errno)));
    }
    // Zero bytes means the file ends before the range does, for instance because it shrank after
    // its size was taken.
    if (n == 0) return std::unexpected(end_of_file());
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

Result<std::uint8_t> ByteSource::read_byte() {
  auto bytes = read(1);
  if (!bytes) return std::unexpected(bytes.error());
  return (*bytes)[0];
}

Result<std::uint16_t> ByteSource::read_u16_be() {
  auto bytes = read(2);
  if (!bytes) return std::unexpected(bytes.error());
  // The bytes 0x01 0x2C give 0x012C, which is 300.
  return static_cast<std::uint16_t>(((*bytes)[0] << 8) | (*bytes)[1]);
}

Result<std::uint32_t> ByteSource::read_u32_be() {
  auto bytes = read(4);
  if (!bytes) return std::unexpected(bytes.error());
  const auto& b = *bytes;
  // The top byte is widened to unsigned first; promoted to int, a value of 0x80 or more would be
  // shifted into the sign bit.
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

Result<std::span<const std::uint8_t>> MemorySource::read(std::size_t count) {
  if (count > remaining()) return std::unexpected(end_of_file());
  auto view = bytes_.subspan(position_, count);
  position_ += count;
  return view;
}

Result<void> MemorySource::skip(std::uint64_t count) {
  if (count > remaining()) return std::unexpected(end_of_file());
  position_ += static_cast<std::size_t>(count);
  return {};
}

Result<void> FileSource::fill(std::size_t count) {
  const std::size_t held = buffer_.size() - buffer_start_;
  if (held >= count) return {};
  // Drops the bytes already handed out, which moves the unread ones to index 0 and keeps the
  // buffer within kBufferSize.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_start_));
  buffer_start_ = 0;
  // With 100 bytes held and 5000 remaining, wanted is 4900. The subtraction cannot wrap: held is
  // below count, and count exceeds neither kBufferSize nor remaining().
  const std::uint64_t wanted = std::min<std::uint64_t>(kBufferSize, remaining()) - held;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + wanted);
  if (auto done = read_at(descriptor_, position_ + held, buffer_.data() + old_size, wanted); !done) {
    // Cuts off the unfilled part, so that the bytes still held match position_ after a failed
    // read.
    buffer_.resize(old_size);
    return done;
  }
  return {};
}

Result<std::span<const std::uint8_t>> FileSource::read(std::size_t count) {
  if (count > remaining()) return std::unexpected(end_of_file());
  if (count <= kBufferSize) {
    if (auto filled = fill(count); !filled) return std::unexpected(filled.error());
    std::span<const std::uint8_t> view(buffer_.data() + buffer_start_, count);
    buffer_start_ += count;
    position_ += count;
    return view;
  }
  // Larger than the buffer: what the buffer holds, then the rest straight from the file.
  const std::size_t held = buffer_.size() - buffer_start_;
  large_.resize(count);
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_start_), buffer_.end(), large_.begin());
  // The held bytes come first in large_, so the file is read from just behind them. A failure
  // returns before buffer_ or position_ changes.
  if (auto done = read_at(descriptor_, position_ + held, large_.data() + held, count - held); !done) {
    return std::unexpected(done.error());
  }
  buffer_.clear();
  buffer_start_ = 0;
  position_ += count;
  return std::span<const std::uint8_t>(large_);
}

Result<void> FileSource::skip(std::uint64_t count) {
  if (count > remaining()) return std::unexpected(end_of_file());
  const std::size_t held = buffer_.size() - buffer_start_;
  if (count <= held) {
    buffer_start_ += static_cast<std::size_t>(count);
  } else {
    // The target lies beyond the buffer, so nothing is read here; the next fill starts at the new
    // position_.
    buffer_.clear();
    buffer_start_ = 0;
  }
  position_ += count;
  return {};
}

Result<std::span<const std::uint8_t>> RecordingSource::read(std::size_t count) {
  auto bytes = inner_.read(count);
  if (bytes) seen_.insert(seen_.end(), bytes->begin(), bytes->end());
  return bytes;
}

Result<void> RecordingSource::skip(std::uint64_t count) {
  // Checked in 64 bits, before the cast below could narrow count. The skipped bytes are then
  // really read, because they have to be recorded.
  if (count > remaining()) return std::unexpected(end_of_file());
  auto bytes = read(static_cast<std::size_t>(count));
  if (!bytes) return std::unexpected(bytes.error());
  return {};
}

}  // namespace ordavine
