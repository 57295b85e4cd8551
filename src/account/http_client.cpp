#include "account/http_client.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "account/trust_store.hpp"
#include "runtime/log.hpp"

namespace lexin::account {

namespace {

// A hostile or broken server must not make the client hold unbounded memory.
// Every answer of these services is a small JSON text, a few kilobytes; read,
// a JSON text takes some thirty times its size, and a batch has up to a
// hundred requests out at once, so the limit stays far below what that could
// make of tens of megabytes.
constexpr std::size_t max_reply_bytes = 1024 * 1024;
// How long the end of the program waits for stopped transfers to leave
// libcurl; it asks the progress callback at least once a second.
constexpr auto stop_limit = std::chrono::seconds(5);

std::expected<void, std::string> start_curl() {
    static const CURLcode started = [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        // Registered after OpenSSL's own clean-up, so it runs before that:
        // however the process exits, kept connections are closed while TLS
        // still stands.
        if (code == CURLE_OK) std::atexit(&end_http_transfers);
        return code;
    }();
    if (started != CURLE_OK)
        return std::unexpected(std::string("cannot start libcurl: ") + curl_easy_strerror(started));
    return {};
}

// Every transfer of every client passes this gate, so that the end of the
// program can stop them all and know when none is inside libcurl.
class TransferGate {
public:
    bool enter() {
        std::lock_guard hold(mutex_);
        if (closing_) return false;
        ++in_flight_;
        return true;
    }
    void leave() {
        std::lock_guard hold(mutex_);
        if (--in_flight_ == 0) left_.notify_all();
    }
    bool closing() const { return closing_.load(std::memory_order_relaxed); }

    // Lets no transfer in any more and waits up to `limit` for those inside,
    // which the progress callback stops. Whether none is left inside.
    bool close(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        closing_ = true;
        return left_.wait_for(hold, limit, [this] { return in_flight_ == 0; });
    }

    // The pools the end of the program closes.
    bool add(ConnectionPool* pool) {
        std::lock_guard hold(mutex_);
        if (closing_) return false;
        pools_.insert(pool);
        return true;
    }
    void remove(ConnectionPool* pool) {
        std::lock_guard hold(mutex_);
        pools_.erase(pool);
    }
    template <class F>
    void for_each_pool(F&& f) {
        std::lock_guard hold(mutex_);
        for (ConnectionPool* pool : pools_) f(*pool);
    }

private:
    std::mutex mutex_;
    std::condition_variable left_;
    std::size_t in_flight_ = 0;
    std::atomic<bool> closing_ = false;
    std::set<ConnectionPool*> pools_;
};

TransferGate& gate() {
    static auto* gate = new TransferGate;  // lives as long as the process, past every client
    return *gate;
}

class GatePass {
public:
    GatePass() : entered_(gate().enter()) {}
    ~GatePass() {
        if (entered_) gate().leave();
    }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

}  // namespace

// Handles are kept rather than connections: libcurl does not support one
// connection cache shared by concurrent threads, while a handle used by one
// thread at a time keeps its own connection alive for the next request. TLS
// sessions and name look-ups are shared between all of them under locks.
class ConnectionPool {
public:
    static std::expected<std::unique_ptr<ConnectionPool>, std::string> make(X509_STORE* trust, std::size_t idle_limit) {
        std::unique_ptr<ConnectionPool> pool(new ConnectionPool(trust, idle_limit));
        pool->share_ = curl_share_init();
        if (!pool->share_) return std::unexpected(std::string("cannot create the connection cache"));
        auto share = [&](CURLSHoption option, auto value) {
            return curl_share_setopt(pool->share_, option, value) == CURLSHE_OK;
        };
        const bool shared =
            share(CURLSHOPT_LOCKFUNC, &ConnectionPool::lock) && share(CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock) &&
            share(CURLSHOPT_USERDATA, pool.get()) && share(CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) &&
            share(CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        if (!shared)
            return std::unexpected(std::string("cannot share TLS sessions and name look-ups between requests"));
        if (!gate().add(pool.get())) return std::unexpected(std::string("the program is ending"));
        return pool;
    }

    ~ConnectionPool() {
        gate().remove(this);
        close();
    }
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A handle for one transfer: the one used last, with its connection, or a new one.
    CURL* take() {
        {
            std::lock_guard hold(mutex_);
            if (!idle_.empty()) {
                CURL* easy = idle_.back();
                idle_.pop_back();
                return easy;
            }
        }
        return curl_easy_init();
    }

    // Keeps the handle, its options cleared, for the next transfer; beyond
    // the limit it is closed.
    void give_back(CURL* easy) {
        curl_easy_reset(easy);
        {
            std::lock_guard hold(mutex_);
            if (!closed_ && idle_.size() < idle_limit_) {
                idle_.push_back(easy);
                return;
            }
        }
        curl_easy_cleanup(easy);
    }

    // Closes every kept handle with its connection, and the share. No
    // transfer may be running.
    void close() {
        std::lock_guard hold(mutex_);
        for (CURL* easy : idle_) curl_easy_cleanup(easy);
        idle_.clear();
        if (share_) curl_share_cleanup(share_);
        share_ = nullptr;
        closed_ = true;
    }

    CURLSH* share() const { return share_; }
    X509_STORE* trust() const { return trust_; }

private:
    ConnectionPool(X509_STORE* trust, std::size_t idle_limit) : trust_(trust), idle_limit_(idle_limit) {}

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<ConnectionPool*>(user)->locks_[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<ConnectionPool*>(user)->locks_[data].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    CURLSH* share_ = nullptr;
    X509_STORE* const trust_;
    const std::size_t idle_limit_;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
    bool closed_ = false;
};

namespace {

class PooledHandle {
public:
    explicit PooledHandle(ConnectionPool& pool) : pool_(pool), easy_(pool.take()) {}
    ~PooledHandle() {
        if (easy_) pool_.give_back(easy_);
    }
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;
    CURL* get() const { return easy_; }

private:
    ConnectionPool& pool_;
    CURL* easy_;
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct ReplySink {
    std::string body;
    const char* fault = nullptr;  // why the body was refused; a literal, so noting it cannot throw
};

// One request on a pooled handle, with what libcurl points at while it runs.
struct Transfer {
    CURL* easy;
    HeaderList headers;
    ReplySink sink;
    char error_text[CURL_ERROR_SIZE] = {};
};

// Called by libcurl: nothing may unwind through it. A short count aborts the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* sink = static_cast<ReplySink*>(user);
    const std::size_t bytes = size * count;
    if (sink->body.size() + bytes > max_reply_bytes) {
        sink->fault = "reply body larger than 1 MiB";
        return 0;
    }
    try {
        sink->body.append(data, bytes);
        return bytes;
    } catch (...) {
        sink->fault = "no memory left for the reply body";
        return 0;
    }
}

// Hands the process's one trust store to a new connection's TLS context, in
// place of the bundle libcurl would otherwise parse for every connection.
CURLcode use_trust_store(CURL*, void* ssl_context, void* store) noexcept {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

// Stops a running transfer once the program is ending.
int stop_when_closing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return gate().closing() ? 1 : 0;
}

std::string refused_option(CURLoption option, CURLcode code) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    const std::string name = known ? std::string("CURLOPT_") + known->name : "number " + std::to_string(option);
    return "libcurl refused the option " + name + ": " + curl_easy_strerror(code);
}

// Sets transfer options in turn. The first one libcurl refuses (an option
// this libcurl lacks, a value it does not take) is the error; the rest are
// not tried.
class OptionSetter {
public:
    explicit OptionSetter(CURL* easy) : easy_(easy) {}

    template <class Value>
    OptionSetter& set(CURLoption option, Value value) {
        if (error_.empty()) {
            if (const CURLcode code = curl_easy_setopt(easy_, option, value); code != CURLE_OK)
                error_ = refused_option(option, code);
        }
        return *this;
    }

    std::expected<void, std::string> result() const {
        if (!error_.empty()) return std::unexpected(error_);
        return {};
    }

private:
    CURL* easy_;
    std::string error_;
};

std::expected<HeaderList, std::string> header_list(const HttpRequest& request) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
    lines.emplace_back("Expect:");  // never wait for a 100-continue
    // Without a Content-Type of its own a body goes without one, not as a form.
    if (!has_header(request, "Content-Type")) lines.emplace_back("Content-Type:");
    HeaderList list;
    for (const auto& line : lines) {
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (!longer) return std::unexpected(std::string("cannot build the request's headers"));
        static_cast<void>(list.release());  // `longer` is the same list, grown, or its new head
        list.reset(longer);
    }
    return list;
}

std::expected<void, std::string> configure_transfer(Transfer& transfer, const HttpRequest& request,
                                                    const HttpClientSettings& settings, const ConnectionPool& pool) {
    auto headers = header_list(request);
    if (!headers) return std::unexpected(std::move(headers.error()));
    transfer.headers = std::move(*headers);
    const long keep_alive = static_cast<long>(settings.keep_alive.count());
    OptionSetter options(transfer.easy);
    options.set(CURLOPT_SHARE, pool.share())
        .set(CURLOPT_URL, request.url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.time_limit.count()))
        .set(CURLOPT_TCP_KEEPALIVE, 1L)
        .set(CURLOPT_TCP_KEEPIDLE, keep_alive)
        .set(CURLOPT_TCP_KEEPINTVL, keep_alive)
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 2L)
        // The shared store takes the place of libcurl's own CA file and folder.
        .set(CURLOPT_CAINFO, static_cast<const char*>(nullptr))
        .set(CURLOPT_CAPATH, static_cast<const char*>(nullptr))
        .set(CURLOPT_SSL_CTX_FUNCTION, &use_trust_store)
        .set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(pool.trust()))
        .set(CURLOPT_NOPROGRESS, 0L)
        .set(CURLOPT_XFERINFOFUNCTION, &stop_when_closing)
        .set(CURLOPT_USERAGENT, settings.user_agent.c_str())
        .set(CURLOPT_HTTPHEADER, transfer.headers.get())
        .set(CURLOPT_ERRORBUFFER, transfer.error_text)
        .set(CURLOPT_WRITEFUNCTION, &collect)
        .set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer.sink));
    if (request.method == "GET") {
        options.set(CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method == "POST")
            options.set(CURLOPT_POST, 1L);
        else
            options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        static const std::string no_body;
        const std::string& body = request.body ? *request.body : no_body;
        options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))
            .set(CURLOPT_POSTFIELDS, body.c_str());
    }
    return options.result();
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string redirect_text(CURL* easy, long status) {
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    return "the service answered with a redirect (HTTP " + std::to_string(status) + ")" +
           (location ? std::string(" to ") + location : std::string()) + ", which is not followed";
}

std::string transport_error(CURLcode code, const char* error_text) {
    if (code == CURLE_ABORTED_BY_CALLBACK && gate().closing()) return "the program is ending";
    std::string reason = curl_easy_strerror(code);
    if (error_text[0]) reason += std::string(": ") + error_text;
    return reason;
}

std::expected<HttpReply, std::string> perform_transfer(Transfer& transfer) {
    CURLcode code = curl_easy_perform(transfer.easy);
    long connected = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &connected);
    // A kept connection that the server closed meanwhile fails before any of
    // the request left: that one send is repeated once on a new connection.
    if (code == CURLE_SEND_ERROR && connected == 0 && transfer.sink.body.empty()) {
        transfer.error_text[0] = '\0';
        if (auto fresh = OptionSetter(transfer.easy).set(CURLOPT_FRESH_CONNECT, 1L).result(); !fresh)
            return std::unexpected(fresh.error());
        code = curl_easy_perform(transfer.easy);
    }
    if (transfer.sink.fault) return std::unexpected(std::string(transfer.sink.fault));
    if (code != CURLE_OK) return std::unexpected(transport_error(code, transfer.error_text));
    HttpReply reply;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &reply.new_connections);
    if (is_redirect(reply.status)) return std::unexpected(redirect_text(transfer.easy, reply.status));
    reply.body = std::move(transfer.sink.body);
    return reply;
}

}  // namespace

HttpClient::HttpClient(HttpClientSettings settings, std::unique_ptr<ConnectionPool> pool)
    : settings_(std::move(settings)), pool_(std::move(pool)) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientSettings settings) {
    if (auto started = start_curl(); !started) return std::unexpected(std::move(started.error()));
    auto trust = shared_trust_store(settings.extra_ca_file);
    if (!trust) return std::unexpected(std::move(trust.error()));
    auto pool = ConnectionPool::make(*trust, static_cast<std::size_t>(std::max(settings.idle_connections, 0L)));
    if (!pool) return std::unexpected(std::move(pool.error()));
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(settings), std::move(*pool)));
}

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request) const {
    const std::string failure = "error sending request for url (" + request.url + "): ";
    if (request.error) return std::unexpected("builder error for url (" + request.url + "): " + *request.error);
    // The builder checked every value; this guards any request put together by hand.
    for (const auto& [name, value] : request.headers) {
        if (auto valid = check_header_value(value); !valid) return std::unexpected(failure + valid.error());
    }
    const GatePass pass;
    if (!pass) return std::unexpected(failure + "the program is ending");
    const PooledHandle handle(*pool_);
    if (!handle.get()) return std::unexpected(failure + "cannot start a transfer");
    Transfer transfer{handle.get(), nullptr, {}, {}};
    auto configured = configure_transfer(transfer, request, settings_, *pool_);
    if (!configured) return std::unexpected(failure + configured.error());
    auto reply = perform_transfer(transfer);
    if (!reply) return std::unexpected(failure + reply.error());
    return reply;
}

void end_http_transfers() {
    static std::once_flag ended;
    std::call_once(ended, [] {
        if (!gate().close(stop_limit)) {
            log::line(log::Stream::error, "[WARN] A request did not stop; libcurl and TLS are left as they are");
            return;
        }
        gate().for_each_pool([](ConnectionPool& pool) { pool.close(); });
        curl_global_cleanup();
    });
}

}  // namespace lexin::account
