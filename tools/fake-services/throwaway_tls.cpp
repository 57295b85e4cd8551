/*
 * Builds a short-lived certificate chain in memory with OpenSSL: a self-signed authority first,
 * then a server certificate signed with the authority's key. The order matters, because the server
 * certificate takes its issuer name and key identifier from the finished authority. A failed step
 * comes back as text in std::expected, and the smart pointers free what was made so far. The
 * authority's private key is destroyed when make_throwaway_tls returns; write_ca_pem writes out
 * only the authority's certificate.
 */
#include "throwaway_tls.hpp"

#include <cstdio>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace fake_services {
namespace {

constexpr long one_hour = 60 * 60;
// In seconds from now: 7 * 24 * 3600 = 604800. With the start set an hour back, a certificate
// spans seven days and one hour.
constexpr long validity = 7 * 24 * one_hour;

std::string openssl_error(const char* what) {
    char text[256] = "unknown error";
    // Takes the oldest entry off this thread's OpenSSL error queue; if the queue is empty, the
    // initial text stays.
    if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

PrivateKey make_key() { return PrivateKey(EVP_EC_gen("P-256")); }

bool set_name(X509_NAME* name, const char* common_name) {
    auto text = reinterpret_cast<const unsigned char*>(common_name);
    return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>("Lexin Harbour stand-ins"), -1, -1,
                                      0) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text, -1, -1, 0) == 1;
}

bool random_serial(X509* certificate) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7f;  // a positive serial
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    // Writes into the serial the certificate already owns, so only the BIGNUM has to be freed, and
    // BN_free accepts null.
    bool done = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    return done;
}

bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The value "hash" is computed from the subject's public key and "keyid" is copied from the
    // issuer's key identifier, so both must be in place before this call.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores a copy, so the local extension is freed on success and failure alike.
    bool done = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return done;
}

struct Extension {
    int nid;
    const char* value;
};

// A certificate for `subject_key`, signed by `issuer_key`; `issuer` is null
// for the self-signed authority.
std::expected<Certificate, std::string> make_certificate(EVP_PKEY* subject_key, const char* common_name,
                                                         X509* issuer, EVP_PKEY* issuer_key,
                                                         std::initializer_list<Extension> extensions) {
    Certificate certificate(X509_new());
    X509* self = certificate.get();
    // Version 2 encodes X.509 v3, which extensions need. The chain stops at the first failure, and
    // the subject name is set before the issuer name because a self-signed certificate copies its
    // own. Starting an hour ago tolerates a client clock that runs slightly behind.
    bool built = self != nullptr && X509_set_version(self, 2) == 1 && random_serial(self) &&
                 X509_gmtime_adj(X509_getm_notBefore(self), -one_hour) != nullptr &&
                 X509_gmtime_adj(X509_getm_notAfter(self), validity) != nullptr &&
                 X509_set_pubkey(self, subject_key) == 1 && set_name(X509_get_subject_name(self), common_name) &&
                 X509_set_issuer_name(self, X509_get_subject_name(issuer != nullptr ? issuer : self)) == 1;
    if (!built) return std::unexpected(openssl_error("building a certificate"));
    for (const Extension& extension : extensions) {
        if (!add_extension(self, issuer != nullptr ? issuer : self, extension.nid, extension.value)) {
            return std::unexpected(openssl_error("adding a certificate extension"));
        }
    }
    // Signing comes last because the signature covers every field and extension above; X509_sign
    // gives the signature's size, or 0 on failure.
    if (X509_sign(self, issuer_key, EVP_sha256()) == 0) return std::unexpected(openssl_error("signing a certificate"));
    return certificate;
}

}  // namespace

std::expected<ThrowawayTls, std::string> make_throwaway_tls() {
    PrivateKey ca_key = make_key();
    PrivateKey server_key = make_key();
    if (!ca_key || !server_key) return std::unexpected(openssl_error("making a key"));
    auto ca = make_certificate(ca_key.get(), "Lexin Harbour stand-in authority", nullptr, ca_key.get(),
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
    if (!ca) return std::unexpected(ca.error());
    auto server = make_certificate(server_key.get(), "127.0.0.1", ca->get(), ca_key.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_subject_key_identifier, "hash"},
                                    {NID_authority_key_identifier, "keyid:always"}});
    if (!server) return std::unexpected(server.error());
    return ThrowawayTls{std::move(*ca), std::move(*server), std::move(server_key)};
}

std::expected<void, std::string> write_ca_pem(const ThrowawayTls& tls, const std::filesystem::path& path) {
    // The "x" mode makes fopen fail when the path already exists, so no existing file is
    // overwritten.
    std::FILE* file = std::fopen(path.c_str(), "wx");
    if (file == nullptr) return std::unexpected("cannot create " + path.string());
    bool written = PEM_write_X509(file, tls.ca.get()) == 1;
    // fclose is tested first so that the file is closed even after a failed write; buffered data
    // may also fail only here.
    if (std::fclose(file) != 0 || !written) return std::unexpected("cannot write " + path.string());
    return {};
}

}  // namespace fake_services
