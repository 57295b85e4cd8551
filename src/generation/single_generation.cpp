#include "generation/single_generation.hpp"

#include <mutex>
#include <optional>

#include "account/account_endpoint.hpp"
#include "account/auth_service.hpp"
#include "account/charges.hpp"
#include "account/user_state_store.hpp"
#include "files/file_checks.hpp"
#include "files/file_service_lock.hpp"
#include "generation/answer_adjustment.hpp"
#include "generation/generation_address.hpp"
#include "generation/generation_exchange.hpp"
#include "generation/generation_record.hpp"
#include "generation/generation_request.hpp"
#include "generation/save_result.hpp"
#include "library/sqlite_service_rows.hpp"
#include "pictures/image_to_base64.hpp"
#include "records/service_records.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"

namespace lexin {

namespace {

using Outcome = std::expected<json::Json, std::string>;

constexpr const char* overdue_text = "账户已欠费，请联系管理员";

void out_line(const std::string& line) { log::line(log::Stream::output, line); }

// Some("text") / Some(true) / None, as the Getty lines show user-state fields.
std::string debug_form(const std::optional<std::string>& value) {
    return value ? "Some(" + json::to_text(json::Json(*value)) + ")" : "None";
}
std::string debug_form(const std::optional<bool>& value) {
    return value ? std::string(*value ? "Some(true)" : "Some(false)") : "None";
}

// The gates that run before the picture is looked at. Gives the account
// values to go on with, or the call's whole outcome.
struct AccountCopy {
    std::string user_id;
    std::optional<std::string> serverlessurl;
};

std::expected<AccountCopy, Outcome> first_gates(const GenerationMode& mode) {
    auto state = account::user_state()->lock();
    if (mode.adjustment == Adjustment::normal) {
        if (state->is_overdue == true) return std::unexpected(json::Json(overdue_text));
        if (!state->user_id) return std::unexpected(Outcome(std::unexpected("User not logged in")));
        if (!state->serverlessurl) return std::unexpected(Outcome(std::unexpected("Server URL not configured")));
        if (mode.method == 0)
            out_line("[DEBUG] get_normal_keywords - user_id: " + *state->user_id +
                     ", serverlessurl: " + *state->serverlessurl);
        return AccountCopy{*state->user_id, state->serverlessurl};
    }
    const bool getty_lines = mode.method == 1;
    if (getty_lines) {
        out_line("[DEBUG] get_getty_keywords - user_state.user_id: " + debug_form(state->user_id));
        out_line("[DEBUG] get_getty_keywords - user_state.is_overdue: " + debug_form(state->is_overdue));
        out_line("[DEBUG] get_getty_keywords - user_state.serverlessurl: " + debug_form(state->serverlessurl));
    }
    if (!state->user_id) {
        if (getty_lines) out_line("[DEBUG] get_getty_keywords - user_id is None, returning null");
        return std::unexpected(json::Json(nullptr));
    }
    if (state->is_overdue == true) {
        if (getty_lines) out_line("[DEBUG] get_getty_keywords - account is overdue");
        return std::unexpected(json::Json(overdue_text));
    }
    return AccountCopy{*state->user_id, std::nullopt};
}

// The Getty and prompt modes look at the address only once the picture passed.
std::expected<std::string, std::string> late_address_gate() {
    auto state = account::user_state()->lock();
    if (!state->serverlessurl) return std::unexpected("Server URL not configured");
    return *state->serverlessurl;
}

std::optional<json::Json> write_refusal(const std::string& path) {
    std::lock_guard hold(file_service_lock());
    auto writable = check_file_writable(path);
    if (writable) return std::nullopt;
    return json::Json{{"error", writable.error()}, {"message", "写入权限不足"}, {"writefile", writable.error()}};
}

std::optional<std::string> current_token() {
    auto auth = account::auth_service()->lock();
    return auth->token;
}

void log_getty_result(const json::Json& result, const json::Json& value) {
    out_line("[DEBUG] get_getty_keywords - response.result type: " + json::to_text(result));
    if (result.is_string()) {
        const auto& text = result.get_ref<const std::string&>();
        out_line("[DEBUG] get_getty_keywords - result is string, parsing: " + std::string(ordavine::utf8_prefix(text, 200)));
    } else {
        out_line("[DEBUG] get_getty_keywords - result is object: " + json::to_text(result));
    }
    out_line("[DEBUG] get_getty_keywords - parsed result: " + json::to_text(value));
}

std::string quoted_keys(const json::Json& object) {
    std::string keys = "[";
    for (auto it = object.begin(); it != object.end(); ++it)
        keys += (it == object.begin() ? "\"" : ", \"") + it.key() + "\"";
    return keys + "]";
}

// The answer with what the page reads of a saved result added.
json::Json generation_result(const GenerationMode& mode, json::Json answer) {
    answer["writefile"] = "success";
    answer["isdone"] = 1;
    if (mode.method == 0)
        for (const char* key : {"title", "keywords", "description"})
            if (!answer.contains(key))
                if (auto english = answer.find(std::string(key) + "_en"); english != answer.end())
                    answer[key] = json::Json(*english);
    return answer;
}

}  // namespace

std::expected<json::Json, std::string> generate_for_picture(const GenerationMode& mode, const std::string& path,
                                                            std::int32_t enorcn, const std::string& preinput) {
    if (mode.method == 0) {
        out_line("[DEBUG] ========== get_normal_keywords START ==========");
        out_line("[DEBUG] get_normal_keywords called with filePath: " + path + ", enorcn: " + std::to_string(enorcn));
    } else if (mode.method == 1) {
        out_line("[DEBUG] ========== get_getty_keywords START ==========");
        out_line("[DEBUG] get_getty_keywords called with file_path: " + path + ", preinput: " + preinput);
    }
    auto account = first_gates(mode);
    if (!account) return account.error();
    if (auto refusal = write_refusal(path)) return *refusal;
    if (!account->serverlessurl) {
        auto address = late_address_gate();
        if (!address) return std::unexpected(address.error());
        account->serverlessurl = *address;
    }
    auto url = generation_url(*account->serverlessurl, mode.path);
    if (!url) return std::unexpected(url.error());
    if (mode.method == 0) out_line("[DEBUG] get_normal_keywords - api_url: " + *url);

    GenerationInput input{.base64_image = {}, .image_type = {}, .file_name = request_file_name(path),
                          .preinput = preinput, .user_id = account->user_id};
    {
        std::lock_guard hold(file_service_lock());
        auto encoded = image_to_base64(path);
        if (!encoded) return std::unexpected(encoded.error());
        input.base64_image = std::move(encoded->base64);
        input.image_type = std::move(encoded->media_type);
    }
    const auto token = current_token();
    if (!token) return std::unexpected("No token found");

    auto reply = post_generation_request(*url, *token, generation_request_body(mode, input));
    if (!reply) return std::unexpected(reply.error());
    auto answer = read_gemini_response(reply->body);
    if (!answer) return std::unexpected("Parse error: " + answer.error().text());
    auto read = answer_value(answer->result);
    if (!read) return std::unexpected(read.error());
    json::Json value = std::move(*read);
    if (mode.method == 1) log_getty_result(answer->result, value);
    if (mode.method == 0) out_line("[DEBUG] API response result: " + json::to_text(value));

    if (!value.is_object()) return std::unexpected(missing_content_text(mode.method));
    adjust_answer(mode, value, enorcn);
    if (!has_generated_content(plan_save(mode.method, value))) return std::unexpected(missing_content_text(mode.method));

    if (mode.method == 0) out_line("[DEBUG] Calling save_single_image with result: " + json::to_text(value));
    auto saved = save_single_image(mode.method, path, value);
    if (!saved) return std::unexpected(saved.error());
    if (mode.method == 0) out_line("[DEBUG] save_single_image returned: " + json::to_text(*saved));
    if (!save_succeeded(*saved)) {
        if (mode.method == 0) out_line("[DEBUG] Write file failed, returning: " + json::to_text(*saved));
        return *saved;
    }

    json::Json result = generation_result(mode, std::move(value));
    if (mode.method == 0) {
        out_line("[DEBUG] Write file success, returning result immediately");
        out_line("[DEBUG] Returning success result with keys: " + quoted_keys(result));
        out_line("[DEBUG] Full success_result: " + json::to_text(result));
    }
    account::ChargeOrder order{account::account_endpoint().origin, account->user_id, input.file_name,
                               "Bearer " + *token};
    if (mode.adjustment != Adjustment::prompt) {
        account::queue_single_charge(mode.method, std::move(order));
        return result;
    }
    // The prompt mode reads the picture's row once it is saved; a failed read
    // fails the call, and nothing is charged.
    auto row = with_database([&](const DbHandle& db) -> std::expected<void, std::string> {
        auto found = get_file_by_path(db, path);
        if (!found) return std::unexpected(found.error());
        account::queue_single_charge(mode.method, std::move(order));
        return {};
    });
    if (!row) return std::unexpected(row.error());
    return result;
}

}  // namespace lexin
