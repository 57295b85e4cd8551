#pragma once
// Inflating the zlib streams of compressed PNG text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ordavine/errors.hpp"

namespace ordavine {

// No text chunk of a picture needs more; a stream that would inflate beyond it
// is refused instead of filling memory.
inline constexpr std::size_t kInflateLimit = 16 * 1024 * 1024;

// The whole inflated stream, or Parse "Decompression error: " with the reason.
Result<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> stream,
                                               std::size_t limit = kInflateLimit);

}  // namespace ordavine
