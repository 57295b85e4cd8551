#include "account/trust_store.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include "runtime/read_file.hpp"

namespace lexin::account {

namespace {

// Far more than a bundle of every public certificate authority.
constexpr std::size_t ca_file_limit = 16 * 1024 * 1024;

// Where libcurl itself would look: its bundle file and its hashed folder.
struct SystemTrust {
    const char* bundle = nullptr;
    const char* folder = nullptr;
};

SystemTrust system_trust(CURL* probe) {
    SystemTrust trust;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &trust.bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &trust.folder);
    return trust;
}

// Adds the certificates of a PEM text; gives how many it added.
int add_certificates(X509_STORE* store, const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!infos) return 0;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return added;
}

// The extra file comes from the environment: read as the program reads any
// outside file (a regular file, bounded), never opened blindly.
bool add_extra_certificates(X509_STORE* store, const std::string& path) {
    auto pem = read_file(path, ca_file_limit);
    return pem && add_certificates(store, *pem) > 0;
}

std::expected<X509_STORE*, std::string> build_store(const std::optional<std::string>& extra_ca_file) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
    if (!store || !probe) return std::unexpected(std::string("cannot set up the trusted certificates"));
    // A system without a bundle still verifies: it just trusts less.
    const SystemTrust trust = system_trust(probe.get());
    if (trust.bundle) X509_STORE_load_file(store.get(), trust.bundle);
    if (trust.folder) X509_STORE_load_path(store.get(), trust.folder);
    const bool extra_read = !extra_ca_file || add_extra_certificates(store.get(), *extra_ca_file);
    // What a failed load left behind must not be taken later for a fault of
    // this thread's next TLS call.
    ERR_clear_error();
    if (!extra_read) return std::unexpected("cannot read the CA file " + *extra_ca_file);
    return store.release();
}

}  // namespace

std::expected<X509_STORE*, std::string> shared_trust_store(const std::optional<std::string>& extra_ca_file) {
    static std::mutex mutex;
    static auto* stores = new std::map<std::optional<std::string>, X509_STORE*>;  // lives as long as the process
    std::lock_guard hold(mutex);
    if (auto found = stores->find(extra_ca_file); found != stores->end()) return found->second;
    auto built = build_store(extra_ca_file);
    if (built) stores->emplace(extra_ca_file, *built);
    return built;
}

}  // namespace lexin::account
