/*
 * Fetches the account balance and passes it on in two shapes: into the user state and as JSON for
 * the page. get_balance sends the request and turns a failed transfer, an unreadable reply or a
 * refusal into an error text; copy_balance stores a record's values, with the service address
 * picked by choose_ai_base_url. BalanceCopy decides in both shapes whether the concurrency
 * allowance is included.
 */
#include "account/balance.hpp"

#include "account/api_response.hpp"
#include "account/client_version.hpp"
#include "ordavine/text.hpp"
#include "runtime/log.hpp"

namespace lexin::account {

namespace {

void debug_err(const std::string& text) { log::line(log::Stream::error, text); }

std::string_view trim_backticks(std::string_view text) {
    while (!text.empty() && text.front() == '`') text.remove_prefix(1);
    while (!text.empty() && text.back() == '`') text.remove_suffix(1);
    return text;
}

// Blanks are trimmed twice because they can stand on either side of the backticks: " ` abc` "
// becomes "` abc`", then " abc", then "abc". A missing address gives an empty string, the same as
// a blank one.
std::string cleaned_address(const std::optional<std::string>& address) {
    if (!address) return "";
    return std::string(ordavine::trim_white_space(trim_backticks(ordavine::trim_white_space(*address))));
}

// Quotes the address as a JSON string, so blanks or backticks at its ends show in the log; a
// missing one shows as None.
std::string debug_form(const std::optional<std::string>& text) {
    return text ? "Some(" + json::to_text(json::Json(*text)) + ")" : "None";
}

}  // namespace

std::expected<BalanceData, std::string> get_balance(const ApiService& service) {
    const std::string url = service.base_url + "/api/client_getbalance";
    debug_err("[DEBUG] get_balance called - URL: " + url);
    debug_err(std::string("[DEBUG] get_balance - Has auth token: ") + (has_auth_token(service) ? "true" : "false"));
    HttpRequest request = set_json_body(auth_headers(service, "POST", url), json::Json{{"version", application_version}});
    auto reply = service.client->send(request);
    if (!reply) return std::unexpected(std::move(reply.error()));
    debug_err("[DEBUG] get_balance - Response status: " + std::to_string(reply->status));
    // The body is shown and quoted as text: invalid UTF-8 replaced.
    const std::string body = json::to_text(json::Json(reply->body));
    // Parsing the JSON string back removes its quotes and escapes, leaving the body with just the
    // invalid bytes replaced.
    const std::string text = json::Json::parse(body).get<std::string>();
    debug_err("[DEBUG] get_balance - Response body: " + text);
    auto envelope = read_balance_response(text);
    if (!envelope) return std::unexpected("Failed to parse response: " + envelope.error().text() + ". Body: " + text);
    // Checked before the data, so a refusal that carries no data gives the service's own message.
    if (envelope->status != 200) return std::unexpected(std::move(envelope->message));
    if (!envelope->data) return std::unexpected(std::string("No data in response"));
    const BalanceData& record = *envelope->data;
    debug_err("[DEBUG] get_balance - Balance: " + std::to_string(record.balance) +
              ", IsOverdue: " + (record.isoverdue ? "true" : "false"));
    debug_err("[DEBUG] AI API URL (serverlessurl_for_version): " + debug_form(record.serverlessurl_for_version));
    return record;
}

std::string choose_ai_base_url(const BalanceData& record) {
    // Judged after cleaning, so an address of backticks alone falls back to the other.
    std::string chosen = cleaned_address(record.serverlessurl_for_version);
    return chosen.empty() ? cleaned_address(record.serverlessurl) : chosen;
}

void copy_balance(UserState& state, const BalanceData& record, BalanceCopy copy, std::string_view address_line) {
    state.balance = record.balance;
    state.getuncountedfee = record.getuncountedfee;
    state.is_overdue = record.isoverdue;
    if (copy == BalanceCopy::with_concurrency)
        state.single_client_maximum_concurrent_quantity = record.single_client_maximum_concurrent_quantity;
    std::string address = choose_ai_base_url(record);
    // The other values are stored by now; an empty address only leaves the previous serverlessurl
    // in place.
    if (address.empty()) return;
    if (!address_line.empty()) log::line(log::Stream::output, std::string(address_line) + address);
    state.serverlessurl = std::move(address);
}

json::Json balance_view(const BalanceData& record, BalanceCopy copy) {
    json::Json view{{"balance", record.balance}, {"getuncountedfee", record.getuncountedfee},
                    {"isoverdue", record.isoverdue}};
    if (copy == BalanceCopy::with_concurrency)
        view["single_client_maximum_concurrent_quantity"] = record.single_client_maximum_concurrent_quantity;
    return view;
}

}  // namespace lexin::account
