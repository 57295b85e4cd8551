#include "account/http_client.hpp"

#include <array>
#include <mutex>

#include <curl/curl.h>

#include "runtime/read_file.hpp"

namespace lexin::account {

namespace {

// A hostile or broken server must not make the client hold unbounded memory.
constexpr std::size_t max_reply_bytes = 64 * 1024 * 1024;
// Far more than a bundle of every public certificate authority.
constexpr std::size_t ca_file_limit = 16 * 1024 * 1024;

std::once_flag curl_started;

struct ReplySink {
    std::string body;
    bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const std::size_t bytes = size * count;
    if (sink->body.size() + bytes > max_reply_bytes) {
        sink->too_large = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string ca_bundle;  // the system's CAs and the extra one, when one is given

    ~Shared() {
        if (share) curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }
};

HttpClient::HttpClient(HttpClientSettings settings, std::unique_ptr<Shared> shared)
    : settings_(std::move(settings)), shared_(std::move(shared)) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientSettings settings) {
    std::call_once(curl_started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto shared = std::make_unique<Shared>();
    shared->share = curl_share_init();
    if (!shared->share) return std::unexpected("cannot create the connection cache");
    curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
        if (curl_share_setopt(shared->share, CURLSHOPT_SHARE, data) != CURLSHE_OK)
            return std::unexpected("cannot share connections between requests");
    }
    if (settings.extra_ca_file) {
        auto extra = read_file(*settings.extra_ca_file, ca_file_limit);
        if (!extra) return std::unexpected("cannot read the CA file " + *settings.extra_ca_file);
        // The system's bundle stays trusted: the extra CA is added to it.
        std::unique_ptr<CURL, EasyDeleter> probe(curl_easy_init());
        char* system_bundle = nullptr;
        if (probe) curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system_bundle);
        if (system_bundle) shared->ca_bundle = read_file(system_bundle, ca_file_limit).value_or("");
        shared->ca_bundle += "\n" + *extra;
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(settings), std::move(shared)));
}

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request) const {
    const std::string failure = "error sending request for url (" + request.url + "): ";
    if (request.error) return std::unexpected("builder error for url (" + request.url + "): " + *request.error);
    // The builder checked every value; this guards any request put together by hand.
    for (const auto& [name, value] : request.headers) {
        if (auto valid = check_header_value(value); !valid) return std::unexpected(failure + valid.error());
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(failure + "cannot start a transfer");
    CURL* e = easy.get();

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto append = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
    for (const auto& [name, value] : request.headers) append(name + ": " + value);
    append("Expect:");  // never wait for a 100-continue
    // Without a Content-Type of its own a body goes without one, not as a form.
    if (!has_header(request, "Content-Type")) append("Content-Type:");

    ReplySink sink;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.time_limit.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings_.keep_alive.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(settings_.keep_alive.count()));
    curl_easy_setopt(e, CURLOPT_MAXCONNECTS, settings_.idle_connections);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!shared_->ca_bundle.empty()) {
        curl_blob bundle{shared_->ca_bundle.data(), shared_->ca_bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &bundle);
    }
    curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
        else curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        static const std::string no_body;
        const std::string& body = request.body ? *request.body : no_body;
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.c_str());
    }

    CURLcode code = curl_easy_perform(e);
    long connected = 0;
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connected);
    // A kept connection that the server closed meanwhile fails before any of
    // the request left: that one send is repeated once on a new connection.
    if (code == CURLE_SEND_ERROR && connected == 0 && sink.body.empty()) {
        error_text[0] = '\0';
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        code = curl_easy_perform(e);
    }
    if (sink.too_large) return std::unexpected(failure + "reply body larger than 64 MiB");
    if (code != CURLE_OK) {
        std::string reason = curl_easy_strerror(code);
        if (error_text[0]) reason += std::string(": ") + error_text;
        return std::unexpected(failure + reason);
    }
    HttpReply reply;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &reply.new_connections);
    reply.body = std::move(sink.body);
    return reply;
}

}  // namespace lexin::account
