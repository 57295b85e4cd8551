#pragma once

#include <string>

#include <openssl/evp.h>

namespace lexin::testing {

// The policy source of an inline script, computed with OpenSSL as an
// independent check of the build's own hashing: "'sha256-" + Base64 + "'".
inline std::string sha256_source(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char encoded[4 * EVP_MAX_MD_SIZE];
    int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(size)) + "'";
}

}  // namespace lexin::testing
