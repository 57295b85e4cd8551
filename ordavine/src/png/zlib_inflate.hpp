#pragma once
// The zlib streams of compressed PNG text: inflating them within limits, and
// deflating a text written anew.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

// No text chunk of a picture needs more; a stream that would inflate beyond it
// is refused instead of filling memory.
inline constexpr std::size_t kInflateLimit = 16 * 1024 * 1024;

// What all the text chunks of one picture may inflate to together.
inline constexpr std::size_t kInflateLimitPerFile = 32 * 1024 * 1024;

// The whole inflated stream, or Parse "Decompression error: " with the reason.
Result<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> stream,
                                               std::size_t limit = kInflateLimit);

std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> bytes);

// The inflating that reading one picture may still do. Each stream is held
// to kInflateLimit and all of them to what is left of the total.
class InflateBudget {
 public:
  explicit InflateBudget(std::size_t total = kInflateLimitPerFile) : left_(total) {}

  Result<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> stream);
  // Bytes produced so far by inflate.
  std::size_t inflated() const { return inflated_; }

 private:
  std::size_t left_;
  std::size_t inflated_ = 0;
};

}  // namespace ordavine
