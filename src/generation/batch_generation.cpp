/*
 * Runs a list of pictures through the generation service in parallel and returns one JSON array of
 * results. batch_process_keywords checks the account, token and address once, then gives each path
 * to a pool task; the tasks share one BatchContext. A task prepares the picture, calls the
 * service, saves the answer and then reports progress. An ordinary failure becomes that picture's
 * entry and does not stop the others. Results are collected in the order of the paths, whichever
 * picture finished first.
 */
#include "generation/batch_generation.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <optional>

#include "account/auth_service.hpp"
#include "account/user_state_store.hpp"
#include "generation/generation_address.hpp"
#include "generation/generation_mode.hpp"
#include "generation/generation_pipeline.hpp"
#include "generation/generation_record.hpp"
#include "generation/save_result.hpp"
#include "library/progress_payload.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"
#include "runtime/thread_pool.hpp"

namespace lexin {

namespace {

// Upper bound on one batch's threads: 30 paths get 30, 250 get 100 with the rest waiting, and an
// empty list still gets one.
constexpr std::size_t pictures_at_work = 100;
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
    // Atomic because tasks on several threads add to it; the texts and numbers above are only read
    // once tasks run.
    std::atomic<std::uint64_t> processed{0};
};

json::Json error_entry(const std::string& text) { return json::Json{{"error", text}}; }

// One picture through the pipeline, with the batch's log lines; the answer
// is saved as it comes. Every outcome is the picture's entry.
json::Json process_single_keyword_optimized(BatchContext& batch, const std::string& path) {
    err_line(picture_prefix + "STARTING for file: " + path);
    // A refusal ends the picture here, before anything is sent to the service.
    if (auto refusal = write_refusal(path)) return *refusal;
    auto input = prepare_input(path, batch.preinput, batch.user_id);
    if (!input) return error_entry(input.error());
    const GenerationMode* mode = generation_mode(batch.method);
    // An unknown method gives a bare text as the entry, not an object with an `error` member.
    if (!mode) return json::Json("Invalid method");

    const std::string url = batch.base_address + std::string(mode->path);
    err_line(picture_prefix + "api_url: " + url);
    err_line(picture_prefix + "Calling API...");
    err_line(picture_prefix + "Sending request to " + url);
    // Built before `*input` is moved into the exchange, since it needs the file name from it.
    const ChargeFor charge{batch.user_id, input->file_name, batch.token};
    auto answer = exchange_with_service(url, batch.token, *mode, std::move(*input));
    // A failed exchange may still carry a reply, so status and length are logged for both
    // outcomes; without a reply there is nothing to log here.
    if (answer || answer.error().reply) {
        const GenerationReply& reply = answer ? answer->reply : *answer.error().reply;
        err_line(picture_prefix + "Response status: " + std::to_string(reply.status));
        err_line(picture_prefix + "Response text length: " + std::to_string(reply.body.size()));
    }
    if (!answer) {
        const ExchangeFailure& failure = answer.error();
        if (failure.reply)
            err_line(picture_prefix + failure.text + ", response: " +
                     std::string(ordavine::utf8_prefix(failure.reply->body, 500)));
        else
            err_line(picture_prefix + "HTTP send error: " + failure.text);
        // The reply's body goes to the log alone; the entry carries just the failure text.
        return error_entry(failure.text);
    }
    err_line(picture_prefix + "API call completed");
    const json::Json& result = answer->value;
    err_line(picture_prefix + "result: " + json::to_text(result));

    // The answer is saved as it comes; it must carry what the save writes.
    json::Json to_save = result;
    // The codes go into the copy only, so `result` remains the service's own answer for the log
    // and for the no-content entry.
    if (to_save.is_object()) {
        to_save["method"] = batch.method;
        to_save["enorcn"] = batch.enorcn;
    }
    // plan_save is reached only for objects. An answer that is an array or a plain text counts as
    // having no content and ends as a failure below.
    const bool has_content = to_save.is_object() && has_generated_content(plan_save(batch.method, to_save));
    if (mode->adjustment != Adjustment::prompt)
        err_line(picture_prefix + "has_keywords: " + (has_content ? "true" : "false"));
    if (!has_content) {
        err_line(picture_prefix + "No keywords in result, treating as failure");
        return {{"error", missing_content_text(batch.method)}, {"result", result}};
    }

    // Saving can fail in two ways: with no result at all, which gives an error text, or with a
    // result that reports failure, whose `writefile` value becomes the reason.
    auto saved = save_and_charge(*mode, path, to_save, ChargeRoute::batch, charge);
    if (!saved) return error_entry(saved.error());
    if (!save_succeeded(*saved)) {
        // The reason is null when the result has no `writefile` member.
        const json::Json reason = saved->value("writefile", json::Json());
        return {{"error", reason}, {"writefile", reason}};
    }
    return mark_saved(std::move(to_save));
}

// A fault inside a picture's work (not one of its ordinary failures).
json::Json task_failure(const std::string& text) {
    log::line(log::Stream::output, "[ERROR batch_process_keywords] Task failed: " + text);
    return error_entry(text);
}

// One picture's task: its work, then its count and progress event, whatever
// happened; a fault inside the work still gives the picture an entry.
json::Json batch_file_worker(BatchContext& batch, const std::string& path) {
    // Faults are caught here so that the count and the event below still happen; otherwise one
    // throwing picture would keep progress from reaching the total.
    json::Json entry;
    try {
        entry = process_single_keyword_optimized(batch, path);
    } catch (const std::exception& fault) {
        entry = task_failure(fault.what());
    } catch (...) {
        entry = task_failure("unknown fault");
    }
    // fetch_add returns the old value, hence the 1: the third picture to finish out of ten reports
    // 3 of 10. The number follows the order of finishing, not the place in the list, and failed
    // pictures count too.
    const std::uint64_t processed = batch.processed.fetch_add(1) + 1;
    batch.app.emit("processing-progress", progress_payload(processed, batch.total));
    return entry;
}

// Copies taken under the user-state lock, so the batch can use them after the lock is released.
struct Gates {
    std::string user_id;
    std::string serverlessurl;
};

// The account gates, checked once for the whole batch; no event is emitted
// for them.
using Outcome = std::expected<json::Json, std::string>;

// The error side holds the whole batch's finished outcome, which may itself be a success: an
// overdue account returns an array with one text, while a missing user or server address returns
// an error. The overdue test comes first and wins when several apply.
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
    // Passed on as it is, whether it holds an array or an error.
    if (!gates) return gates.error();
    err_line("[DEBUG batch_process_keywords] user_id: " + gates->user_id + ", serverlessurl: " + gates->serverlessurl);
    // The guard is a temporary, so this lock ends with the statement, and the user-state lock was
    // already released when batch_gates returned. Neither is held while pictures are processed.
    std::optional<std::string> token = account::auth_service()->lock()->token;
    if (!token) return json::Json::array({"No token found"});
    // The empty path yields just the base, to which each picture appends its mode's path. A bad
    // address fails the whole batch before a task starts.
    auto base_address = generation_url(gates->serverlessurl, "");
    if (!base_address) return std::unexpected(base_address.error());

    // Tasks hold a reference to this, so it is declared outside the pool's block and outlives the
    // pool.
    BatchContext batch{app, gates->user_id, *base_address, *token, preinput, method, enorcn, paths.size()};
    json::Json entries = json::Json::array();
    {
        // Never a thread per picture: the batch's own pool holds at most 100.
        runtime::ThreadPool workers("batch", std::min(pictures_at_work, std::max<std::size_t>(paths.size(), 1)));
        std::vector<std::future<json::Json>> tasks;
        tasks.reserve(paths.size());
        for (const auto& path : paths)
            tasks.push_back(workers.submit([&batch, path] { return batch_file_worker(batch, path); }));
        // Waiting in submission order keeps entry i belonging to path i, even when a later picture
        // finishes sooner.
        for (auto& task : tasks) {
            // get() rethrows what escaped the worker, such as an exception from sending the
            // progress event. The picture still gets an entry, so the positions of the others do
            // not shift.
            try {
                entries.push_back(task.get());
            } catch (const std::exception& fault) {
                entries.push_back(task_failure(fault.what()));
            }
        }
    }
    // Sent after the results are collected. Both numbers are the path count, so failed pictures
    // are included and an empty list reports 0 of 0.
    app.emit("processing-complete", completion_payload(paths.size(), paths.size()));
    log::line(log::Stream::output, "[DEBUG batch_process_keywords] Completed batch processing, total results: " +
                                     std::to_string(entries.size()));
    return entries;
}

}  // namespace lexin
