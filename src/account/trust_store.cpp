#include "account/trust_store.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

namespace lexin::account {

namespace {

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

std::expected<X509_STORE*, std::string> build_store(const std::optional<std::string>& extra_ca_file) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
    if (!store || !probe) return std::unexpected(std::string("cannot set up the trusted certificates"));
    // A system without a bundle still verifies: it just trusts less.
    const SystemTrust trust = system_trust(probe.get());
    if (trust.bundle) X509_STORE_load_file(store.get(), trust.bundle);
    if (trust.folder) X509_STORE_load_path(store.get(), trust.folder);
    const bool extra_read = !extra_ca_file || X509_STORE_load_file(store.get(), extra_ca_file->c_str()) == 1;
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
