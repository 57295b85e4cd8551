#pragma once
// A rewritten picture as it is about to be written: bytes made anew and
// stretches of the old file, in order. The stretches go from file to file
// without passing through memory, so a rewrite holds only what it changes.
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

class NewFile {
 public:
  // Where bytes made anew go, after everything so far.
  std::vector<std::uint8_t>& made();
  // `size` bytes of the old file from offset `from`, after everything so far.
  void copy(std::uint64_t from, std::uint64_t size);

  // Writes the new file into `out`, the stretches read from `old_file`. A
  // stretch the old file no longer holds (it shrank meanwhile) fails.
  std::expected<void, IoError> write(int old_file, int out) const;
  // The new file's bytes, for an old file held in memory.
  std::vector<std::uint8_t> join(std::span<const std::uint8_t> old_file) const;

 private:
  // Made bytes, then a stretch of the old file (possibly empty).
  struct Piece {
    std::vector<std::uint8_t> made;
    std::uint64_t from = 0;
    std::uint64_t size = 0;
  };
  std::vector<Piece> pieces_;
};

}  // namespace ordavine
