#include "account/charges.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "account/api_service.hpp"
#include "runtime/log.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin::account {

namespace {

struct ChargeCall {
    const char* name;  // "deduct_normal"
    const char* path;
};

ChargeCall call_of(ChargeKind kind) {
    switch (kind) {
        case ChargeKind::normal:
            return {"deduct_normal", "/api/client_insertdeductions"};
        case ChargeKind::getty:
            return {"deduct_getty", "/api/client_insertdeductions_getty"};
        case ChargeKind::prompt:
            return {"deduct_prompt", "/api/client_insertdeductions_prompt"};
        case ChargeKind::normal_enhanced:
            return {"deduct_normal_enhanced", "/api/client_insertNormalEnhancedDeductions"};
        case ChargeKind::getty_enhanced:
            return {"deduct_getty_enhanced", "/api/client_insertdeductions_getty_enhanced"};
    }
    std::unreachable();
}

// At most this many charges go out at once: enough that a batch's charges
// keep pace with its saves, few enough that the account service sees no flood
// and the command workers are never tied up waiting for it.
constexpr std::size_t charges_at_once = 4;

// The charges waiting to be sent and being sent, which the end of the
// program waits for.
class ChargeQueue {
public:
    void post(std::function<void()> send) {
        std::uint64_t number;
        {
            std::lock_guard hold(mutex_);
            // A picture saved once the end's wait is over can no longer be
            // charged: its connections are going or gone. It is counted, and
            // once the count has been reported the report says it again.
            if (abandoned_) {
                ++dropped_;
                if (reported_) report_unsent();
                return;
            }
            number = ++queued_;
            outstanding_.insert(number);
        }
        senders_.post([this, number, send = std::move(send)] {
            const Settle settle{*this, number};
            if (!abandoned()) send();
        });
    }

    // Waits until nothing is outstanding.
    void wait() {
        std::unique_lock hold(mutex_);
        settled_.wait(hold, [this] { return outstanding_.empty(); });
    }

    // Waits until every charge queued before the call has settled, or
    // `limit` has passed; later ones are not waited for.
    void wait_for_earlier(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        const std::uint64_t last = queued_;
        settled_.wait_for(hold, limit, [&] { return outstanding_.empty() || *outstanding_.begin() > last; });
    }

    // Waits until nothing is outstanding or `limit` has passed, then drops
    // the charges not started yet and every one queued later; gives how many
    // were still outstanding.
    std::size_t finish(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        settled_.wait_for(hold, limit, [this] { return outstanding_.empty(); });
        abandoned_ = true;
        dropped_ += outstanding_.size();
        return outstanding_.size();
    }

    // Logs how many charges were given up, those dropped at the end of the
    // wait and those queued after it, when there are any.
    std::size_t report() {
        std::lock_guard hold(mutex_);
        reported_ = true;
        if (dropped_ > 0) report_unsent();
        return dropped_;
    }

private:
    struct Settle {
        ChargeQueue& queue;
        std::uint64_t number;
        ~Settle() { queue.settle(number); }
    };

    void report_unsent() const {  // mutex_ held
        log::line(log::Stream::error, "[WARN] Charges not sent before the program ended: " + std::to_string(dropped_));
    }

    bool abandoned() {
        std::lock_guard hold(mutex_);
        return abandoned_;
    }
    void settle(std::uint64_t number) {
        std::lock_guard hold(mutex_);
        outstanding_.erase(number);
        settled_.notify_all();
    }

    runtime::ThreadPool senders_{"charges", charges_at_once};
    std::mutex mutex_;
    std::condition_variable settled_;
    std::uint64_t queued_ = 0;             // numbers the charges in queue order
    std::set<std::uint64_t> outstanding_;  // queued or being sent
    bool abandoned_ = false;               // the end's wait is over
    std::size_t dropped_ = 0;              // given up at the end, or queued after it
    bool reported_ = false;
};

ChargeQueue& charge_queue() {
    static auto* queue = new ChargeQueue;  // lives as long as the process
    return *queue;
}

// The account service's client; the cell is held only to copy it, so charges
// are sent beside each other and beside other account calls.
std::shared_ptr<HttpClient> account_client() { return api_service()->lock()->client; }

void debug(const std::string& text) { log::line(log::Stream::output, text); }

}  // namespace

std::expected<void, std::string> deduct(const HttpClient& client, ChargeKind kind, const ChargeOrder& order) {
    const ChargeCall call = call_of(kind);
    const std::string prefix = std::string("[DEBUG ") + call.name + "] ";
    const std::string url = order.base_address + call.path;
    log::line(log::Stream::error, prefix + "Sending request to: " + url);
    log::line(log::Stream::error, prefix + "userid: " + order.user_id + ", filename: " + order.file_name);
    HttpRequest request = start_request("POST", url);
    // The value the picture's own request went out with, whatever the slot
    // holds by now (a sign-out, another user).
    if (order.authorization) request = add_authorization_header(std::move(request), *order.authorization);
    request = set_json_body(std::move(request), json::Json{{"filename", order.file_name}, {"userid", order.user_id}});
    auto reply = client.send(request);
    if (!reply) return std::unexpected(std::move(reply.error()));
    log::line(log::Stream::error, prefix + "Response status: " + std::to_string(reply->status));
    return {};
}

void queue_single_charge(ChargeKind kind, ChargeOrder order) {
    const bool reports = kind == ChargeKind::normal;
    if (reports)
        debug("[DEBUG] Background: starting deductions for user: " + order.user_id + ", file: " + order.file_name);
    charge_queue().post([kind, reports, order = std::move(order)] {
        auto done = deduct(*account_client(), kind, order);
        if (!reports) return;
        debug(done ? std::string("[DEBUG] Background: deductions inserted successfully")
                   : "[DEBUG] Background: deductions failed: " + done.error());
    });
}

void queue_batch_charge(ChargeKind kind, std::int32_t method, ChargeOrder order) {
    charge_queue().post([kind, method, order = std::move(order)] {
        debug("[DEBUG] Batch deduct: method=" + std::to_string(method) + ", user=" + order.user_id +
              ", file=" + order.file_name);
        auto done = deduct(*account_client(), kind, order);
        const std::string name = std::string("[DEBUG] Batch ") + call_of(kind).name;
        debug(done ? name + " success" : name + " error: " + done.error());
    });
}

void wait_for_queued_charges() { charge_queue().wait(); }

void wait_for_earlier_charges(std::chrono::milliseconds limit) { charge_queue().wait_for_earlier(limit); }

std::size_t finish_charges(std::chrono::milliseconds limit) { return charge_queue().finish(limit); }

std::size_t report_unsent_charges() { return charge_queue().report(); }

}  // namespace lexin::account
