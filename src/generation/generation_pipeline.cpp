/*
 * Carries one picture from the write check to the queued charge. Input is opened under the
 * file-service lock and encoded under a slot, the exchange turns it into an answer value, and the
 * save decides whether a charge follows. The steps share no picture state: each takes what it
 * needs as arguments, so the caller keeps the order. Failures come back as values, and a charge is
 * queued only after a successful save.
 */
#include "generation/generation_pipeline.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "account/account_endpoint.hpp"
#include "account/charges.hpp"
#include "files/file_checks.hpp"
#include "files/file_service_lock.hpp"
#include "generation/save_result.hpp"
#include "library/sqlite_service_rows.hpp"
#include "pictures/image_to_base64.hpp"
#include "records/service_records.hpp"
#include "runtime/fifo_semaphore.hpp"

namespace lexin {

namespace {

// Decoding is work for a core: more pictures at once than there are cores
// would add memory, not speed. What those at work take is bounded apart, in
// bytes, by the process's working-memory budget, so a machine with many cores
// works on more pictures at once within the same memory.
runtime::FifoSemaphore& encoding_slots() {
    // hardware_concurrency may return 0 when the count is unknown; the lower bound of 1 keeps
    // callers from waiting forever for a slot.
    static runtime::FifoSemaphore slots(std::max(1u, std::thread::hardware_concurrency()));
    return slots;
}

}  // namespace

std::optional<json::Json> write_refusal(const std::string& path) {
    std::lock_guard hold(file_service_lock());
    auto writable = check_file_writable(path);
    if (writable) return std::nullopt;
    return json::Json{{"error", writable.error()}, {"message", "写入权限不足"}, {"writefile", writable.error()}};
}

std::expected<GenerationInput, std::string> prepare_input(const std::string& path, const std::string& preinput,
                                                          const std::string& user_id) {
    // The slot is taken before the file-service lock, so a picture waiting for its turn does not
    // block file work. It is held until the function returns, which covers the encoding.
    runtime::FifoSemaphore::Permit slot(encoding_slots());
    // The lambda's end releases the lock, so the slow encoding below runs without it.
    auto picture = [&] {
        std::lock_guard hold(file_service_lock());
        return open_picture_to_encode(path);
    }();
    if (!picture) return std::unexpected(picture.error());
    auto encoded = encode_picture(std::move(*picture));
    if (!encoded) return std::unexpected(encoded.error());
    return GenerationInput{.base64_image = std::move(encoded->base64), .image_type = std::move(encoded->media_type),
                           .file_name = request_file_name(path), .preinput = preinput, .user_id = user_id};
}

std::expected<ServiceAnswer, ExchangeFailure> exchange_with_service(const std::string& url, const std::string& token,
                                                                    const GenerationMode& mode, GenerationInput input) {
    std::string body = generation_request_body(mode, input);
    input = {};  // the body holds the picture now; one copy in flight is enough
    auto reply = post_generation_request(url, token, std::move(body));
    if (!reply) return std::unexpected(ExchangeFailure{reply.error(), std::nullopt});
    auto answer = read_gemini_response(reply->body);
    // From here on a failure carries the reply, so the caller can still look at its status and
    // body; a failed send above has none to give.
    if (!answer) return std::unexpected(ExchangeFailure{"Parse error: " + answer.error().text(), std::move(*reply)});
    // The value is read from the result before the result is moved into the answer below.
    auto value = answer_value(answer->result);
    if (!value) return std::unexpected(ExchangeFailure{std::move(value.error()), std::move(*reply)});
    return ServiceAnswer{std::move(*reply), std::move(answer->result), std::move(*value)};
}

std::expected<json::Json, std::string> save_and_charge(const GenerationMode& mode, const std::string& path,
                                                       const json::Json& answer, ChargeRoute route,
                                                       const ChargeFor& charge) {
    // Held until the charge is queued, so the end of the program waits for it.
    const auto under_way = account::begin_charged_save();
    if (!under_way) return std::unexpected(std::string(closing_text));
    auto saved = save_single_image(mode.method, path, answer);
    // Both a failed save and a save reply that is not success leave here, before any charge is
    // queued.
    if (!saved || !save_succeeded(*saved)) return saved;
    // Built once for all routes; the one route taken moves it away, so it must not be used after
    // the switch.
    account::ChargeOrder order{account::account_endpoint().origin, charge.user_id, charge.file_name,
                               "Bearer " + charge.token};
    switch (route) {
        case ChargeRoute::single: account::queue_single_charge(mode.charge, std::move(order)); break;
        // The batch queue gets the method code besides the charge kind; the single queue gets the
        // kind alone.
        case ChargeRoute::batch: account::queue_batch_charge(mode.charge, mode.method, std::move(order)); break;
        case ChargeRoute::single_after_row_read: {
            // The row itself is not used, only the fact that it reads back. The charge is queued
            // inside the callback, after that read, so a database failure before it queues
            // nothing.
            auto row = with_database([&](const DbHandle& db) -> std::expected<void, std::string> {
                auto found = get_file_by_path(db, path);
                if (!found) return std::unexpected(found.error());
                account::queue_single_charge(mode.charge, std::move(order));
                return {};
            });
            // The picture has already been saved at this point, although the caller receives an
            // error.
            if (!row) return std::unexpected(row.error());
            break;
        }
    }
    return saved;
}

// Works on its own copy, so the caller's value stays as it was; members already present under
// these two names are overwritten.
json::Json mark_saved(json::Json answer) {
    answer["writefile"] = "success";
    answer["isdone"] = 1;
    return answer;
}

}  // namespace lexin
