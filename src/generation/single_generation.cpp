/*
 * Takes one picture from the account checks to a saved and charged result, stopping at the first
 * step that cannot go on. The steps run in a fixed order: account gates, write check, address,
 * input, token, request, adjustment, content check, save. A stop has two forms: a plain JSON value
 * that the caller receives as an ordinary answer, or an unexpected text that is a failure. Account
 * state and token are copied out under their locks, and those locks are released before the
 * request goes out.
 */
#include "generation/single_generation.hpp"

#include <optional>

#include "account/auth_service.hpp"
#include "account/user_state_store.hpp"
#include "generation/answer_adjustment.hpp"
#include "generation/generation_address.hpp"
#include "generation/generation_pipeline.hpp"
#include "generation/generation_record.hpp"
#include "generation/save_result.hpp"
#include "ordavine/utf8.hpp"
#include "runtime/log.hpp"

namespace lexin {

namespace {

using Outcome = std::expected<json::Json, std::string>;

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
    // Empty in the Getty and prompt modes, whose address is read later by late_address_gate.
    std::optional<std::string> serverlessurl;
};

// The normal mode checks overdue, then user, then address; the other modes check user, then
// overdue. With an overdue account and no user, the normal mode therefore answers the overdue text
// and the others answer null. The error type is itself an Outcome: one holding JSON ends the call
// with a value, one holding an unexpected text ends it as a failure.
std::expected<AccountCopy, Outcome> first_gates(const GenerationMode& mode) {
    auto state = account::user_state()->lock();
    if (mode.adjustment == Adjustment::normal) {
        // An unset is_overdue does not equal true, so an account of unknown standing passes this
        // check.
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
    // The missing address tells generate_for_picture to call late_address_gate after the write
    // check.
    return AccountCopy{*state->user_id, std::nullopt};
}

// The Getty and prompt modes look at the address only once the picture passed.
std::expected<std::string, std::string> late_address_gate() {
    // Locks the state anew, so the address is the one current at this moment, not the one at
    // first_gates.
    auto state = account::user_state()->lock();
    if (!state->serverlessurl) return std::unexpected("Server URL not configured");
    return *state->serverlessurl;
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
    answer = mark_saved(std::move(answer));
    // Normal mode only: with title_en but no title, title becomes a copy of title_en and title_en
    // stays. A title that is already there is left alone, and the same goes for keywords and
    // description.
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
    // A refusal is returned as a value, so the caller sees an answer rather than a failure.
    if (auto refusal = write_refusal(path)) return *refusal;
    // Empty unless the mode checked the address in first_gates; filled here so the code below can
    // dereference it in every mode.
    if (!account->serverlessurl) {
        auto address = late_address_gate();
        if (!address) return std::unexpected(address.error());
        account->serverlessurl = *address;
    }
    auto url = generation_url(*account->serverlessurl, mode.path);
    if (!url) return std::unexpected(url.error());
    if (mode.method == 0) out_line("[DEBUG] get_normal_keywords - api_url: " + *url);

    auto input = prepare_input(path, preinput, account->user_id);
    if (!input) return std::unexpected(input.error());
    const auto token = current_token();
    // Checked before the exchange, so a missing token sends no request.
    if (!token) return std::unexpected("No token found");

    // Built before input is moved into the exchange below, because file_name is read from it.
    const ChargeFor charge{account->user_id, input->file_name, *token};
    auto answer = exchange_with_service(*url, *token, mode, std::move(*input));
    if (!answer) return std::unexpected(answer.error().text);
    json::Json value = std::move(answer->value);
    if (mode.method == 1) log_getty_result(answer->result, value);
    if (mode.method == 0) out_line("[DEBUG] API response result: " + json::to_text(value));

    // Turned away before adjust_answer, which is thus given only objects.
    if (!value.is_object()) return std::unexpected(missing_content_text(mode.method));
    adjust_answer(mode, value, enorcn);
    // Uses plan_save on the adjusted value, the same plan save_single_image makes, so the check
    // sees the texts that a save would write.
    if (!has_generated_content(plan_save(mode.method, value))) return std::unexpected(missing_content_text(mode.method));

    if (mode.method == 0) out_line("[DEBUG] Calling save_single_image with result: " + json::to_text(value));
    // The prompt mode reads the picture's row once it is saved; a failed read
    // fails the call, and nothing is charged.
    const ChargeRoute route = mode.adjustment == Adjustment::prompt ? ChargeRoute::single_after_row_read
                                                                    : ChargeRoute::single;
    auto saved = save_and_charge(mode, path, value, route, charge);
    if (!saved) return std::unexpected(saved.error());
    if (mode.method == 0) out_line("[DEBUG] save_single_image returned: " + json::to_text(*saved));
    // A reply such as an error on writing the picture goes back as a value, without the saved
    // mark.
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
    return result;
}

}  // namespace lexin
