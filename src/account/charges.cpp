#include "account/charges.hpp"

#include <array>
#include <future>

#include "runtime/log_line.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin::account {

namespace {

struct ChargeKind {
    const char* name;  // "deduct_normal"
    const char* path;
};

constexpr std::array<ChargeKind, 5> charge_kinds{{
    {"deduct_normal", "/api/client_insertdeductions"},
    {"deduct_getty", "/api/client_insertdeductions_getty"},
    {"deduct_prompt", "/api/client_insertdeductions_prompt"},
    {"deduct_normal_enhanced", "/api/client_insertNormalEnhancedDeductions"},
    {"deduct_getty_enhanced", "/api/client_insertdeductions_getty_enhanced"},
}};

const ChargeKind* kind_of(std::int32_t method) {
    return method >= 0 && method < static_cast<std::int32_t>(charge_kinds.size()) ? &charge_kinds[method] : nullptr;
}

// One thread drains the queue, so a batch of thousands of pictures never
// ties up the command workers while its charges wait for the account service.
runtime::ThreadPool& charge_queue() {
    static auto* queue = new runtime::ThreadPool("charges", 1);  // lives as long as the process
    return *queue;
}

void debug(const std::string& text) { log_line(LogStream::out, text); }

}  // namespace

std::expected<void, std::string> deduct(const ApiService& service, std::int32_t method, const ChargeOrder& order) {
    const ChargeKind* kind = kind_of(method);
    if (!kind) return {};
    const std::string prefix = std::string("[DEBUG ") + kind->name + "] ";
    const std::string url = order.base_address + kind->path;
    log_line(LogStream::err, prefix + "Sending request to: " + url);
    log_line(LogStream::err, prefix + "userid: " + order.user_id + ", filename: " + order.file_name);
    HttpRequest request = start_request("POST", url);
    // The value the picture's own request went out with, whatever the slot
    // holds by now (a sign-out, another user).
    if (order.authorization) request = add_authorization_header(std::move(request), *order.authorization);
    request = set_json_body(std::move(request), json::Json{{"filename", order.file_name}, {"userid", order.user_id}});
    auto reply = service.client->send(request);
    if (!reply) return std::unexpected(std::move(reply.error()));
    log_line(LogStream::err, prefix + "Response status: " + std::to_string(reply->status));
    return {};
}

void queue_single_charge(std::int32_t method, ChargeOrder order) {
    if (!kind_of(method)) return;
    if (method == 0)
        debug("[DEBUG] Background: starting deductions for user: " + order.user_id + ", file: " + order.file_name);
    charge_queue().post([method, order = std::move(order)] {
        std::expected<void, std::string> done;
        {
            auto service = api_service()->lock();
            done = deduct(*service, method, order);
        }
        if (method != 0) return;
        debug(done ? std::string("[DEBUG] Background: deductions inserted successfully")
                   : "[DEBUG] Background: deductions failed: " + done.error());
    });
}

void queue_batch_charge(std::int32_t method, ChargeOrder order) {
    charge_queue().post([method, order = std::move(order)] {
        auto service = api_service()->lock();
        debug("[DEBUG] Batch deduct: method=" + std::to_string(method) + ", user=" + order.user_id +
              ", file=" + order.file_name);
        const ChargeKind* kind = kind_of(method);
        if (!kind) return;
        auto done = deduct(*service, method, order);
        const std::string name = std::string("[DEBUG] Batch ") + kind->name;
        debug(done ? name + " success" : name + " error: " + done.error());
    });
}

void wait_for_queued_charges() {
    std::promise<void> reached;
    auto future = reached.get_future();
    charge_queue().post([&reached] { reached.set_value(); });
    future.wait();
}

}  // namespace lexin::account
