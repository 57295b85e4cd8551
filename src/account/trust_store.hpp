#pragma once

#include <expected>
#include <optional>
#include <string>

#include <openssl/types.h>

namespace lexin::account {

// The certificates TLS trusts: libcurl's own CA bundle and folder, and the
// extra CA file when one is given. Parsing the bundle costs more CPU than a
// whole TLS handshake, so each store is built once per process (per extra
// file) and handed to every connection; it lives as long as the process.
// Fails when the extra file holds no certificate or cannot be read.
std::expected<X509_STORE*, std::string> shared_trust_store(const std::optional<std::string>& extra_ca_file);

}  // namespace lexin::account
