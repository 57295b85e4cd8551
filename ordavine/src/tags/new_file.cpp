/*
 * Collects a new file as a list of pieces, each some new bytes followed by a stretch of the old
 * file, and puts them out in order. Calls to made() and copy() build the list; write sends it to a
 * descriptor, while join builds the same bytes in memory. A stretch is only an offset and a size
 * until then, so the old file must still hold those bytes.
 */
#include "tags/new_file.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "io/descriptor_io.hpp"

namespace ordavine {

namespace {

// copy_file_range where the file system offers it, else through a buffer.
std::expected<void, IoError> copy_stretch(int from_file, std::uint64_t from, std::uint64_t size, int out) {
  auto offset = static_cast<off_t>(from);
  std::uint64_t left = size;
  bool kernel_copy = true;
  std::vector<std::uint8_t> buffer;
  while (left > 0) {
    ssize_t n = -1;
    if (kernel_copy) {
      // The call advances offset itself; the null output offset makes it write at, and move, the
      // file position of out.
      n = ::copy_file_range(from_file, &offset, out, nullptr, left, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        // The failed call copied nothing, so offset and left still say where the buffered path
        // must go on.
        continue;
      }
    } else {
      buffer.resize(std::min<std::uint64_t>(left, 1 << 20));
      n = ::pread(from_file, buffer.data(), buffer.size(), offset);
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

std::vector<std::uint8_t>& NewFile::made() {
  // A piece that already has a stretch takes no more new bytes, since they would come out ahead of
  // it. The returned reference can dangle once a later call adds a piece.
  if (pieces_.empty() || pieces_.back().size > 0) pieces_.emplace_back();
  return pieces_.back().made;
}

void NewFile::copy(std::uint64_t from, std::uint64_t size) {
  if (size == 0) return;
  if (pieces_.empty()) pieces_.emplace_back();
  Piece& last = pieces_.back();
  if (last.size == 0) {
    last.from = from;
    last.size = size;
  } else if (last.from + last.size == from) {
    // Adjoining stretches merge: 100 bytes from 0, then 50 from 100, become 150 from 0.
    last.size += size;
  } else {
    pieces_.push_back(Piece{{}, from, size});
  }
}

std::expected<void, IoError> NewFile::write(int old_file, int out) const {
  for (const Piece& piece : pieces_) {
    if (auto written = write_all(out, piece.made); !written) return written;
    if (auto copied = copy_stretch(old_file, piece.from, piece.size, out); !copied) return copied;
  }
  return {};
}

std::vector<std::uint8_t> NewFile::join(std::span<const std::uint8_t> old_file) const {
  std::vector<std::uint8_t> out;
  for (const Piece& piece : pieces_) {
    out.insert(out.end(), piece.made.begin(), piece.made.end());
    const auto stretch = old_file.subspan(static_cast<std::size_t>(piece.from), static_cast<std::size_t>(piece.size));
    out.insert(out.end(), stretch.begin(), stretch.end());
  }
  return out;
}

}  // namespace ordavine
