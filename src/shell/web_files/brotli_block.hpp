#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace lexin::webfiles {

// Decodes one complete Brotli stream into a fresh buffer.
std::expected<std::string, std::string> brotli_decode(const unsigned char* data, std::size_t size);

}  // namespace lexin::webfiles
