#include "pictures/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace lexin {

std::string base64_encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    // In pieces of whole 3-byte groups, so only the last piece is padded.
    constexpr std::size_t piece = 3 * 1024;
    unsigned char out[piece / 3 * 4 + 1];
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        const int written = EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                            static_cast<int>(n));
        text.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(written));
    }
    return text;
}

}  // namespace lexin
