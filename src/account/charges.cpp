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

// How long the report at the end waits for the charges that were being sent
// when the wait ran out: their transfers have been stopped by then, so they
// settle at once unless a transfer would not stop.
constexpr std::chrono::seconds stopped_sends_limit{1};

// The charges waiting to be sent and being sent, and the saves under way
// whose charges are to follow: what the end of the program waits for.
class ChargeQueue {
public:
    // `send` gives whether the account service answered.
    void post(std::function<bool()> send) {
        std::uint64_t number;
        {
            std::lock_guard hold(mutex_);
            // A picture saved once the end's wait is over can no longer be
            // charged: its connections are going or gone. It is counted, and
            // once the count has been reported the report says it again.
            if (abandoned_) {
                give_up(1);
                return;
            }
            number = ++queued_;
            waiting_.insert(number);
        }
        senders_.post([this, number, send = std::move(send)] {
            if (!start_sending(number)) return;  // given up at the end
            Settle settle{*this, number};
            settle.answered = send();
        });
    }

    bool begin_save() {
        std::lock_guard hold(mutex_);
        if (closing_) return false;
        ++saves_;
        return true;
    }
    void end_save() {
        std::lock_guard hold(mutex_);
        --saves_;
        changed_.notify_all();
    }

    // Waits until nothing is outstanding.
    void wait() {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [this] { return waiting_.empty() && sending_.empty(); });
    }

    // Waits until every charge queued before the call has settled, or
    // `limit` has passed; later ones are not waited for.
    void wait_for_earlier(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        const std::uint64_t last = queued_;
        changed_.wait_for(hold, limit, [&] {
            return (waiting_.empty() || *waiting_.begin() > last) && (sending_.empty() || *sending_.begin() > last);
        });
    }

    // Lets no save begin, waits until no save is under way and no charge
    // outstanding or `limit` has passed, then gives up the charges not sent
    // yet: those waiting now, every one queued later and those being sent
    // that get no answer. Gives how many were outstanding at the limit.
    std::size_t finish(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        closing_ = true;
        changed_.wait_for(hold, limit, [this] { return saves_ == 0 && waiting_.empty() && sending_.empty(); });
        abandoned_ = true;
        const std::size_t outstanding = waiting_.size() + sending_.size();
        give_up(waiting_.size());
        waiting_.clear();
        return outstanding;
    }

    // Once the sends still running have settled (or been given up), logs how
    // many charges were given up at the end, when there are any.
    std::size_t report() {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, stopped_sends_limit, [this] { return sending_.empty(); });
        give_up(sending_.size());
        sending_.clear();
        reported_ = true;
        if (unsent_ > 0) report_unsent();
        return unsent_;
    }

private:
    struct Settle {
        ChargeQueue& queue;
        std::uint64_t number;
        bool answered = false;
        ~Settle() { queue.settle(number, answered); }
    };

    void report_unsent() const {  // mutex_ held
        log::line(log::Stream::error, "[WARN] Charges not sent before the program ended: " + std::to_string(unsent_));
    }
    void give_up(std::size_t count) {  // mutex_ held
        unsent_ += count;
        if (reported_ && count > 0) report_unsent();
    }

    bool start_sending(std::uint64_t number) {
        std::lock_guard hold(mutex_);
        if (waiting_.erase(number) == 0) return false;
        sending_.insert(number);
        return true;
    }
    void settle(std::uint64_t number, bool answered) {
        std::lock_guard hold(mutex_);
        // One that the report has given up already is counted.
        if (sending_.erase(number) > 0 && abandoned_ && !answered) give_up(1);
        changed_.notify_all();
    }

    runtime::ThreadPool senders_{"charges", charges_at_once};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t queued_ = 0;         // numbers the charges in queue order
    std::set<std::uint64_t> waiting_;  // queued, not yet being sent
    std::set<std::uint64_t> sending_;  // being sent
    std::size_t saves_ = 0;            // saves under way whose charges are to follow
    bool closing_ = false;             // the end has begun: no save begins
    bool abandoned_ = false;           // the end's wait is over: no charge is sent
    std::size_t unsent_ = 0;           // given up at the end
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
        if (reports)
            debug(done ? std::string("[DEBUG] Background: deductions inserted successfully")
                       : "[DEBUG] Background: deductions failed: " + done.error());
        return done.has_value();
    });
}

void queue_batch_charge(ChargeKind kind, std::int32_t method, ChargeOrder order) {
    charge_queue().post([kind, method, order = std::move(order)] {
        debug("[DEBUG] Batch deduct: method=" + std::to_string(method) + ", user=" + order.user_id +
              ", file=" + order.file_name);
        auto done = deduct(*account_client(), kind, order);
        const std::string name = std::string("[DEBUG] Batch ") + call_of(kind).name;
        debug(done ? name + " success" : name + " error: " + done.error());
        return done.has_value();
    });
}

void wait_for_queued_charges() { charge_queue().wait(); }

void wait_for_earlier_charges(std::chrono::milliseconds limit) { charge_queue().wait_for_earlier(limit); }

std::size_t finish_charges(std::chrono::milliseconds limit) { return charge_queue().finish(limit); }

std::size_t report_unsent_charges() { return charge_queue().report(); }

ChargedSave::ChargedSave(ChargedSave&& other) noexcept : held_(std::exchange(other.held_, false)) {}

ChargedSave::~ChargedSave() {
    if (held_) charge_queue().end_save();
}

std::optional<ChargedSave> begin_charged_save() {
    if (!charge_queue().begin_save()) return std::nullopt;
    return ChargedSave{};
}

}  // namespace lexin::account
