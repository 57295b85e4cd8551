#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace fake_services {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// A certificate authority made for one run and a server certificate it signed
// for 127.0.0.1 and localhost. The keys live in memory only: nothing that could
// sign another certificate ever reaches the disk.
struct ThrowawayTls {
    Certificate ca;
    Certificate server;
    PrivateKey server_key;
};

std::expected<ThrowawayTls, std::string> make_throwaway_tls();

// Writes the authority's certificate (PEM) to `path`, for clients to trust.
std::expected<void, std::string> write_ca_pem(const ThrowawayTls& tls, const std::filesystem::path& path);

}  // namespace fake_services
