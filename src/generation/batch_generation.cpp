#include "generation/batch_generation.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <optional>

#include "account/account_endpoint.hpp"
#include "account/auth_service.hpp"
#include "account/charges.hpp"
#include "account/user_state_store.hpp"
#include "library/progress_payload.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"
#include "generation/generation_address.hpp"
#include "generation/generation_exchange.hpp"
#include "generation/generation_mode.hpp"
#include "generation/generation_record.hpp"
#include "generation/generation_request.hpp"
#include "generation/save_result.hpp"
#include "records/service_records.hpp"
#include "runtime/thread_pool.hpp"
#include "files/file_checks.hpp"
#include "files/file_service_lock.hpp"
#include "pictures/image_to_base64.hpp"

namespace lexin {

namespace {

constexpr std::size_t pictures_at_work = 100;
constexpr const char* overdue_text = "账户已欠费，请联系管理员";
const std::string picture_prefix = "[DEBUG process_single_keyword_optimized] ";

void err_line(const std::string& line) { log::line(log::Stream::error, line); }

// What every picture of one batch shares.
struct BatchContext {
    AppHandle& app;
    std::string user_id;
    std::string base_address;  // checked: https
    std::string token;
    std::string preinput;
    std::int32_t method;
    std::int32_t enorcn;
    std::uint64_t total;
    std::atomic<std::uint64_t> processed{0};
};

json::Json error_entry(const std::string& text) { return json::Json{{"error", text}}; }

// One picture: the write check, the encoding, the request, the answer and
// the save. Every outcome is the picture's entry.
json::Json process_single_keyword_optimized(BatchContext& batch, const std::string& path) {
    err_line(picture_prefix + "STARTING for file: " + path);
    {
        std::lock_guard hold(file_service_lock());
        if (auto writable = check_file_writable(path); !writable)
            return {{"error", writable.error()}, {"message", "写入权限不足"}, {"writefile", writable.error()}};
    }
    const std::string file_name = request_file_name(path);
    GenerationInput input{.base64_image = {}, .image_type = {}, .file_name = file_name,
                          .preinput = batch.preinput, .user_id = batch.user_id};
    {
        std::lock_guard hold(file_service_lock());
        auto encoded = image_to_base64(path);
        if (!encoded) return error_entry(encoded.error());
        input.base64_image = std::move(encoded->base64);
        input.image_type = std::move(encoded->media_type);
    }
    const GenerationMode* mode = generation_mode(batch.method);
    if (!mode) return json::Json("Invalid method");

    const std::string url = batch.base_address + std::string(mode->path);
    err_line(picture_prefix + "api_url: " + url);
    err_line(picture_prefix + "Calling API...");
    err_line(picture_prefix + "Sending request to " + url);
    auto reply = post_generation_request(url, batch.token, generation_request_body(*mode, input));
    input.base64_image.clear();
    if (!reply) {
        err_line(picture_prefix + "HTTP send error: " + reply.error());
        return error_entry(reply.error());
    }
    err_line(picture_prefix + "Response status: " + std::to_string(reply->status));
    err_line(picture_prefix + "Response text length: " + std::to_string(reply->body.size()));
    auto answer = read_gemini_response(reply->body);
    if (!answer) {
        err_line(picture_prefix + "Parse error: " + answer.error().text() + ", response: " +
                 std::string(ordavine::utf8_prefix(reply->body, 500)));
        return error_entry("Parse error: " + answer.error().text());
    }
    err_line(picture_prefix + "API call completed");
    auto value = answer_value(answer->result);
    if (!value) {
        err_line(picture_prefix + value.error());
        return error_entry(value.error());
    }
    json::Json result = std::move(*value);
    err_line(picture_prefix + "result: " + json::to_text(result));

    // The answer is saved as it comes; it must carry what the save writes.
    json::Json to_save = result;
    if (to_save.is_object()) {
        to_save["method"] = batch.method;
        to_save["enorcn"] = batch.enorcn;
    }
    const bool has_content = to_save.is_object() && has_generated_content(plan_save(batch.method, to_save));
    if (mode->adjustment != Adjustment::prompt)
        err_line(picture_prefix + "has_keywords: " + (has_content ? "true" : "false"));
    if (!has_content) {
        err_line(picture_prefix + "No keywords in result, treating as failure");
        return {{"error", missing_content_text(batch.method)}, {"result", result}};
    }

    auto saved = save_single_image(batch.method, path, to_save);
    if (!saved) return error_entry(saved.error());
    if (!save_succeeded(*saved)) {
        const json::Json reason = saved->value("writefile", json::Json());
        return {{"error", reason}, {"writefile", reason}};
    }
    account::queue_batch_charge(batch.method, {account::account_endpoint().origin, batch.user_id, file_name,
                                               "Bearer " + batch.token});
    to_save["writefile"] = "success";
    to_save["isdone"] = 1;
    return to_save;
}

// A fault inside a picture's work (not one of its ordinary failures).
json::Json task_failure(const std::string& text) {
    log::line(log::Stream::output, "[ERROR batch_process_keywords] Task failed: " + text);
    return error_entry(text);
}

// One picture's task: its work, then its count and progress event, whatever
// happened; a fault inside the work still gives the picture an entry.
json::Json batch_file_worker(BatchContext& batch, const std::string& path) {
    json::Json entry;
    try {
        entry = process_single_keyword_optimized(batch, path);
    } catch (const std::exception& fault) {
        entry = task_failure(fault.what());
    } catch (...) {
        entry = task_failure("unknown fault");
    }
    const std::uint64_t processed = batch.processed.fetch_add(1) + 1;
    batch.app.emit("processing-progress", progress_payload(processed, batch.total));
    return entry;
}

struct Gates {
    std::string user_id;
    std::string serverlessurl;
};

// The account gates, checked once for the whole batch; no event is emitted
// for them.
using Outcome = std::expected<json::Json, std::string>;

std::expected<Gates, Outcome> batch_gates() {
    auto state = account::user_state()->lock();
    err_line("[DEBUG batch_process_keywords] Got user_state lock");
    if (state->is_overdue == true) return std::unexpected(json::Json::array({overdue_text}));
    if (!state->user_id) return std::unexpected(Outcome(std::unexpected("User not logged in")));
    if (!state->serverlessurl) return std::unexpected(Outcome(std::unexpected("Server URL not configured")));
    return Gates{*state->user_id, *state->serverlessurl};
}

}  // namespace

std::expected<json::Json, std::string> batch_process_keywords(AppHandle& app, const std::vector<std::string>& paths,
                                                              std::int32_t method, std::int32_t enorcn,
                                                              const std::string& preinput) {
    err_line("[DEBUG batch_process_keywords] STARTING - files: " + std::to_string(paths.size()) +
             ", method: " + std::to_string(method));
    auto gates = batch_gates();
    if (!gates) return gates.error();
    err_line("[DEBUG batch_process_keywords] user_id: " + gates->user_id + ", serverlessurl: " + gates->serverlessurl);
    std::optional<std::string> token = account::auth_service()->lock()->token;
    if (!token) return json::Json::array({"No token found"});
    auto base_address = generation_url(gates->serverlessurl, "");
    if (!base_address) return std::unexpected(base_address.error());

    BatchContext batch{app, gates->user_id, *base_address, *token, preinput, method, enorcn, paths.size()};
    json::Json entries = json::Json::array();
    {
        // Never a thread per picture: the batch's own pool holds at most 100.
        runtime::ThreadPool workers("batch", std::min(pictures_at_work, std::max<std::size_t>(paths.size(), 1)));
        std::vector<std::future<json::Json>> tasks;
        tasks.reserve(paths.size());
        for (const auto& path : paths)
            tasks.push_back(workers.submit([&batch, path] { return batch_file_worker(batch, path); }));
        for (auto& task : tasks) {
            try {
                entries.push_back(task.get());
            } catch (const std::exception& fault) {
                entries.push_back(task_failure(fault.what()));
            }
        }
    }
    app.emit("processing-complete", completion_payload(paths.size(), paths.size()));
    log::line(log::Stream::output, "[DEBUG batch_process_keywords] Completed batch processing, total results: " +
                                     std::to_string(entries.size()));
    return entries;
}

}  // namespace lexin
